// The service's interface on the session bus through sd-bus's object vtable; calls are taken in as
// the bus is read and answered at the service's next turn, from the same model the socket serves.
#include "companion/CompanionBus.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "companion/client/CompanionTexts.hpp"
#include "core/awake/AwakePolicy.hpp"
#include "core/base/InternetDate.hpp"
#include "core/base/RawValue.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// sd-bus takes C strings, and a string_view does not promise the terminating zero that c_str()
// gives. The handlers also join and compare these as std::string.
const std::string kName(kCompanionBusName);
const std::string kPath(kCompanionBusPath);
const std::string kInterface(kCompanionBusInterface);

// The properties in the order the interface lists them, each with the member of the status JSON
// it is read from (none: the whole), which tells when it changed.
constexpr std::array<std::pair<const char*, const char*>, 12> kProperties{{
    {"Awake", "awake"},
    {"Reason", "reason"},
    {"Policy", "policy"},
    {"EndsAt", "endsAt"},
    {"SecondsLeft", "secondsLeft"},
    {"Holds", "holds"},
    {"LidLeaseGranted", "lidLeaseGranted"},
    {"Helper", "helper"},
    {"Lid", "lid"},
    {"SystemInhibitors", "inhibitors"},
    {"DesktopInhibitors", "inhibitors"},
    {"Status", ""},
}};

BusError invalid(std::string message) {
  return {std::string(kBusInvalidArguments), std::move(message)};
}

// Whether `json`'s member `name` differs between two statuses.
bool differs(const Json& before, const Json& after, const std::string& name) {
  // A member missing on one side reads as null, so a missing member and an explicit null count as
  // equal.
  return before.value(name, Json()) != after.value(name, Json());
}

// The property `name` of `status` appended to `reply` in its D-Bus type.
int appendProperty(sd_bus_message* reply, std::string_view name, const Json& status) {
  // D-Bus has no null, so a null or any other non-string value goes out as an empty string. The
  // temporary string lives until the append has copied it.
  const auto text = [&](const Json& json) {
    return sd_bus_message_append(reply, "s",
                                 json.is_string() ? json.get<std::string>().c_str() : "");
  };
  if (name == "Awake")
    return sd_bus_message_append(reply, "b", status.value("awake", false) ? 1 : 0);
  // Reading a const Json with [] does not create what is missing, so this and the reads below rely
  // on describeStateAsJson giving each of these members.
  if (name == "Reason") return text(status["reason"]);
  if (name == "Policy") return text(status["policy"]["mode"]);
  if (name == "EndsAt") return text(status["endsAt"]);
  if (name == "SecondsLeft") {
    // -1 stands for no number, as 0 can be a real time left. Both branches must be std::int64_t:
    // the append is variadic and "x" takes exactly 64 bits.
    const Json& left = status["secondsLeft"];
    return sd_bus_message_append(reply, "x",
                                 left.is_number() ? left.get<std::int64_t>() : std::int64_t{-1});
  }
  if (name == "Holds") return sd_bus_message_append(reply, "s", status["holds"].dump().c_str());
  if (name == "LidLeaseGranted")
    return sd_bus_message_append(reply, "b", status.value("lidLeaseGranted", false) ? 1 : 0);
  if (name == "Helper") return text(status["helper"]);
  if (name == "Lid") return sd_bus_message_append(reply, "s", status["lid"].dump().c_str());
  // r carries the first failure through: once it is negative the remaining entries are skipped and
  // the array is not closed. Entries that are not strings are left out, and an empty list still
  // gives a valid empty array.
  if (name == "SystemInhibitors") {
    int r = sd_bus_message_open_container(reply, 'a', "s");
    for (const Json& kind : status["inhibitors"]["system"])
      if (r >= 0 && kind.is_string())
        r = sd_bus_message_append(reply, "s", kind.get<std::string>().c_str());
    return r < 0 ? r : sd_bus_message_close_container(reply);
  }
  if (name == "DesktopInhibitors")
    return sd_bus_message_append(reply, "s", status["inhibitors"]["desktop"].dump().c_str());
  // Status, and equally any name without a branch above: a new property needs its own branch or it
  // answers with the whole status text.
  return sd_bus_message_append(reply, "s", status.dump().c_str());
}

