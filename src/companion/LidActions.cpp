// Finding who acts on the lid, and changing and putting back its settings for the length of a
// lease.
#include "companion/LidActions.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "platform/fd/Files.hpp"
#include "platform/fd/PrivateFolder.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

/// The most bytes a record may hold.
constexpr std::size_t kMaximumRecordSize = std::size_t{64} * 1024;

// Read in both directions: lidActorName() writes these names into the record and lidActorNamed()
// reads them back, so renaming one makes a record already on disk refused. An actor without a row
// here would be saved under an empty name.
constexpr std::array<std::pair<LidActor, std::string_view>, 7> kActorNames{{
    {LidActor::loginManager, "loginManager"},
    {LidActor::kde, "kde"},
    {LidActor::xfce, "xfce"},
    {LidActor::mate, "mate"},
    {LidActor::cinnamon, "cinnamon"},
    {LidActor::lxqt, "lxqt"},
    {LidActor::other, "other"},
}};

std::string lowered(std::string_view text) {
  std::string out(text);
  // Through unsigned char, since std::tolower is undefined for the negative values a plain char
  // may have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether `entry` blocks the lid switch. Its `what` is a colon-separated list, compared item by
// item and not as a substring: in "sleep:handle-lid-switch" the colon is at 5, "sleep" does not
// match, six characters go, and the rest matches.
bool blocksTheLid(const InhibitorEntry& entry) {
  // A "delay" lock merely postpones what the login manager does, so its holder does not take the
  // lid over.
  if (entry.mode != "block") return false;
  std::string_view what = entry.what;
  while (!what.empty()) {
    const std::size_t colon = what.find(':');
    if (what.substr(0, colon) == "handle-lid-switch") return true;
    // The last item has no colon. Without this, npos + 1 would wrap to 0, nothing would be removed
    // and the loop would not end.
    if (colon == std::string_view::npos) break;
    what.remove_prefix(colon + 1);
  }
  return false;
}

/// The power manager a lock's holder is, by its program's name (a process's name is cut to 15
/// bytes), the name it gave or the reason it gave. MATE's and Cinnamon's give the user's login name
/// as theirs, so for them the program and the reason tell.
LidActor actorOf(std::string_view who, std::string_view why, std::string_view program) {
  // The texts compared below are in lower case, so all three are lowered first.
  const std::string name = lowered(who);
  const std::string reason = lowered(why);
  const std::string process = lowered(program);
  // GNOME's power plugin takes the lid's lock only to keep a lid closed on an external display
  // from suspending; it never suspends on the lid itself: the login manager does.
  if (process == "gsd-power") return LidActor::loginManager;
  // "org_kde_powerdevil", cut.
  if (name == "powerdevil" || process.find("powerde") != std::string::npos) return LidActor::kde;
  if (name.starts_with("xfce4-power-manager") || process.starts_with("xfce4-power-man"))
    return LidActor::xfce;
  // The process names are given as cut: "mate-power-manager" arrives as "mate-power-mana", 15
  // bytes, so a longer prefix would not match.
  if (name.starts_with("mate power manager") || process.starts_with("mate-power-mana") ||
      reason.starts_with("mate power manager"))
    return LidActor::mate;
  if (process == "csd-power" || process.starts_with("cinnamon-settin") ||
      name.find("cinnamon") != std::string::npos)
    return LidActor::cinnamon;
  // "lxqt-powermanagment", as it spells itself.
  if (name.starts_with("lxqt-powermanag") || process.starts_with("lxqt-powermanag"))
    return LidActor::lxqt;
  return LidActor::other;
}

/// The desktop's power manager as a person reads its name.
std::string personName(LidActor actor, const std::string& who) {
  switch (actor) {
    case LidActor::loginManager:
      return "the login manager";
    case LidActor::kde:
      return "KDE's power management";
    case LidActor::xfce:
      return "Xfce's power manager";
    case LidActor::mate:
      return "MATE's power manager";
    case LidActor::cinnamon:
      return "Cinnamon's power manager";
    case LidActor::lxqt:
      return "LXQt's power management";
    // This name was chosen by the lock's holder, so it is escaped before it goes into a log line.
    case LidActor::other:
      return who.empty() ? std::string("another program") : escapeLogText(who);
  }
  return {};
}

}  // namespace

