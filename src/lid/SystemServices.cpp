// The real services of the helper program.
#include "lid/SystemServices.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "lid/LeaseFolders.hpp"
#include "lid/LeaseIntake.hpp"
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
  return [this](Seconds seconds) { return pauseDaemon(seconds, false); };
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

Result<void> SystemServices::openHandover(const std::string& path, OwnerRange trustedOwners) {
  if (handover_) return {};
  Result<Listener> listener = openHandoverListener(
      path, activatedSockets(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"),
                             std::getenv("LISTEN_FDNAMES"), ::getpid()));
  if (!listener) return listener.error();
  handover_ = std::make_unique<LeaseHandover>(std::move(listener).value(), trustedOwners);
  return {};
}

void SystemServices::watchLeaseFolder(int folder) {
  if (leaseFolderTried_ || folder < 0) return;
  leaseFolderTried_ = true;
  Result<HeldFolderWatch> opened = HeldFolderWatch::open(folder);
  if (opened)
    leaseFolderWatch_.emplace(std::move(opened).value());
  else
    log(failureLine("cannot watch the fixed lease file's folder", opened.error().message()) +
        "; it is read at each poll");
}

void SystemServices::openPowerEvents() {
  if (powerEventsTried_) return;
  powerEventsTried_ = true;
  Result<PowerSupplyEvents> opened = PowerSupplyEvents::open();
  if (opened)
    powerEvents_.emplace(std::move(opened).value());
  else
    log(failureLine("cannot follow the power supplies as they come and go",
                    opened.error().message()) +
        "; those present at the first poll are read");
}

void SystemServices::followLid() {
  if (lid_ && !lid_->broken()) return;
  const auto now = std::chrono::steady_clock::now();
  if (lidTried_ && now - *lidTried_ < kLidRetry) return;
  const bool first = !lidTried_;
  lidTried_ = now;
  if (lid_) {
    lid_.reset();
    log("lost the login manager's word on the lid; it counts as open until it is back");
  }
  Result<std::unique_ptr<LoginManagerLid>> opened = LoginManagerLid::open();
  if (opened)
    lid_ = std::move(opened).value();
  else if (first)
    log(failureLine("cannot follow the lid", opened.error().message()) + "; it counts as open");
}

bool SystemServices::pauseDaemon(Seconds seconds, bool folders) {
  using Steady = ChangeSpacing::Clock;
  // A storm of one line that has ended shows now, not at the next line.
  if (folder_) folder_->release();
  openPowerEvents();
  FolderWatch* watch = folders && leases_.watch ? &*leases_.watch : nullptr;
  ChangeSpacing& spacing = leases_.spacing;
  const double bounded = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e6) : 0;
  Steady::time_point end =
      Steady::now() + std::chrono::ceil<Steady::duration>(std::chrono::duration<double>(bounded));
  // Every change that has arrived by the end of the spacing's hold goes at once, so a burst of
  // them makes one poll.
  bool changed = false;
  for (;;) {
    const Steady::time_point now = Steady::now();
    if (changed) {
      const Seconds hold = spacing.holdAt(now);
      if (hold <= 0) {
        spacing.readAt(now);
        return true;
      }
      end = std::min(
          end, now + std::chrono::ceil<Steady::duration>(std::chrono::duration<double>(hold)));
    }
    if (now >= end) {
      if (changed) spacing.readAt(now);
      return true;
    }
    waited_.clear();
    waited_.push_back({signals_.fd(), POLLIN, 0});
    HeldFolderWatch* held = folders && leaseFolderWatch_ ? &*leaseFolderWatch_ : nullptr;
    waited_.push_back({watch ? watch->fd() : (held ? held->fd() : -1), POLLIN, 0});
    waited_.push_back({powerEvents_ ? powerEvents_->fd() : -1, POLLIN, 0});
    LoginManagerLid* lid = lid_ && !lid_->broken() ? lid_.get() : nullptr;
    waited_.push_back({lid ? lid->fd() : -1, lid ? lid->events() : short{0}, 0});
    if (handover_) handover_->addTo(waited_);
    int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
    if (const int connections = handover_ ? handover_->timeout() : -1; connections >= 0)
      timeout = std::min(timeout, connections);
    if (const int bus = lid ? lid->timeout() : -1; bus >= 0) timeout = std::min(timeout, bus);
    if (::poll(waited_.data(), waited_.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return signals_.wait(-1, seconds) != Wake::terminated;  // not expected: a plain pause
    }
    if (waited_[0].revents != 0 && signals_.takeSignal()) return false;
    if (waited_[1].revents != 0) {
      if (watch) {
        watch->drain();
        leases_.relist = true;
      } else if (held) {
        held->drain();
      }
      changed = true;
    }
    // A supply that came or went is looked for at the next poll, which comes at once; a thermal
    // zone at the next poll that reads the zones.
    if (powerEvents_ && waited_[2].revents != 0) {
      const StaleLists stale = powerEvents_->drain();
      rescanThermal_ = rescanThermal_ || stale.thermalZones;
      if (stale.powerSupplies) {
        rescanPower_ = true;
        changed = true;
      }
    }
    // The bus is handled at every wake (a due call's timeout ends a wait too, and sd-bus may hold
    // messages already read); the lid opened or closed ends the pause.
    if (lid && lid->process()) changed = true;
    if (handover_) changed = handover_->serve(waited_) || changed;
  }
}