// The properties whose values differ between two statuses.
std::vector<std::string> changedProperties(const Json& before, const Json& after) {
  std::vector<std::string> changed;
  // Two properties share the member "inhibitors", so a change in the desktop's list alone names
  // SystemInhibitors, DesktopInhibitors and Status. Status compares the whole JSON and is
  // therefore named whenever another property is.
  for (const auto& [property, member] : kProperties) {
    const bool whole = std::string_view(member).empty();
    if (whole ? before != after : differs(before, after, member)) changed.emplace_back(property);
  }
  return changed;
}

}  // namespace

// Plain static functions, since sd-bus calls through C function pointers. The `self` each one gets
// is the CompanionBus that attach() registered, so its slots must be gone before that object is.
struct CompanionBusHandlers {
  static int onCall(sd_bus_message* message, void* self, sd_bus_error* error);
  static int onProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                        sd_bus_message* reply, void* self, sd_bus_error* error);
  // The answer to the name asked for, and the bus's word that it is no longer ours.
  static int onName(sd_bus_message* message, void* self, sd_bus_error* error);
  static int onNameLost(sd_bus_message* message, void* self, sd_bus_error* error);
  // The name given in turn, once the one that had it let it go.
  static int onNameAcquired(sd_bus_message* message, void* self, sd_bus_error* error);
  static const sd_bus_vtable* vtable();
};

// Reading moves the message's own cursor, so a call can be read this way once. What is wrong with
// the arguments comes back as a BusError, and nothing is acted on here: answer() carries out the
// request.
BusRequest readBusRequest(sd_bus_message* message, Instant now) {
  const char* member = sd_bus_message_get_member(message);
  const std::string_view name = member ? member : "";
  // The request is built before the check and dropped if arguments are left over. With `true`,
  // at_end asks about the whole message, and a negative result, an error, is refused too.
  const auto noArguments = [&](BusRequest request) -> BusRequest {
    if (sd_bus_message_at_end(message, true) <= 0)
      return invalid(std::string(name) + " takes no arguments");
    return request;
  };
  if (name == "Activate") {
    std::uint64_t seconds = 0;
    const char* until = nullptr;
    const char* policy = nullptr;
    // `until` and `policy` point into the message and are valid only as long as it is, hence the
    // string copies below. The C types must match "tss", as the read is variadic.
    if (sd_bus_message_read(message, "tss", &seconds, &until, &policy) <= 0 ||
        sd_bus_message_at_end(message, true) <= 0)
      return invalid(
          "Activate takes a duration in seconds (0 for none), an end time (empty for "
          "none) and a policy mode (empty for the settings')");
    const std::string untilText = until ? until : "";
    std::string mode = policy ? policy : "";
    if (!mode.empty()) {
      // Decoded only to see whether it throws: the text itself is passed on, to be written into
      // the settings as it stands.
      try {
        (void)decodeRawValue<AwakeMode>(JsonValue(Json(mode)));
      } catch (const DecodingError&) {
        return invalid("no policy mode \"" + escapeLogText(mode) +
                       "\": off, systemOnly or systemAndDisplay");
      }
    }
    // 0 and the empty text mean "not given". So (3600, "", "") runs for an hour, (0,
    // "2027-01-04T17:30:00Z", "") runs until then, and (0, "", "") has no end.
    if (seconds != 0 && !untilText.empty())
      return invalid("Activate takes a duration or an end time, not both");
    if (!untilText.empty()) {
      const std::optional<Instant> deadline = parseInternetDate(untilText);
      if (!deadline)
        return invalid("the end time \"" + escapeLogText(untilText) +
                       "\" is not an RFC 3339 time such as 2027-01-04T17:30:00Z");
      // Written as a negation so that an end time equal to `now` is refused as well. The error is
      // Refused, not InvalidArguments: the text is well formed, and the same call could have
      // succeeded earlier.
      if (!(secondsBetween(*deadline, now) > 0))
        return BusError{std::string(kBusRefused), "the end time " + untilText + " has passed"};
      return BusActivation{SessionEnding::until(*deadline), std::move(mode)};
    }
    // No longer than a hundred years: beyond that, the session has no end in practice anyway.
    constexpr std::uint64_t kLongest = 100ULL * 366 * 24 * 3600;
    // 100 * 366 * 24 * 3600 is 3162240000, and exactly that many seconds is still accepted. The
    // check comes before the conversion to Seconds below, so huge 64-bit values never reach it.
    if (seconds > kLongest) return invalid("the duration is longer than a hundred years");
    return BusActivation{seconds == 0 ? SessionEnding::indefinite()
                                      : SessionEnding::after(static_cast<Seconds>(seconds)),
                         std::move(mode)};
  }
  if (name == "Deactivate") return noArguments(BusCommand{URLCommand::deactivate()});
  if (name == "Toggle") return noArguments(BusCommand{URLCommand::toggle()});
  if (name == "GetSettings") return noArguments(BusSettingsRead{});
  if (name == "SetSettings") {
    const char* json = nullptr;
    if (sd_bus_message_read(message, "s", &json) <= 0 || sd_bus_message_at_end(message, true) <= 0)
      return invalid("SetSettings takes the settings as one JSON text");
    // The JSON is not parsed here: the model's writeSettings judges it and gives the reason for a
    // refusal.
    return BusSettingsWrite{json ? json : ""};
  }
  // sd-bus itself turns away methods the vtable does not list, so this is where a method lands
  // that was added to the vtable without a branch above.
  return BusError{SD_BUS_ERROR_UNKNOWN_METHOD, "no method " + escapeLogText(name)};
}

