// The companion's real services.
#include "companion/SystemCompanion.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <system_error>

#include "companion/DesktopLidSettings.hpp"
#include "companion/SettingsPlace.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/lid/LeaseRelay.hpp"
#include "places/PowerReading.hpp"
#include "places/UserPlaces.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/PrivateFolder.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/logind/InhibitorLock.hpp"
#include "platform/logind/LidState.hpp"
#include "platform/logind/LoginSessions.hpp"
#include "platform/power/PowerSource.hpp"
#include "platform/session/DesktopBus.hpp"
#include "relay/client/LeaseRelayClient.hpp"

namespace tarnwick {
namespace {

// Binds the companion to the running system: currentUserPlaces() works out the paths, and
// systemService() turns them into the callbacks and values the service runs on, taking the lid's
// part from systemLidActions(). The callbacks keep copies of the paths they use, so a change to
// the places afterwards does not reach them. A lease travels two ways, as a file and as a message
// to the relay agent, and only the file's outcome is reported back.
bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The relay agent's first service socket.
std::string relaySocket(const std::string& runtimeDirectory) {
  return socketPath(runtimeDirectory, LeaseRelayService::name(LeaseRelayService::groups.front()));
}

// Tells the relay agent, when it listens; the lease file is its other source, so a missing agent
// is not an error.
void tellRelay(const std::optional<std::string>& runtimeDirectory,
               const std::function<Result<void>(LeaseRelayClient&)>& message) {
  // Without a runtime directory there is no socket path to build, so nothing is sent.
  if (!runtimeDirectory) return;
  Result<LeaseRelayClient> client = LeaseRelayClient::connect(relaySocket(*runtimeDirectory));
  // The message's result is dropped just as a failed connection is: granting and revoking report
  // only what happened to the lease file.
  if (client) (void)message(*client);
}

// The login manager's lid, as the lid actions follow it.
class LoginManagerLidWatch final : public LidWatch {
 public:
  explicit LoginManagerLidWatch(std::unique_ptr<LoginManagerLid> lid) : lid_(std::move(lid)) {}
  int fd() const override { return lid_->fd(); }
  short events() const override { return lid_->events(); }
  // The interface returns nothing here, so the result is dropped; closed() is the separate way to
  // ask whether the lid can still be followed.
  void process() override { (void)lid_->process(); }
  bool closed() const override { return lid_->closed(); }

