// The real services of the helper program.
#include "lid/SystemServices.hpp"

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

SwitchOverride SystemServices::switchOverride(const LidSettings& settings) {
  if (settings.profile.overrideBackend.kind == OverrideBackend::Kind::logind)
    return logindOverride();
  return toolOverride(settings.profile.tool, [this](const std::string& program,
                                                    const std::vector<std::string>& arguments) {
    return runQuietly(program, arguments, signals_);
  });
}

FinalSwitchOff SystemServices::finalSwitchOff(const LidSettings& settings,
                                              const SwitchOverride& switchOverride) {
  // Closing the lock's descriptor cannot hang, and no signal can cut it short.
  if (settings.profile.overrideBackend.kind == OverrideBackend::Kind::logind)
    return [switchOverride] { return switchOverride(false); };
  return toolFinalSwitchOff(
      settings.profile.tool,
      [](const std::string& program, const std::vector<std::string>& arguments, Seconds limit) {
        return runQuietlyWithin(program, arguments, limit);
      });
}

Pause SystemServices::plainPause() {
  return [this](Seconds seconds) { return signals_.wait(-1, seconds) != Wake::terminated; };
}

bool SystemServices::watchFolders(Watched& watched,
                                  const std::function<std::set<std::string>()>& folders,
                                  std::string_view what) {
  if (!watched.tried) {
    watched.tried = true;
    Result<FolderWatch> opened = FolderWatch::open(watched.links);
    if (opened)
      watched.watch.emplace(std::move(opened).value());
    else
      log("cannot watch " + std::string(what) + " (" + escapeLogText(opened.error().message()) +
          "); only the pauses' ends wake it");
  }
  if (!watched.watch || !watched.relist) return false;
  watched.relist = false;
  // A folder made between the listing and its watch shows in the next listing; a few rounds
  // settle any burst of them.
  bool fresh = false;
  for (int round = 0; round < 4 && watched.watch->watchOnly(folders()); ++round) fresh = true;
  return fresh;
}

bool SystemServices::pauseOn(Watched& watched, Seconds seconds) {
  if (!watched.watch) return signals_.wait(-1, seconds) != Wake::terminated;
  const ChangeSpacing::Clock::time_point started = ChangeSpacing::Clock::now();
  const Wake wake = signals_.wait(watched.watch->fd(), seconds);
  if (wake == Wake::terminated) return false;
  // Every event that has arrived by the end of the hold goes at once, so a burst of changes makes
  // one poll.
  if (wake == Wake::ready) {
    const ChangeSpacing::Clock::time_point now = ChangeSpacing::Clock::now();
    const Seconds left = seconds - std::chrono::duration<double>(now - started).count();
    const Seconds hold = std::min(watched.spacing.holdAt(now), left);
    if (hold > 0 && signals_.wait(-1, hold) == Wake::terminated) return false;
    watched.spacing.readAt(ChangeSpacing::Clock::now());
    watched.watch->drain();
    watched.relist = true;
  }
  return true;
}

LidSetup SystemServices::setup(const LidSettings& settings) {
  const Clock clock = currentInstant;
  const SwitchOverride switchOverride = this->switchOverride(settings);
  const WriteLog writeLog = [](std::string_view message) { log(message); };
  const WriteLog daemonLog = [folder = std::make_shared<LineFolder>(writeLog, clock)](
                                 std::string_view message) { (*folder)(message); };
  // The daemon watches the lease folders before each poll reads them, so a change after the read
  // ends the pause that follows and the first pause is a full one.
  const WatchFolders watchLeaseFolders = [this, leases = settings.profile.leases] {
    (void)watchFolders(
        leases_, [&leases] { return leaseFolders(leases); }, "the lease folders");
  };
  const Pause sleep = [this](Seconds seconds) { return pauseOn(leases_, seconds); };
  RelayPlaces places = relayPlaces(settings, ::getuid(), processEnvironment);
  const auto relaySourceFolders = [source = places.leaseFile] { return sourceFolders(source); };
  return LidSetup{
      .daemon = {
          .leases = settings.profile.leases,
          .texts = settings.profile.texts,
          .usersDirectory = settings.profile.usersDirectory,
          .pollInterval = settings.pollInterval,
          .clock = clock,
          .sleep = sleep,
          .watchFolders = watchLeaseFolders,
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
                for (const std::string& path : newlyLeftOutFolders())
                  daemonLog("the runtime folder " + path +
                            " is on a file system other than a tmpfs; no lease is read from it");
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
              .sourceFolders = relaySourceFolders,
              .signals = &signals_,
              .log = writeLog,
          },
  };
}

}  // namespace tarnwick