std::string_view lidActorName(LidActor actor) {
  for (const auto& [value, name] : kActorNames)
    if (value == actor) return name;
  return {};
}

std::optional<LidActor> lidActorNamed(std::string_view name) {
  for (const auto& [value, known] : kActorNames)
    if (known == name) return value;
  return std::nullopt;
}

// The first entry that blocks the lid, belongs to `uid` and is not one of `ownNames` decides;
// later ones are not looked at.
FoundLidActor findLidActor(const std::vector<InhibitorEntry>& entries, uid_t uid,
                           const std::function<std::string(std::uint32_t pid)>& processName,
                           const std::vector<std::string>& ownNames) {
  for (const InhibitorEntry& entry : entries) {
    if (entry.uid != uid || !blocksTheLid(entry)) continue;
    // This program's own locks would otherwise be taken for another power manager's.
    if (std::ranges::find(ownNames, entry.who) != ownNames.end()) continue;
    return {actorOf(entry.who, entry.why, processName ? processName(entry.pid) : std::string()),
            entry.who};
  }
  // With no such lock, the login manager acts on the lid itself.
  return {LidActor::loginManager, {}};
}

// Two layers of "nothing": the outer one means leave the setting alone, the inner one means the
// key was not set and is to be removed. With `found` "'suspend'" and `ours` "'nothing'", a value
// now of "'nothing'" gives "'suspend'" back, while "'blank'" or a missing key was changed by
// someone else and stays.
std::optional<std::optional<std::string>> valueToPutBack(const LidSetting& setting,
                                                         const std::optional<std::string>& now) {
  if (now != setting.ours) return std::nullopt;
  return setting.found;
}

// A key that was not set is written as null, which fromJson() tells apart from an empty text.
Json LidRecord::toJson() const {
  Json list = Json::array();
  for (const LidSetting& setting : settings)
    list.push_back({{"key", setting.key},
                    {"found", setting.found ? Json(*setting.found) : Json()},
                    {"ours", setting.ours}});
  return {{"actor", lidActorName(actor)}, {"settings", list}};
}

LidRecord LidRecord::fromJson(const JsonValue& value) {
  const JsonValue actorValue = value.member("actor");
  const std::optional<LidActor> actor = lidActorNamed(actorValue.text());
  // An unknown name has to end the decoding here, as `*actor` is read next; follow() catches the
  // error and goes on without a record.
  if (!actor) actorValue.fail(DecodingError::Kind::dataCorrupted, "no such actor");
  LidRecord record{*actor, {}};
  const JsonValue list = value.member("settings");
  for (std::size_t i = 0, n = list.size(); i < n; ++i) {
    const JsonValue item = list.element(i);
    const JsonValue found = item.member("found");
    record.settings.push_back(
        {item.member("key").text(),
         found.json().is_null() ? std::nullopt : std::optional<std::string>(found.text()),
         item.member("ours").text()});
  }
  return record;
}

// The record's path is read from `services_`, not from the parameter, which has been moved from by
// then.
LidActions::LidActions(LidActionServices services, WriteLog log)
    : services_(std::move(services)),
      log_(std::move(log)),
      recordAtStart_(!services_.recordPath.empty() &&
                     ::access(services_.recordPath.c_str(), F_OK) == 0) {}

void LidActions::note(const std::string& line) {
  // Drops a line equal to the one just before it, so a put-back that fails the same way at each
  // follow() does not fill the log.
  if (line == lastNote_) return;
  lastNote_ = line;
  log_(line);
}

// Makes the file match `record_`: removed when there is none, replaced otherwise. A file already
// missing counts as removed.
Result<void> LidActions::saveRecord() const {
  if (!record_) {
    if (::unlink(services_.recordPath.c_str()) != 0 && errno != ENOENT)
      return lastError("remove " + services_.recordPath);
    return {};
  }
  Result<void> written = preparePrivateFolderOf(services_.recordPath, services_.uid);
  if (written) written = replaceFile(services_.recordPath, record_->toJson().dump());
  return written;
}