CompanionBus::CompanionBus(Model model, WriteLog log)
    : model_(std::move(model)), log_(std::move(log)) {}

CompanionBus::~CompanionBus() {
  release();
}

// Calls still queued are dropped without an answer. Releasing the slots unregisters the handlers,
// so none can run with a stale `this`. Everything is left empty, so a second release does nothing.
// The last state is kept and serves the next connection.
void CompanionBus::release() {
  for (sd_bus_message* call : calls_) sd_bus_message_unref(call);
  calls_.clear();
  for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
  slots_.clear();
  if (bus_) sd_bus_unref(bus_);
  bus_ = nullptr;
}

void CompanionBus::attach(DesktopBus& desktop) {
  sd_bus* bus = desktop.connection();
  // Without a connection, or with the one already served, nothing changes, so attaching again
  // costs nothing. The reference held in bus_ keeps its address from being reused, which makes
  // comparing the pointers reliable.
  if (!bus || bus == bus_) return;
  release();
  bus_ = sd_bus_ref(bus);
  // Keeps the slot for release() and logs a failure. sd-bus returns a negative errno, so -r is the
  // error code; zero and above are success.
  const auto take = [&](int r, sd_bus_slot* slot, const char* what) {
    if (slot) slots_.push_back(slot);
    if (r < 0)
      log_(failureLine(std::string("the session-bus interface: ") + what,
                       std::error_code(-r, std::generic_category()).message()));
    return r >= 0;
  };
  sd_bus_slot* slot = nullptr;
  if (!take(sd_bus_add_object_vtable(bus, &slot, kPath.c_str(), kInterface.c_str(),
                                     CompanionBusHandlers::vtable(), this),
            slot, "not served"))
    return;
  // Cleared before each call: one that fails may leave `slot` untouched, and `take` would then
  // store the previous pointer twice and release() would unref it twice.
  slot = nullptr;
  // Both signals are matched before the name is asked for, so that no change of its owner falls in
  // between.
  take(sd_bus_match_signal(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameLost", &CompanionBusHandlers::onNameLost,
                           this),
       slot, "losing the name not watched");
  slot = nullptr;
  take(sd_bus_match_signal(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameAcquired",
                           &CompanionBusHandlers::onNameAcquired, this),
       slot, "taking the name in turn not watched");
  slot = nullptr;
  // Asked for without waiting: the bus's answer reaches onName when the connection is next
  // processed, so the service's loop is not held up.
  take(sd_bus_request_name_async(bus, &slot, kName.c_str(), SD_BUS_NAME_QUEUE,
                                 &CompanionBusHandlers::onName, this),
       slot, "the name not asked for");
}

