// The desktop's own lid action while a lid lease is in force: who acts on the lid, the settings
// changed so that its power manager leaves the lid alone, the values found kept in a file before
// anything changes, and put back when the lease ends wherever they are still the ones set.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/base/JsonCoding.hpp"
#include "platform/fd/Result.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/logind/LoginSessions.hpp"

namespace tarnwick {

/// Who acts on a closed lid.
enum class LidActor { loginManager, kde, xfce, mate, cinnamon, lxqt, other };

/// `actor`'s name in the state's JSON ("loginManager", "kde", …).
std::string_view lidActorName(LidActor actor);
/// `actor` from lidActorName's; nothing for another name.
std::optional<LidActor> lidActorNamed(std::string_view name);

/// Who acts on the lid, found among the login manager's locks.
struct FoundLidActor {
  LidActor actor;
  /// The lock's holder as it named itself ("PowerDevil"); empty for the login manager.
  std::string who;

  friend bool operator==(const FoundLidActor&, const FoundLidActor&) = default;
};

/// Who acts on the lid, given the locks held (`entries`): the first block-mode handle-lid-switch
/// lock of user `uid` (another user's desktop does not act on this person's lid), known by the name
/// it gave, the reason it gave (MATE's and Cinnamon's name is the user's) or its process's name
/// (`processName` of its pid: "csd-power"); none of them: the
/// login manager, as for GNOME's power plugin, which never suspends on the lid. Locks named
/// `ownNames` (the helper's own) are passed over.
FoundLidActor findLidActor(const std::vector<InhibitorEntry>& entries, uid_t uid,
                           const std::function<std::string(std::uint32_t pid)>& processName,
                           const std::vector<std::string>& ownNames);

/// One setting changed: where it is (the backend's own address), the value found (none: not set,
/// so its default held), and the value set.
struct LidSetting {
  std::string key;
  std::optional<std::string> found;
  std::string ours;

  friend bool operator==(const LidSetting&, const LidSetting&) = default;
};

/// What a setting whose value is `now` goes back to: `found` where `now` is still ours; nothing
/// (left as it is) where the person changed it meanwhile.
std::optional<std::optional<std::string>> valueToPutBack(const LidSetting& setting,
                                                         const std::optional<std::string>& now);

/// What was changed for one lease: whose settings, and each one's values.
struct LidRecord {
  LidActor actor;
  std::vector<LidSetting> settings;

  /// {"actor":"kde","settings":[{"key":…,"found":… or null,"ours":…}]}
  Json toJson() const;
  /// Throws DecodingError.
  static LidRecord fromJson(const JsonValue& value);

  friend bool operator==(const LidRecord&, const LidRecord&) = default;
};

/// One desktop's lid settings, read and written through its own interface.
class PowerManagerSettings {
 public:
  virtual ~PowerManagerSettings() = default;
  /// The settings to change and the value each is set to, as the desktop is now.
  virtual Result<std::vector<std::pair<std::string, std::string>>> wanted() = 0;
  /// `key`'s value now; nothing when it is not set.
  virtual Result<std::optional<std::string>> read(const std::string& key) = 0;
  /// Sets `key` to `value`, or unsets it for none.
  virtual Result<void> write(const std::string& key, const std::optional<std::string>& value) = 0;
  /// Makes the power manager take up what was written, where it does not by itself.
  virtual Result<void> apply() = 0;
};

/// The lid's state from the login manager, followed without waiting.
class LidWatch {
 public:
  virtual ~LidWatch() = default;
  virtual int fd() const = 0;
  virtual short events() const = 0;
  /// Reads what came, without waiting.
  virtual void process() = 0;
  virtual bool closed() const = 0;
};

/// What the lid actions take from the machine.
struct LidActionServices {
  std::function<Result<std::vector<InhibitorEntry>>()> listInhibitors;
  /// The name of the program process `pid` runs; empty when unknown.
  std::function<std::string(std::uint32_t pid)> processName;
  /// `actor`'s settings; nothing for an actor with none this program changes.
  std::function<std::unique_ptr<PowerManagerSettings>(LidActor actor)> settingsOf;
  /// Locks the person's session.
  std::function<Result<void>()> lockSession;
  /// Starts following the lid; an error when the login manager cannot be reached.
  std::function<Result<std::unique_ptr<LidWatch>>()> watchLid;
  /// Where the values found are kept while they are changed.
  std::string recordPath;
  uid_t uid;
};

/// Leaves the lid to this program while a lease is in force, and puts the desktop back after.
class LidActions {
 public:
  LidActions(LidActionServices services, WriteLog log);

  /// Follows the lease: `inForce`, the desktop is made to leave the lid alone (once per lease);
  /// not, it is put back. At the first call, a record an earlier run left (it ended without
  /// putting back) is put back first. A closed lid while in force locks the session.
  void follow(bool inForce);
  /// Reads the lid's news; a lid that closed while the lease is in force locks the session.
  void serveLid();
  /// The lid's connection to poll, while the lease is in force.
  std::optional<pollfd> lidWatch() const;

  /// Whether a follow() could change anything without a lease: while an earlier run's record waits
  /// for the first, and while something is not yet put back.
  bool unsettled() const { return (!started_ && recordAtStart_) || record_.has_value(); }

  /// Who acts on the lid and what was done, for the state.
  const LidHandling& handling() const { return handling_; }

 private:
  /// Changes the actor's settings, keeping what was found first.
  void leave();
  /// Puts back what the record says, where it is still ours; whether every setting is settled.
  bool putBack();
  /// Locks the session when the lid is closed and it was not locked for this closing.
  void lockIfClosed();
  Result<void> saveRecord() const;
  void note(const std::string& line);

  LidActionServices services_;
  WriteLog log_;
  bool started_ = false;
  /// Whether a record lay there as this began.
  bool recordAtStart_ = false;
  /// Whether the lease was in force at the last follow.
  bool inForce_ = false;
  /// What was changed and is not yet put back.
  std::optional<LidRecord> record_;
  std::unique_ptr<LidWatch> lid_;
  bool lockedForClosing_ = false;
  LidHandling handling_;
  std::string lastNote_;
};

}  // namespace tarnwick