void LidActions::follow(bool inForce) {
  if (!started_) {
    // Set before the read, so the record is read at the first call and not again, even when
    // reading it fails.
    started_ = true;
    const Result<std::string> bytes =
        readFileAt(AT_FDCWD, services_.recordPath, kMaximumRecordSize, Follow::links);
    if (bytes) {
      try {
        const Json json = parseJson(*bytes);
        record_ = LidRecord::fromJson(JsonValue(json));
        note("lid: putting back the lid settings an earlier run changed");
      } catch (const DecodingError& error) {
        note("lid: record refused: " + escapeLogText(services_.recordPath) + " at " +
             escapeLogText(describeDecodingError(error)));
      }
    } else if (bytes.error().code != std::errc::no_such_file_or_directory) {
      note(failureLine("lid: cannot read the record", bytes.error().message()));
    }
    // What an earlier run changed goes back before anything else, lease or not: the values found
    // next are then the person's own.
    if (record_) (void)putBack();
  }
  if (!inForce) {
    if (inForce_) handling_.done = "none";
    inForce_ = false;
    lid_.reset();
    // A later lease that begins with the lid still closed then locks the session again.
    lockedForClosing_ = false;
    // Tried at each call without a lease until nothing is left to put back.
    if (record_) (void)putBack();
    return;
  }
  if (!inForce_) {
    inForce_ = true;
    // Calling leave() with a record left over would read this program's own value as the one
    // found, and the person's would be lost.
    if (!record_) {
      leave();
    } else {
      // What could not be put back is still the value set: the lid is still left alone.
      handling_ = {.actor = std::string(lidActorName(record_->actor)),
                   .holder = {},
                   .done = "leftAlone",
                   .problem = std::nullopt};
    }
    // Without a lid watch the lease still holds; closing the lid then does not lock the session.
    if (services_.watchLid) {
      Result<std::unique_ptr<LidWatch>> watch = services_.watchLid();
      if (watch)
        lid_ = std::move(*watch);
      else
        note(failureLine("lid: cannot follow the lid", watch.error().message()));
    }
  }
  // News is taken in before the lid's state is asked. A lid already closed when the lease begins
  // locks the session at once.
  if (lid_) lid_->process();
  lockIfClosed();
}

// Finds who acts on the lid and sets its lid action to do nothing, in a fixed order: read every
// value, save the record, write, apply. `handling_` tells how far it came.
void LidActions::leave() {
  handling_ = {};
  // Leaves `record_` as it is: after a failed write or apply, the values that did change are still
  // put back when the lease ends.
  const auto cannot = [this](LidActor actor, const std::string& who, std::string problem) {
    handling_ = {.actor = std::string(lidActorName(actor)),
                 .holder = who,
                 .done = "notChanged",
                 .problem = std::move(problem)};
    note(failureLine("lid: " + personName(actor, who) + " acts on the lid, and was not changed",
                     *handling_.problem));
  };
  const Result<std::vector<InhibitorEntry>> entries = services_.listInhibitors();
  if (!entries) return cannot(LidActor::other, {}, entries.error().message());
  const FoundLidActor found =
      findLidActor(*entries, services_.uid, services_.processName, {"Tarnwick Lid", "Tarnwick"});
  handling_ = {.actor = std::string(lidActorName(found.actor)),
               .holder = found.who,
               .done = "notNeeded",
               .problem = std::nullopt};
  if (found.actor == LidActor::loginManager) {
    note("lid: the login manager acts on the lid; the closed-lid helper's lock keeps it awake");
    return;
  }
  std::unique_ptr<PowerManagerSettings> settings =
      services_.settingsOf ? services_.settingsOf(found.actor) : nullptr;
  if (!settings) {
    handling_.done = "notChanged";
    note("lid: " + personName(found.actor, found.who) +
         " acts on the lid; this program knows no setting of it to change");
    return;
  }
  const Result<std::vector<std::pair<std::string, std::string>>> wanted = settings->wanted();
  if (!wanted) return cannot(found.actor, found.who, wanted.error().message());
  LidRecord record{found.actor, {}};
  // All keys are read before the first is written, so a failed read returns with nothing changed
  // and no record made.
  for (const auto& [key, ours] : *wanted) {
    Result<std::optional<std::string>> now = settings->read(key);
    if (!now) return cannot(found.actor, found.who, now.error().message());
    record.settings.push_back({key, std::move(*now), ours});
  }
  // What was found is kept before anything changes, so that a crash leaves a record to put back.
  record_ = std::move(record);
  if (const Result<void> saved = saveRecord(); !saved) {
    // With no record kept, nothing is written, and there is nothing to put back later.
    record_.reset();
    return cannot(found.actor, found.who,
                  "cannot keep the values found: " + saved.error().message());
  }
  std::optional<std::string> problem;
  for (const LidSetting& setting : record_->settings) {
    // A failed write does not stop the others; the first error is the one reported.
    if (const Result<void> written = settings->write(setting.key, setting.ours);
        !written && !problem)
      problem = written.error().message();
  }
  // Told even after a failed write, since other keys may have been written.
  if (const Result<void> applied = settings->apply(); !applied && !problem)
    problem = applied.error().message();
  if (problem) return cannot(found.actor, found.who, *problem);
  handling_.done = "leftAlone";
  note("lid: " + personName(found.actor, found.who) +
       "'s lid action is 'do nothing' while the lid lease holds");
}

