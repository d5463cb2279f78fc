// The service's loop: one poll(2) over the signals, the listener and its connections, with the next
// poll's deadline as its timeout.
#include "companion/CompanionService.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "companion/client/CompanionTexts.hpp"
#include "companion/client/CompanionWire.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

std::optional<std::string> encoded(std::string_view selector, const Json& json) {
  return encodeFrame(selector, json.dump());
}

Json settingsJson(const SettingsInForce& settings) {
  return Json{{"path", settings.path},
              {"settings", settings.settings.toJson()},
              {"problem", settings.problem ? Json(*settings.problem) : Json()}};
}

// The connections served at once, and among them the subscriptions and runs, which stay open as
// long as their peer likes: the rest are kept for commands, which always get through.
constexpr std::size_t kMaximumConnections = 16;
constexpr std::size_t kMaximumFollowing = 12;

ConnectionLimits serviceLimits() {
  ConnectionLimits limits;
  limits.maximumConnections = kMaximumConnections;
  static const std::string refusal =
      encodeFrame(kRefusedSelector, connectionsFullText(kMaximumConnections)).value_or("");
  limits.refusalWhenFull = refusal;
  return limits;
}

// How long a command that changed what is held waits for the desktop's answers before it is
// answered with the state in force; a desktop that answers late or never costs it no more.
constexpr Seconds kDesktopWait = 0.5;

// Whether a subscriber that was sent `sent` has `state` already: all but the instant agree.
bool sameApartFromNow(const CompanionState& sent, CompanionState state) {
  state.now = sent.now;
  return state == sent;
}

}  // namespace

CompanionService::CompanionService(Companion& companion, std::vector<Listener> listeners,
                                   uid_t self, TerminationSignals& signals, Clock clock,
                                   Seconds pollInterval, Seconds restingInterval)
    : companion_(companion),
      signals_(signals),
      clock_(std::move(clock)),
      pollInterval_(pollInterval),
      restingInterval_(restingInterval),
      connections_(
          std::move(listeners), [self](uid_t peer) { return peer == self; },
          [this](const Frame& frame) { return answer(frame); }, serviceLimits()) {
  connections_.onClose([this](ConnectionSet::ConnectionId connection) { closed(connection); });
}

std::optional<std::string> CompanionService::answer(const Frame& frame) {
  if (frame.selector == kCommandSelector) {
    const std::optional<URLCommand> command = commandFromJson(frame.payload);
    if (!command) return std::nullopt;
    nextPoll_.reset();
    const CompanionState state = companion_.command(*command);
    if (command->kind() != URLCommand::Kind::status && companion_.desktopAsking()) {
      connections_.holdHandled();
      waiting_.emplace_back(connections_.handling(), clock_() + kDesktopWait);
      return std::string();
    }
    return encoded(kStateSelector, state.toJson());
  }
  if (frame.selector == kRunSelector) {
    const std::optional<RunStart> run = runFromJson(frame.payload);
    if (!run) return std::nullopt;
    if (std::optional<std::string> full = following()) return full;
    nextPoll_.reset();
    const auto [hold, state] = companion_.startRun(*run);
    // A hold the battery rule stopped at once has nothing left to end.
    if (hold) {
      connections_.holdHandled();
      runs_.emplace_back(connections_.handling(), *hold);
    }
    return encoded(kStateSelector, state.toJson());
  }
  if (frame.selector == kSettingsSelector) {
    if (frame.payload.empty())
      return encoded(kSettingsSelector, settingsJson(companion_.settings()));
    const std::optional<std::string> refused = companion_.writeSettings(frame.payload);
    // New settings may give the companion something to watch, or nothing: the pause is chosen
    // afresh.
    if (!refused) nextPoll_.reset();
    Json json = settingsJson(companion_.settings());
    json["refused"] = refused ? Json(*refused) : Json();
    return encoded(kSettingsSelector, json);
  }
  if (frame.selector == kSubscribeSelector && frame.payload.empty()) {
    if (std::optional<std::string> full = following()) return full;
    CompanionState state = companion_.step();
    std::optional<std::string> answer = encoded(kStateSelector, state.toJson());
    if (answer) {
      connections_.holdHandled();
      subscribers_.emplace_back(connections_.handling(), std::move(state));
      // The state was just taken; the polls that follow it come at the poll interval, not at
      // the resting one.
      if (const Instant due = clock_() + pollInterval_; !nextPoll_ || *nextPoll_ > due)
        nextPoll_ = due;
    }
    return answer;
  }
  return std::nullopt;
}

std::optional<std::string> CompanionService::following() const {
  if (runs_.size() + subscribers_.size() < kMaximumFollowing) return std::nullopt;
  return encodeFrame(kRefusedSelector, followingFullText(kMaximumFollowing));
}

void CompanionService::closed(ConnectionSet::ConnectionId connection) {
  std::erase_if(runs_, [&](const auto& run) {
    if (run.first != connection) return false;
    if (companion_.endRun(run.second)) nextPoll_.reset();
    return true;
  });
  std::erase_if(subscribers_,
                [&](const auto& subscriber) { return subscriber.first == connection; });
  std::erase_if(waiting_, [&](const auto& waiting) { return waiting.first == connection; });
}