 private:
  // Owned by the watch and dereferenced by each override without a check, so the constructor must
  // be given a lid that is not null.
  std::unique_ptr<LoginManagerLid> lid_;
};

}  // namespace

CompanionPlaces currentUserPlaces() {
  const LidSettings settings = shippedSettings(kLinuxProfile);
  const RelayPlaces relay = relayPlaces(settings, ::getuid(), processEnvironment);
  // A reference into settings, which lives until this function returns; the paths built from it
  // are strings of their own.
  const std::string& home = settings.homeDirectory;
  // configHome and runtimeDirectory start empty and are filled in below. configHome is cut from
  // the finished settings path, at the last "/tarnwick/": "/home/a/.config/tarnwick/settings.json"
  // gives "/home/a/.config", and a folder of that name higher up does no harm.
  CompanionPlaces places{
      .settingsPath = currentUserSettingsPath(),
      .sessionPath = userFilePath({.variable = "XDG_STATE_HOME",
                                   .fallback = ".local/state",
                                   .name = "tarnwick/session.json"},
                                  home, processEnvironment),
      .lidRecordPath = userFilePath({.variable = "XDG_STATE_HOME",
                                     .fallback = ".local/state",
                                     .name = "tarnwick/lid-actions.json"},
                                    home, processEnvironment),
      .configHome = {},
      .gsettings = "/usr/bin/gsettings",
      .leaseFile = relay.leaseFile.path,
      .relayedCopy = relay.copy,
      .runtimeDirectory = std::nullopt,
      .powerSupplies = settings.powerSupplyDirectory,
      .machine = linuxMachineRoots(),
  };
  places.machine.userName = userNameOf(::getuid());
  // The folder the settings file lies two levels below.
  places.configHome = places.settingsPath.substr(0, places.settingsPath.rfind("/tarnwick/"));
  // The directory is only looked for, not made. A failure is no error here: the optional stays
  // empty, which leaves the warning path empty, sends the relay agent nothing and reports no drop
  // box.
  const Result<std::string> runtime =
      userRuntimeDirectory(processEnvironment("XDG_RUNTIME_DIR"), ::getuid(), /*create=*/false);
  if (runtime) places.runtimeDirectory = *runtime;
  return places;
}

// The callbacks run after this function has returned, so they must capture by value; a reference
// to places could dangle by then.
ServiceSetup systemService(const CompanionPlaces& places) {
  // The line feed is joined to the message first, so that a line and its end go out in one call.
  const auto writeLog = [](std::string_view message) {
    std::string line(message);
    line += '\n';
    writeLogLine(line);
  };
  return ServiceSetup{
      .companion = {
          .settingsPath = places.settingsPath,
          .sessionPath = places.sessionPath,
          .lidWarningPath = places.runtimeDirectory
                                ? *places.runtimeDirectory + "/tarnwick/lid-warning"
                                : std::string(),
          .snapshot =
              [roots = places.machine, supplies = places.powerSupplies](const MachineParts& parts) {
                // Not const, because its lists of names are moved out below.
                MachineState seen = readMachineState(roots, ::getuid(), parts);
                // A fresh reader each time lists the folder, so a supply added since (a charger
                // plugged in) counts without a uevent socket; the service runs as its user.
                const PowerSources sources = SysfsPowerSourceReader(supplies).powerSources();
                // The clock is read after the supplies, once for the whole snapshot.
                const PowerSnapshot powerNow = snapshotOf(sources, currentInstant());
                SystemSnapshot snapshot{.onACPower = powerNow.onACPower,
                                        .batteryPercent = powerNow.batteryPercent,
                                        .now = powerNow.now};
                // The move iterators let the strings be taken over instead of copied, so seen's
                // lists must not be read again after this.
                snapshot.runningApplications =
                    TextSet(std::make_move_iterator(seen.runningApplications.begin()),
                            std::make_move_iterator(seen.runningApplications.end()));
                snapshot.externalDisplayCount = seen.externalDisplayCount;
                snapshot.mountedVolumeNames =
                    TextSet(std::make_move_iterator(seen.mountedVolumeNames.begin()),
                            std::make_move_iterator(seen.mountedVolumeNames.end()));
                return snapshot;
              },
          .calendar = Calendar::current(),
          // One system-bus connection for every lock the service takes, kept between them.
          .takeInhibitor =
              [bus = std::make_shared<LoginManagerBus>()](const std::string& what,
                                                          const std::string& why) {
                // In "block" mode the login manager holds the action back until the lock is
                // released; "delay" would only put it off for a limited time. A why of "a session"
                // is listed as "keeping awake: a session".
                return bus->inhibit(what, "Tarnwick", "keeping awake: " + why, "block");
              },
          .connectDesktop = connectSessionBus,
          // The relay agent hears of the lease before its file is written, so the lid lock does
          // not wait on the write (the agent heeds the file only once the app has been silent).
          .grantLease = [places](const std::string& lease) -> Result<void> {
            tellRelay(places.runtimeDirectory,
                      [&](LeaseRelayClient& client) { return client.relay(lease); });
            // The folder has to exist before the file can be replaced in it; when it cannot be
            // prepared, the write is skipped and that error returned. The relay agent may have the
            // lease by now, so an error from here does not mean that nobody received it.
            Result<void> written = preparePrivateFolderOf(places.leaseFile, ::getuid());
            if (written) written = replaceFile(places.leaseFile, lease);
            return written;
          },
          .revokeLease = [places]() -> Result<void> {
            Result<void> removed;
            // A file that is already gone counts as removed, so revoking twice succeeds. The error
            // is taken before the relay agent is told, since the calls made there may overwrite
            // errno.
            if (::unlink(places.leaseFile.c_str()) != 0 && errno != ENOENT)
              removed = lastError("remove " + places.leaseFile);
            // Sent even when the file could not be removed. The file goes first because it is the
            // agent's other source for the lease.
            tellRelay(places.runtimeDirectory,
                      [](LeaseRelayClient& client) { return client.revoke(); });
            return removed;
          },
          .helperFacts =
              [places] {
                // Only existence is tested: a socket file left behind by an agent that no longer
                // runs still counts as a drop box.
                return HelperFacts{
                    .dropBoxExists =
                        places.runtimeDirectory && exists(relaySocket(*places.runtimeDirectory)),
                    .relayedCopyExists = exists(places.relayedCopy),
                };
              },
          .lidActions = systemLidActions(places),
          .log = writeLog,
          .heartbeatInterval = 15,
      },
      .activated =
          activatedSockets(processEnvironment("LISTEN_PID"), processEnvironment("LISTEN_FDS"),
                           processEnvironment("LISTEN_FDNAMES"), ::getpid()),
      .xdgRuntimeDir = places.runtimeDirectory,
      .pollInterval = 5,
      .restingInterval = 30,
  };
}

LidActionServices systemLidActions(const CompanionPlaces& places) {
  return LidActionServices{
      .listInhibitors = listInhibitors,
      .processName =
          [](std::uint32_t pid) {
            // The kernel cuts an ordinary process's name here to 15 bytes, so
            // "xfce4-power-manager" reads as "xfce4-power-man"; whatever compares these names has
            // to expect the short form.
            const Result<std::string> name = readFileAt(
                AT_FDCWD, "/proc/" + std::to_string(pid) + "/comm", 256, Follow::noLinks);
            // The process may have ended since its lock was listed; its name is then empty rather
            // than an error.
            if (!name) return std::string();
            std::string text = *name;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            return text;
          },
      .settingsOf = [desktop = DesktopLidPlaces{places.configHome, places.gsettings}](
                        LidActor actor) { return desktopLidSettings(actor, desktop); },
      .lockSession = lockOwnSession,
      .watchLid = []() -> Result<std::unique_ptr<LidWatch>> {
        Result<std::unique_ptr<LoginManagerLid>> lid = LoginManagerLid::open();
        if (!lid) return lid.error();
        // Wraps the login manager's lid in the interface the lid actions know. The conversion to
        // the base pointer is spelled out, which leaves the Result only one conversion to make.
        return std::unique_ptr<LidWatch>(std::make_unique<LoginManagerLidWatch>(std::move(*lid)));
      },
      .recordPath = places.lidRecordPath,
      .uid = ::getuid(),
  };
}

}  // namespace tarnwick
