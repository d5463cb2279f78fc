// Judging triggers against a snapshot, matching lists of them, and their JSON form.
#include "core/awake/Trigger.hpp"

#include <algorithm>
#include <type_traits>

#include "core/base/HashCombine.hpp"

namespace tarnwick {
namespace {

// The variant's index ties this code together: it picks the kCases row that supplies a case's JSON
// key and decoder, so the rows must follow the order of the variant's alternatives. evaluate hands
// each trigger it judges one shared optional of local calendar components, which the first time
// window reached fills and later ones reuse. Equality and hashing both treat texts by canonical
// equivalence, so they must change together. A new case needs a row and an isSatisfied branch,
// and, if it carries a payload, its own branch in toJson, equality and the hash.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Deduces the base types from the lambdas passed in, whose closure types cannot be written out by
// name.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

bool inWindow(const Trigger::BetweenTimes& window, const Calendar::Components& local) {
  // A local time that lacks any of these parts lies in no window, even one without weekdays.
  if (!local.hour || !local.minute || !local.weekday) return false;
  // The weekday is the current local day's, also after midnight in a window begun the day before.
  if (!window.weekdays.empty() && !window.weekdays.contains(*local.weekday)) return false;
  // Minutes since local midnight, the unit of the window's bounds: 22:30 gives 22 * 60 + 30 =
  // 1350.
  const std::int64_t minute = std::int64_t{*local.hour} * 60 + *local.minute;
  // The start is included and the end is not: 540 to 1020 holds at 540 but no longer at 1020.
  // Equal bounds land here too and give a window that never holds.
  if (window.endMinute >= window.startMinute)
    return window.startMinute <= minute && minute < window.endMinute;
  // Past midnight either side is enough: with 1320 to 360, both 1350 and 300 hold, while 360 and
  // 720 do not.
  return minute >= window.startMinute || minute < window.endMinute;
}

// One row per case, in case-number order: its JSON key and the reader of its payload object.
struct CaseRow {
  std::string_view name;
  Trigger (*decode)(const JsonValue& payload);
};

// The size comes from the variant, so a surplus row does not compile. A missing one does compile
// and leaves an empty name and a null decoder at the end.
constexpr std::array<CaseRow, std::variant_size_v<Trigger::Case>> kCases{{
    {"applicationRunning",
     [](const JsonValue& payload) {
       return Trigger::applicationRunning(payload.member("bundleIdentifier").text());
     }},
    {"applicationFrontmost",
     [](const JsonValue& payload) {
       return Trigger::applicationFrontmost(payload.member("bundleIdentifier").text());
     }},
    {"externalDisplayConnected",
     [](const JsonValue&) { return Trigger::externalDisplayConnected(); }},
    {"volumeMounted",
     [](const JsonValue& payload) {
       return Trigger::volumeMounted(payload.member("name").text());
     }},
    {"powerAdapterConnected", [](const JsonValue&) { return Trigger::powerAdapterConnected(); }},
    {"batteryAtLeast",
     [](const JsonValue& payload) {
       return Trigger::batteryAtLeast(payload.member("percent").integer());
     }},
    {"betweenTimes",
     [](const JsonValue& payload) {
       const std::int64_t startMinute = payload.member("startMinute").integer();
       const std::int64_t endMinute = payload.member("endMinute").integer();
       const JsonValue days = payload.member("weekdays");
       std::set<std::int64_t> weekdays;
       // The set drops repeated days and sorts them: 6, 2, 2 becomes {2, 6}.
       for (std::size_t i = 0, count = days.size(); i < count; ++i)
         weekdays.insert(days.element(i).integer());
       return Trigger::betweenTimes(startMinute, endMinute, std::move(weekdays));
     }},
}};

// The case names alone, in the table's order, for picking the one case member of an object.
constexpr std::array<std::string_view, kCases.size()> kNames = [] {
  std::array<std::string_view, kCases.size()> names{};
  // Copied from kCases at compile time, so the two lists cannot drift apart.
  for (std::size_t i = 0; i < kCases.size(); ++i) names[i] = kCases[i].name;
  return names;
}();

}  // namespace

std::string_view Trigger::name() const {
  // The view refers to a string literal, so it stays valid after the trigger is gone.
  return kCases[value_.index()].name;
}

bool Trigger::isSatisfied(const SystemSnapshot& snapshot, const Calendar& calendar) const {
  std::optional<Calendar::Components> local;
  return isSatisfied(snapshot, calendar, local);
}

bool Trigger::isSatisfied(const SystemSnapshot& snapshot, const Calendar& calendar,
                          std::optional<Calendar::Components>& local) const {
  // There is no catch-all here, so a case without its own lambda fails to compile.
  return std::visit(
      Overloaded{
          [&](const ApplicationRunning& c) {
            return snapshot.runningApplications.contains(c.bundleIdentifier);
          },
          [&](const ApplicationFrontmost& c) {
            // With no frontmost application the condition does not hold.
            return snapshot.frontmostApplication &&
                   text::canonicallyEqual(*snapshot.frontmostApplication, c.bundleIdentifier);
          },
          [&](const ExternalDisplayConnected&) { return snapshot.externalDisplayCount > 0; },
          [&](const VolumeMounted& c) { return snapshot.mountedVolumeNames.contains(c.name); },
          [&](const PowerAdapterConnected&) { return snapshot.onACPower; },
          [&](const BatteryAtLeast& c) {
            // A snapshot without a battery reading satisfies every threshold.
            return !snapshot.batteryPercent || *snapshot.batteryPercent >= c.percent;
          },
          [&](const BetweenTimes& c) {
            // Read only when a window is reached, so lists without one never consult the calendar.
            if (!local) local = calendar.components(snapshot.now);
            return inWindow(c, *local);
          },
      },
      value_);
}

Json Trigger::toJson() const {
  // The last lambda takes the cases without fields. It would also accept a new case that has
  // fields and write them as an empty object, without a compile error.
  Json payload = std::visit(Overloaded{
                                [](const ApplicationRunning& c) {
                                  return Json{{"bundleIdentifier", c.bundleIdentifier}};
                                },
                                [](const ApplicationFrontmost& c) {
                                  return Json{{"bundleIdentifier", c.bundleIdentifier}};
                                },
                                [](const VolumeMounted& c) {
                                  return Json{{"name", c.name}};
                                },
                                [](const BatteryAtLeast& c) {
                                  return Json{{"percent", c.percent}};
                                },
                                [](const BetweenTimes& c) {
                                  return Json{{"startMinute", c.startMinute},
                                              {"endMinute", c.endMinute},
                                              {"weekdays", Json(c.weekdays)}};
                                },
                                [](const auto&) { return Json::object(); },
                            },
                            value_);
  // The full form is, for example, {"batteryAtLeast": {"percent": 20}}.
  return Json{{std::string(name()), std::move(payload)}};
}

Trigger Trigger::fromJson(const JsonValue& value) {
  const std::string_view name = value.oneCase(kNames);
  const JsonValue payload = value.member(name);
  // Required even for cases without fields, whose decoders ignore the payload.
  payload.requireObject();
  const auto row = std::find_if(kCases.begin(), kCases.end(),
                                [name](const CaseRow& row) { return row.name == name; });
  // The row is used unchecked, which relies on oneCase returning only names from kNames.
  return row->decode(payload);
}

bool operator==(const Trigger& a, const Trigger& b) {
  // This must come first: std::get below throws when the other trigger holds a different case.
  if (a.value_.index() != b.value_.index()) return false;
  return std::visit(
      [&b](const auto& left) {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(b.value_);
        if constexpr (std::is_same_v<T, Trigger::ApplicationRunning> ||
                      std::is_same_v<T, Trigger::ApplicationFrontmost>) {
          return text::canonicallyEqual(left.bundleIdentifier, right.bundleIdentifier);
        } else if constexpr (std::is_same_v<T, Trigger::VolumeMounted>) {
          return text::canonicallyEqual(left.name, right.name);
        } else if constexpr (std::is_same_v<T, Trigger::BatteryAtLeast>) {
          return left.percent == right.percent;
        } else if constexpr (std::is_same_v<T, Trigger::BetweenTimes>) {
          return left.startMinute == right.startMinute && left.endMinute == right.endMinute &&
                 left.weekdays == right.weekdays;
        } else {
          // Cases without fields are equal once their indices match.
          return true;
        }
      },
      a.value_);
}

bool evaluate(TriggerMatch match, std::span<const Trigger> triggers, const SystemSnapshot& snapshot,
              const Calendar& calendar) {
  // Without this check the loop would be skipped and `all` would return true for an empty list.
  if (triggers.empty()) return false;
  // Under `any` the first trigger that holds decides; under `all` the first that does not.
  const bool decisive = match == TriggerMatch::any;
  std::optional<Calendar::Components> local;  // every window of the list reads the same clock
  for (const Trigger& trigger : triggers)
    if (trigger.isSatisfied(snapshot, calendar, local) == decisive) return decisive;
  // No trigger was decisive: under `any` none held, so false; under `all` none failed, so true.
  return !decisive;
}

}  // namespace tarnwick

