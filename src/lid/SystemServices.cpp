// The real services of the helper program.
#include "lid/SystemServices.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "lid/LeaseFolders.hpp"
#include "lid/LineFolding.hpp"
#include "lid/LogLine.hpp"
#include "lid/LogindOverride.hpp"
#include "lid/SleepOverride.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {

LidSettings shippedSettings(const LidProfile& profile) {
  LidSettings settings = settingsFor(profile);
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
      found->pw_dir)
    settings.homeDirectory = found->pw_dir;
  else if (const char* home = std::getenv("HOME"))
    settings.homeDirectory = home;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) settings.runtimeDirectory = runtime;
  return settings;
}

SwitchOverride SystemServices::switchOverride(const LidSettings& settings) {
  if (settings.overrideBackend.kind == OverrideBackend::Kind::logind) return logindOverride();
  return toolOverride(
      settings.tool, [this](const std::string& program, const std::vector<std::string>& arguments) {
        return runQuietly(program, arguments, signals_);
      });
}

FinalSwitchOff SystemServices::finalSwitchOff(const LidSettings& settings,
                                              const SwitchOverride& switchOverride) {
  // Closing the lock's descriptor cannot hang, and no signal can cut it short.
  if (settings.overrideBackend.kind == OverrideBackend::Kind::logind)
    return [switchOverride] { return switchOverride(false); };
  return toolFinalSwitchOff(
      settings.tool, [](const std::string& program, const std::vector<std::string>& arguments,
                        Seconds limit) { return runQuietlyWithin(program, arguments, limit); });
}

Pause SystemServices::plainPause() {
  return [this](Seconds seconds) { return signals_.wait(-1, seconds) != Wake::terminated; };
}

bool SystemServices::pauseWatching(Watched& watched,
                                   const std::function<std::set<std::string>()>& folders,
                                   Seconds seconds, const WriteLog& log) {
  std::optional<FolderWatch>& watch = watched.watch;
  if (!watch) {
    Result<FolderWatch> opened = FolderWatch::open(watched.links);
    if (opened) {
      watch.emplace(std::move(opened).value());
    } else if (!watched.fallbackLogged) {
      // Tried again at every pause, said once.
      watched.fallbackLogged = true;
      log("cannot watch the folders (" + escapeLogText(opened.error().message()) +
          "); they are read after each pause alone");
    }
  }
  if (!watch) return signals_.wait(-1, seconds) != Wake::terminated;
  const ChangeSpacing::Clock::time_point started = ChangeSpacing::Clock::now();
  // Holds a change until the spacing allows its read, never past the pause's end; false when a
  // termination signal cut the hold short.
  const auto held = [&] {
    const ChangeSpacing::Clock::time_point now = ChangeSpacing::Clock::now();
    const Seconds left = seconds - std::chrono::duration<double>(now - started).count();
    const Seconds hold = std::min(watched.spacing.holdAt(now), left);
    const bool served = hold <= 0 || signals_.wait(-1, hold) != Wake::terminated;
    watched.spacing.readAt(ChangeSpacing::Clock::now());
    return served;
  };
  if (watched.relist) {
    watched.relist = false;
    if (watch->watchOnly(folders())) {
      watched.relist = true;
      return held();
    }
  }
  const Wake wake = signals_.wait(watch->fd(), seconds);
  if (wake == Wake::terminated) return false;
  // Every event that has arrived by the end of the hold goes at once, so a burst of changes makes
  // one poll.
  if (wake == Wake::ready) {
    if (!held()) return false;
    watch->drain();
    watched.relist = true;
  }
  return true;
}

LidSetup SystemServices::setup(const LidSettings& settings) {
  const ReadClock clock = currentInstant;
  const SwitchOverride switchOverride = this->switchOverride(settings);
  const WriteLog writeLog = [](std::string_view message) { log(message); };
  const WriteLog daemonLog = [folder = std::make_shared<LineFolder>(writeLog, clock)](
                                 std::string_view message) { (*folder)(message); };
  const Pause sleep = [this, leases = settings.leases, daemonLog](Seconds seconds) {
    return pauseWatching(
        leases_, [&leases] { return leaseFolders(leases); }, seconds, daemonLog);
  };
  RelayPlaces places = relayPlaces(
      settings, ::getuid(), [](const char* name) -> const char* { return std::getenv(name); });
  const Pause relaySleep = [this, source = places.leaseFile, writeLog](Seconds seconds) {
    return pauseWatching(
        source_, [&source] { return sourceFolders(source); }, seconds, writeLog);
  };
  return LidSetup{
      .daemon = {
          .leases = settings.leases,
          .texts = settings.texts,
          .usersDirectory = settings.usersDirectory,
          .pollInterval = settings.pollInterval,
          .clock = clock,
          .sleep = sleep,
          .switchOverride = switchOverride,
          .finalSwitchOff = finalSwitchOff(settings, switchOverride),
          .powerSources = [reader = SysfsPowerSourceReader(
                               settings.powerSupplyDirectory)] { return reader.powerSources(); },
          .log = daemonLog,
          .watchTermination = [this] { return signals_.watch(); },
          .stopRequested = [this] { return signals_.wait(-1, 0.0) == Wake::terminated; },
          .readCopies =
              [this, daemonLog](std::vector<UserRuntimeFolder> folders, OwnerRange trustedOwners,
                                const std::function<bool()>& stopRequested) {
                CopyReading reading =
                    copies_.read(std::move(folders), trustedOwners, stopRequested);
                for (const uid_t uid : reading.stalled)
                  daemonLog("the copy of user " + std::to_string(uid) + " did not answer within " +
                            std::to_string(static_cast<int>(kCopyReadingLimit * 1000)) +
                            " ms; no lease from it until it does");
                return reading;
              },
      },
      .relay =
          {
              .places = std::move(places),
              .runtimeDirectory = settings.runtimeDirectory,
              .userId = ::getuid(),
              .clock = clock,
              .sleep = relaySleep,
              .log = writeLog,
          },
  };
}

}  // namespace tarnwick