void CompanionService::answerWaiting() {
  if (waiting_.empty()) return;
  const bool answered = !companion_.desktopAsking();
  const Instant now = clock_();
  std::vector<ConnectionSet::ConnectionId> due;
  for (const auto& [connection, until] : waiting_)
    if (answered || !(secondsBetween(until, now) > 0)) due.push_back(connection);
  if (due.empty()) return;
  const std::optional<CompanionState> state = companion_.lastState();
  const std::optional<std::string> frame =
      state ? encoded(kStateSelector, state->toJson()) : std::nullopt;
  for (const ConnectionSet::ConnectionId connection : due) {
    if (frame) connections_.sendTo(connection, *frame);
    // The answer is all a command gets: its connection closes as an unheld one would.
    connections_.close(connection);
  }
}

void CompanionService::push() {
  if (subscribers_.empty()) return;
  const std::optional<CompanionState> state = companion_.lastState();
  if (!state) return;
  std::vector<ConnectionSet::ConnectionId> behind;
  for (auto& [connection, sent] : subscribers_) {
    if (sameApartFromNow(sent, *state)) continue;
    sent = *state;
    behind.push_back(connection);
  }
  if (behind.empty()) return;
  const std::optional<std::string> frame = encoded(kStateSelector, state->toJson());
  if (!frame) return;
  // A subscriber that does not read is closed by sendTo, which ends its subscription.
  for (const ConnectionSet::ConnectionId connection : behind)
    connections_.sendTo(connection, *frame);
}

int CompanionService::untilNextPoll() const {
  if (!nextPoll_) return 0;
  const Seconds left = secondsBetween(*nextPoll_, clock_());
  if (!(left > 0)) return 0;
  return static_cast<int>(std::min(std::ceil(left * 1000), 1e9));
}

bool CompanionService::step() {
  fds_.clear();
  if (signals_.watching()) fds_.push_back({signals_.fd(), POLLIN, 0});
  const std::size_t signalSlots = fds_.size();
  // Drained first: sd-bus may hold messages it read while waiting for an answer.
  companion_.serveDesktop(clock_());
  const std::optional<pollfd> desktop = companion_.desktopWatch();
  if (desktop) fds_.push_back(*desktop);
  const std::size_t lidSlot = fds_.size();
  const std::optional<pollfd> lid = companion_.lidWatch();
  if (lid) fds_.push_back(*lid);
  connections_.addTo(fds_);
  int timeout = untilNextPoll();
  if (const int forConnections = connections_.timeout(); forConnections >= 0)
    timeout = std::min(timeout, forConnections);
  // The commands waiting for the desktop, and the desktop's asks waiting for their turn, are
  // served at the next turn once due.
  const auto until = [&](Instant instant) {
    return static_cast<int>(
        std::clamp(std::ceil(secondsBetween(instant, clock_()) * 1000), 0.0, 1e9));
  };
  for (const auto& [connection, due] : waiting_) timeout = std::min(timeout, until(due));
  if (const std::optional<Instant> due = companion_.desktopDue())
    timeout = std::min(timeout, until(*due));
  if (::poll(fds_.data(), fds_.size(), timeout) > 0) {
    if (signalSlots != 0 && fds_[0].revents != 0 && signals_.takeSignal()) return false;
    if (desktop && fds_[signalSlots].revents != 0) companion_.serveDesktop(clock_());
    if (lid && fds_[lidSlot].revents != 0) companion_.serveLid();
    connections_.serve(fds_);
  }
  if (untilNextPoll() == 0) {
    // A subscriber is sent every change the poll finds, so nothing rests while there is one.
    const bool followed = !subscribers_.empty();
    const bool watching = companion_.poll(followed);
    nextPoll_ = clock_() + (watching || followed ? pollInterval_ : restingInterval_);
  }
  answerWaiting();
  push();
  return true;
}

int runService(ServiceSetup setup) {
  const WriteLog log = setup.companion.log;
  TerminationSignals signals;
  if (const Result<void> watched = signals.watch(); !watched)
    log(failureLine("termination signals not watched", watched.error().message()));

  const std::string name(kCompanionServiceName);
  Listeners listeners =
      openListeners(std::span<const std::string>(&name, 1), setup.activated,
                    setup.xdgRuntimeDir ? setup.xdgRuntimeDir->c_str() : nullptr, ::getuid());
  if (!listeners.failed.empty()) {
    log(failureLine("cannot listen as " + name, listeners.failed.front().error.message()));
    return 1;
  }

  Companion companion(std::move(setup.companion));
  {
    CompanionService service(companion, std::move(listeners.open), ::getuid(), signals,
                             currentInstant, setup.pollInterval, setup.restingInterval);
    log("serving as " + name);
    while (service.step()) {
    }
  }
  companion.stop();
  log("stopped");
  return 0;
}

}  // namespace tarnwick