// Needs `record_` to be set. Puts back each value that is still ours and keeps the settings that
// could not be read or written for the next try; returns whether none is left.
bool LidActions::putBack() {
  std::unique_ptr<PowerManagerSettings> settings =
      services_.settingsOf ? services_.settingsOf(record_->actor) : nullptr;
  std::vector<LidSetting> unsettled;
  std::optional<std::string> problem;
  bool wrote = false;
  if (settings) {
    for (const LidSetting& setting : record_->settings) {
      const Result<std::optional<std::string>> now = settings->read(setting.key);
      if (!now) {
        unsettled.push_back(setting);
        // value_or() keeps the first error met.
        problem = problem.value_or(now.error().message());
        continue;
      }
      const std::optional<std::optional<std::string>> back = valueToPutBack(setting, *now);
      if (!back) {
        note("lid: " + escapeLogText(setting.key) + " was changed meanwhile, and is left so");
        continue;
      }
      // The value found was already ours, such as "0" and "0": nothing to write, and no reason to
      // tell the power manager.
      if (*back == *now) continue;
      if (const Result<void> written = settings->write(setting.key, *back); !written) {
        unsettled.push_back(setting);
        problem = problem.value_or(written.error().message());
        continue;
      }
      wrote = true;
    }
    // Once after all the writes. A failure here is logged but keeps no setting in the record, as
    // the values themselves are back.
    if (wrote)
      if (const Result<void> applied = settings->apply(); !applied)
        note(failureLine("lid: the settings are put back, but the power manager was not told",
                         applied.error().message()));
  }
  if (unsettled.empty()) {
    record_.reset();
    note("lid: the lid settings are put back");
  } else {
    // Settings put back or changed meanwhile leave the record, so a later try does not touch them.
    // Each unsettled one came with an error, so `problem` has a value here.
    record_->settings = std::move(unsettled);
    note(failureLine("lid: some lid settings could not be put back yet", *problem));
  }
  // Should the old record stay on disk, a later run compares each value with `ours` before it
  // writes.
  if (const Result<void> saved = saveRecord(); !saved)
    note(failureLine("lid: cannot update the record", saved.error().message()));
  return !record_;
}

// Locks the session once per closing: the flag is cleared when the lid is seen open.
void LidActions::lockIfClosed() {
  if (!lid_) return;
  if (!lid_->closed()) {
    lockedForClosing_ = false;
    return;
  }
  if (lockedForClosing_) return;
  // Set before the attempt, so a failed lock is not tried again until the lid has been opened.
  lockedForClosing_ = true;
  const Result<void> locked = services_.lockSession ? services_.lockSession() : Result<void>{};
  // Straight to `log_`, as note() would swallow the same line at a second closing.
  log_(locked ? std::string("lid: closed while the lid lease holds, the session locked")
              : failureLine("lid: closed while the lid lease holds, and the session could not be "
                            "locked",
                            locked.error().message()));
}

void LidActions::serveLid() {
  if (!lid_) return;
  lid_->process();
  if (inForce_) lockIfClosed();
}

// Ask anew before each poll: follow() drops the watch when the lease ends, and the descriptor goes
// with it.
std::optional<pollfd> LidActions::lidWatch() const {
  if (!lid_ || lid_->fd() < 0) return std::nullopt;
  return pollfd{lid_->fd(), lid_->events(), 0};
}

}  // namespace tarnwick