std::size_t std::hash<tarnwick::Trigger>::operator()(
    const tarnwick::Trigger& trigger) const noexcept {
  using tarnwick::hashCombine;
  using tarnwick::text::canonicalHash;
  using Trigger = tarnwick::Trigger;
  // Cases by std::get_if rather than std::visit, which may throw and this may not.
  const Trigger::Case& value = trigger.value();
  // Starting from the index lets an applicationRunning and an applicationFrontmost with the same
  // identifier hash differently.
  std::size_t seed = value.index();
  if (const auto* c = std::get_if<Trigger::ApplicationRunning>(&value)) {
    // A hash of the raw bytes could differ for two spellings that operator== calls equal, which
    // would break lookups in hashed containers.
    hashCombine(seed, canonicalHash(c->bundleIdentifier));
  } else if (const auto* c = std::get_if<Trigger::ApplicationFrontmost>(&value)) {
    hashCombine(seed, canonicalHash(c->bundleIdentifier));
  } else if (const auto* c = std::get_if<Trigger::VolumeMounted>(&value)) {
    hashCombine(seed, canonicalHash(c->name));
  } else if (const auto* c = std::get_if<Trigger::BatteryAtLeast>(&value)) {
    hashCombine(seed, c->percent);
  } else if (const auto* c = std::get_if<Trigger::BetweenTimes>(&value)) {
    hashCombine(seed, c->startMinute);
    hashCombine(seed, c->endMinute);
    // The set iterates in ascending order, so equal sets feed the same sequence whatever order
    // their days were inserted in.
    for (std::int64_t day : c->weekdays) hashCombine(seed, day);
  }
  return seed;
}