int CompanionBusHandlers::onName(sd_bus_message* message, void* self, sd_bus_error*) {
  auto& bus = *static_cast<CompanionBus*>(self);
  // An error need not carry a message, so its name is logged in that case.
  if (const sd_bus_error* error = sd_bus_message_get_error(message)) {
    bus.log_(failureLine("the session bus did not give the name " + kName,
                         error->message ? error->message : error->name));
    return 0;
  }
  std::uint32_t reply = 0;
  (void)sd_bus_message_read(message, "u", &reply);
  // 1: the name is ours; 2: another has it and this connection waits in line for it (asked with
  // SD_BUS_NAME_QUEUE, so that a second service takes over as soon as the first is gone).
  bus.waiting_ = reply != 1;
  bus.log_(reply == 1 ? "on the session bus as " + kName
                      : "the session bus name " + kName + " is taken: waiting for it");
  return 0;
}

int CompanionBusHandlers::onNameLost(sd_bus_message* message, void* self, sd_bus_error*) {
  const char* name = nullptr;
  // The bus sends this signal for whichever name the connection loses, its unique name included,
  // so the name is compared first.
  if (sd_bus_message_read(message, "s", &name) > 0 && name && kName == name)
    static_cast<CompanionBus*>(self)->log_("lost the session bus name " + kName +
                                           ": its methods answer under the unique name alone");
  return 0;
}

int CompanionBusHandlers::onNameAcquired(sd_bus_message* message, void* self, sd_bus_error*) {
  auto& bus = *static_cast<CompanionBus*>(self);
  const char* name = nullptr;
  // The bus also announces a name it gives at once. waiting_ is false then, so only onName logs
  // it; this handler speaks up just for a name that had to be waited for.
  if (sd_bus_message_read(message, "s", &name) > 0 && name && kName == name && bus.waiting_) {
    bus.waiting_ = false;
    bus.log_("on the session bus as " + kName);
  }
  return 0;
}

int CompanionBusHandlers::onCall(sd_bus_message* message, void* self, sd_bus_error*) {
  // The reference keeps the message alive after this handler returns, and answer() replies to it
  // later. Returning 1 tells sd-bus the call is taken care of, so it sends no reply of its own.
  static_cast<CompanionBus*>(self)->calls_.push_back(sd_bus_message_ref(message));
  // Answered at the service's next turn.
  return 1;
}

int CompanionBusHandlers::onProperty(sd_bus*, const char*, const char*, const char* property,
                                     sd_bus_message* reply, void* self, sd_bus_error* error) {
  auto& bus = *static_cast<CompanionBus*>(self);
  // Property reads are answered right here, not queued as calls are, so one can come before the
  // first publish(). The negative value that sd_bus_error_set returns makes sd-bus send the error.
  if (!bus.last_)
    return sd_bus_error_set(error, std::string(kBusRefused).c_str(),
                            "the service has not taken the state yet");
  // Read at this instant, so that the time left counts down between changes.
  CompanionState state = *bus.last_;
  state.now = bus.model_.clock();
  return appendProperty(reply, property, describeStateAsJson(state));
}

void CompanionBus::serve() {
  if (calls_.empty()) return;
  // The queue is taken over whole before the first answer: a call that comes in while the model
  // works goes into the fresh calls_ and waits for the next turn, leaving the vector being walked
  // unchanged.
  std::vector<sd_bus_message*> calls = std::exchange(calls_, {});
  for (sd_bus_message* call : calls) {
    answer(call);
    sd_bus_message_unref(call);
  }
}

void CompanionBus::answer(sd_bus_message* call) {
  const BusRequest request = readBusRequest(call, model_.clock());
  const auto fail = [&](const BusError& error) {
    sd_bus_error named{};
    // The strings are copied into `named`, so it has to be freed after the reply.
    sd_bus_error_set(&named, error.name.c_str(), error.message.c_str());
    (void)sd_bus_reply_method_error(call, &named);
    sd_bus_error_free(&named);
  };
  // Published first, so PropertiesChanged leaves ahead of the reply and status_ is filled. When
  // only the instant has moved, publish() keeps status_, and the reply gives the status as of the
  // last change.
  const auto state = [&](const CompanionState& after) {
    publish(after);
    (void)sd_bus_reply_method_return(call, "s", status_.dump().c_str());
  };
  const auto settings = [&](const Json& json) {
    (void)sd_bus_reply_method_return(call, "s", json.dump().c_str());
  };
  if (const auto* error = std::get_if<BusError>(&request)) return fail(*error);
  if (const auto* activation = std::get_if<BusActivation>(&request)) {
    // The policy goes first, so a refused one leaves the session unstarted. Only policy.mode is
    // replaced in the settings in force; being written there, it also holds for later sessions.
    if (!activation->policy.empty()) {
      Json written = model_.settings()["settings"];
      written["policy"]["mode"] = activation->policy;
      if (const std::optional<std::string> refused = model_.writeSettings(written.dump()))
        return fail({std::string(kBusRefused), "the policy was not set: " + *refused});
    }
    return state(model_.command(URLCommand::activate(activation->ending)));
  }
  if (const auto* command = std::get_if<BusCommand>(&request))
    return state(model_.command(command->command));
  if (std::holds_alternative<BusSettingsRead>(request)) return settings(model_.settings());
  // The only alternative left. A new one in BusRequest needs its branch above, or std::get throws
  // here.
  const auto& write = std::get<BusSettingsWrite>(request);
  if (const std::optional<std::string> refused = model_.writeSettings(write.json))
    return fail({std::string(kBusRefused), "the settings were not written: " + *refused});
  // Read back from the model rather than echoed, so the caller sees the settings in force after
  // the write.
  settings(model_.settings());
}