LidSetup SystemServices::setup(const LidSettings& settings) {
  const Clock clock = currentInstant;
  const SwitchOverride switchOverride = this->switchOverride(settings);
  const WriteLog writeLog = [](std::string_view message) { log(message); };
  folder_ = std::make_shared<LineFolder>(writeLog, clock);
  const WriteLog daemonLog = [folder = folder_](std::string_view message) { (*folder)(message); };
  // The daemon watches the lease folders before each poll reads them, so a change after the read
  // ends the pause that follows and the first pause is a full one.
  const LeasePaths& leases = settings.profile.leases;
  const bool handedOver = leases.copies == CopyLayout::handedOver;
  // Handed over, only the fixed lease file's folder is watched, through the descriptor it was
  // opened as: no folder users may search is ever looked into. The shared relay directory is
  // watched by path.
  const std::shared_ptr<const UniqueFd> leaseFolder =
      std::make_shared<const UniqueFd>(openLeaseFolder(leases.leaseFile));
  const WatchFolders watchLeaseFolders = [this, leases, handedOver, leaseFolder] {
    if (handedOver) {
      watchLeaseFolder(leaseFolder->get());
      return;
    }
    (void)watchFolders(
        leases_, [&leases] { return leaseFolders(leases); }, "the lease folders");
  };
  const Pause sleep = [this](Seconds seconds) { return pauseDaemon(seconds, true); };
  const bool followsLid = settings.profile.overrideBackend.kind == OverrideBackend::Kind::logind;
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
          .powerSources =
              [this,
               reader = std::make_shared<SysfsPowerSourceReader>(settings.powerSupplyDirectory)] {
                if (std::exchange(rescanPower_, false)) reader->rescan();
                return reader->powerSources();
              },
          .log = daemonLog,
          .watchTermination = [this] { return signals_.watch(); },
          .stopRequested = [this] { return signals_.wait(-1, 0.0) == Wake::terminated; },
          .leaseFolder = leaseFolder,
          .openIntake = [this, leases, handedOver]() -> Result<void> {
            // Before the first poll reads the supplies, so none that comes after it is missed.
            openPowerEvents();
            if (!handedOver) return {};
            return openHandover(leases.handoverSocket, leases.trustedOwners);
          },
          .handedLeases =
              [this] { return handover_ ? handover_->leases() : std::vector<HandedLease>(); },
          .tellStatus =
              [this](const std::string& line) {
                if (handover_) handover_->answerStatusWith(line);
              },
          .thermalZones =
              [this, reader = std::make_shared<SysfsThermalZones>(settings.thermalZoneDirectory)] {
                if (std::exchange(rescanThermal_, false)) reader->rescan();
                return reader->read();
              },
          .lidClosed =
              [this, followsLid] {
                if (!followsLid) return false;
                followLid();
                return lid_ && lid_->closed();
              },
          .heatGuard = kHeatGuardTimes,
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