void CompanionBus::publish(const CompanionState& state) {
  // The instant alone moves on every step: the properties follow it only along with a change.
  if (last_) {
    CompanionState moved = state;
    moved.now = last_->now;
    if (moved == *last_) return;
  }
  // Set before the signal is emitted: sd-bus fills in the values by calling onProperty, which
  // reads last_. It is also set without a connection, so properties can be read as soon as one is
  // attached.
  last_ = state;
  Json status = describeStateAsJson(state);
  std::vector<std::string> changed;
  // Before the first publish status_ holds no members to compare with, so all properties are
  // announced.
  if (published_)
    changed = changedProperties(status_, status);
  else
    for (const auto& property : kProperties) changed.emplace_back(property.first);
  status_ = std::move(status);
  published_ = true;
  if (!bus_ || changed.empty()) return;
  // sd-bus wants a null-terminated array of char*. The pointers lead into the strings of
  // `changed`, which must stay unmodified until the call below is done.
  std::vector<char*> names;
  for (std::string& name : changed) names.push_back(name.data());
  names.push_back(nullptr);
  (void)sd_bus_emit_properties_changed_strv(bus_, kPath.c_str(), kInterface.c_str(), names.data());
}

const sd_bus_vtable* CompanionBusHandlers::vtable() {
  constexpr auto emits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
  // Static because sd-bus keeps the pointer, not a copy, for as long as the slot lives. The
  // signatures must agree with what readBusRequest reads and appendProperty appends, and each
  // property also needs its row in kProperties, or its changes are never announced. The zero
  // offsets pass `self` to the handlers unchanged.
  static const sd_bus_vtable table[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD_WITH_NAMES("Activate", "tss",
                               SD_BUS_PARAM(seconds) SD_BUS_PARAM(until) SD_BUS_PARAM(policy), "s",
                               SD_BUS_PARAM(status), &CompanionBusHandlers::onCall, 0),
      SD_BUS_METHOD_WITH_NAMES("Deactivate", "", , "s", SD_BUS_PARAM(status),
                               &CompanionBusHandlers::onCall, 0),
      SD_BUS_METHOD_WITH_NAMES("Toggle", "", , "s", SD_BUS_PARAM(status),
                               &CompanionBusHandlers::onCall, 0),
      SD_BUS_METHOD_WITH_NAMES("GetSettings", "", , "s", SD_BUS_PARAM(settings),
                               &CompanionBusHandlers::onCall, 0),
      SD_BUS_METHOD_WITH_NAMES("SetSettings", "s", SD_BUS_PARAM(settings), "s",
                               SD_BUS_PARAM(settings), &CompanionBusHandlers::onCall, 0),
      SD_BUS_PROPERTY("Awake", "b", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("Reason", "s", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("Policy", "s", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("EndsAt", "s", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("SecondsLeft", "x", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("Holds", "s", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("LidLeaseGranted", "b", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("Helper", "s", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("Lid", "s", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("SystemInhibitors", "as", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("DesktopInhibitors", "s", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_PROPERTY("Status", "s", &CompanionBusHandlers::onProperty, 0, emits),
      SD_BUS_VTABLE_END};
  return table;
}

}  // namespace tarnwick
