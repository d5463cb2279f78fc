// `tarnwick run`: the session's connection stays open while the command runs; this process waits
// for the command and for signals with them blocked, so no handler and no global state is needed.
#include "companion/RunCommand.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "companion/client/CompanionSocket.hpp"
#include "companion/client/CompanionTexts.hpp"
#include "companion/client/CompanionWire.hpp"
#include "companion/client/Translation.hpp"
#include "core/awake/URLCommand.hpp"
#include "core/awake/URLCommandInput.hpp"
#include "platform/ipc/Request.hpp"
#include "platform/log/LogText.hpp"
#include "platform/process/Spawn.hpp"

namespace tarnwick {
namespace {

/// The signals passed on to the command, and SIGCHLD, which says it ended.
constexpr std::array kWaited{SIGINT, SIGTERM, SIGHUP, SIGCHLD};

sigset_t waitedSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : kWaited) ::sigaddset(&set, signal);
  return set;
}

/// The waited signals at their default dispositions while this lives, and as they were after. A
/// caller may have left them ignored (a shell's `trap "" CHLD`, nohup): with SIGCHLD ignored or
/// SA_NOCLDWAIT the kernel reaps the command unseen and sends no SIGCHLD, so the wait would never
/// end, and an ignored signal may be dropped instead of being passed on.
class DefaultDispositions {
 public:
  DefaultDispositions() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    for (std::size_t i = 0; i < kWaited.size(); ++i)
      ::sigaction(kWaited[i], &standard, &before_[i]);
  }
  ~DefaultDispositions() {
    for (std::size_t i = 0; i < kWaited.size(); ++i) ::sigaction(kWaited[i], &before_[i], nullptr);
  }
  DefaultDispositions(const DefaultDispositions&) = delete;
  DefaultDispositions& operator=(const DefaultDispositions&) = delete;

 private:
  std::array<struct sigaction, kWaited.size()> before_{};
};

/// Starts `command` on PATH with this process's standard streams, the signal mask emptied and the
/// signals this program blocks or ignores at their defaults, as a shell would start it.
Result<pid_t> startCommand(const std::vector<std::string>& command) {
  std::vector<int> defaults(kWaited.begin(), kWaited.end());
  defaults.push_back(SIGPIPE);
  return spawnProcess(
      command.front(), {command.begin() + 1, command.end()},
      SpawnOptions{
          .io = kCallerStreams, .searchPath = true, .defaultSignals = std::move(defaults)});
}

/// How often the connection to the service is looked at while the command runs.
constexpr timespec kConnectionCheck{1, 0};

/// Waits for `child`, passing on the termination signals sent to this process, and calls
/// `meanwhile` about once a second; its wait status.
int waitForCommand(pid_t child, const sigset_t& waited, const std::function<void()>& meanwhile) {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) return status;
    siginfo_t info{};
    if (::sigtimedwait(&waited, &info, &kConnectionCheck) < 0) {
      if (errno == EAGAIN) meanwhile();
      continue;
    }
    if (info.si_signo == SIGCHLD) continue;
    // A terminal's signal reaches the whole foreground process group, the command included: only
    // a signal sent to this process alone is passed on, so the command never gets one twice.
    if (info.si_code != SI_KERNEL) ::kill(child, info.si_signo);
  }
}

/// What to say on standard error about the answer `frame` to a run's hold for process `pid`:
/// nothing while it is held whole; else the status line that says what is not held.
std::string holdNote(const Frame& frame, std::int64_t pid) {
  std::optional<CompanionState> answered;
  try {
    answered = CompanionState::fromJson(JsonValue(parseJson(frame.payload)));
  } catch (const DecodingError&) {
    return std::string(tr(kUnexpectedAnswerText.data()));
  }
  const CompanionState& state = *answered;
  const std::string said = describeState(state);
  const std::string first = said.substr(0, said.find('\n') + 1);
  const bool listed =
      std::ranges::any_of(state.runs, [&](const RunHold& run) { return run.pid == pid; });
  if (!listed) return fill(tr("tarnwick: not keeping awake for the command: %s"), {first});
  // Not kept awake: the first line says why, unless the policy keeps nothing awake at all.
  if (!state.keepingAwake) return keepsNothingAwakeByPolicy(state) ? "" : "tarnwick: " + first;
  const std::string notHeld = notHeldLine(state);
  return notHeld.empty() ? notHeld : "tarnwick: " + notHeld;
}

/// The run's hold, taken on a connection of its own to the service.
class HoldConnection {
 public:
  HoldConnection(const std::string& socketPath, RunStart run)
      : socketPath_(socketPath), run_(std::move(run)), startedAt_(currentInstant()) {}

  /// Takes the hold: nothing when it was asked (what is not held is said on standard error);
  /// else the outcome, as the other commands say a service that cannot be reached or refuses.
  std::optional<CommandOutcome> take() {
    Result<UniqueFd> connection = connectSocket(socketPath_);
    if (!connection) return unreachable(connection.error());
    const Result<Frame> answer =
        exchange(connection->get(), kRunSelector, runToJson(run_), kCompanionRequestTimeout);
    if (!answer) return unreachable(answer.error());
    if (answer->selector == kRefusedSelector)
      return CommandOutcome{1, {}, refusedText(answer->payload)};
    if (answer->selector != kStateSelector)
      return CommandOutcome{1, {}, std::string(tr(kUnexpectedAnswerText.data()))};
    const std::string note = holdNote(*answer, run_.pid);
    if (!note.empty()) std::fputs(note.c_str(), stderr);
    connection_ = std::move(*connection);
    return std::nullopt;
  }

  /// Takes the hold again when the service closed the connection (it ended, and may be back):
  /// for the time left of the run's, and only while there is some. Said once when the service
  /// cannot be reached, and again once it holds.
  void keep() {
    if (connection_) {
      pollfd ready{connection_.get(), POLLIN, 0};
      // The service sends nothing after its answer: what there is to read is the end.
      if (::poll(&ready, 1, 0) != 1) return;
      connection_.reset();
    }
    RunStart again = run_;
    if (const std::optional<Instant> deadline = run_.ending.deadline(startedAt_)) {
      const Seconds left = secondsBetween(*deadline, currentInstant());
      if (!(left > 0)) return;
      again.ending = SessionEnding::after(left);
    }
    Result<UniqueFd> connection = connectSocket(socketPath_);
    Result<Frame> answer = connection ? exchange(connection->get(), kRunSelector, runToJson(again),
                                                 kCompanionRequestTimeout)
                                      : Result<Frame>(connection.error());
    if (!answer || answer->selector != kStateSelector) {
      if (!lost_)
        std::fputs(
            tr("tarnwick: the tarnwick service went away: the command is not kept awake until it "
               "is back\n"),
            stderr);
      lost_ = true;
      return;
    }
    if (lost_)
      std::fputs(tr("tarnwick: the tarnwick service is back: the command is kept awake again\n"),
                 stderr);
    lost_ = false;
    connection_ = std::move(*connection);
  }

  /// Closes the connection, which ends the hold.
  void close() { connection_.reset(); }

 private:
  std::string socketPath_;
  RunStart run_;
  Instant startedAt_;
  UniqueFd connection_;
  bool lost_ = false;
};

}  // namespace

std::optional<RunRequest> readRunArguments(const std::vector<std::string>& arguments) {
  RunRequest request{SessionEnding::indefinite(), {}};
  bool limited = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      request.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             arguments.end());
      if (request.command.empty()) return std::nullopt;
      return request;
    }
    const bool minutes = argument.starts_with("--minutes=");
    if (limited || (!minutes && !argument.starts_with("--hours="))) return std::nullopt;
    const std::optional<std::int64_t> count =
        integerText(std::string_view(argument).substr(argument.find('=') + 1));
    if (!count || *count <= 0) return std::nullopt;
    request.ending = SessionEnding::after(
        static_cast<Seconds>(minutes ? totalSeconds(0, *count) : totalSeconds(*count, 0)));
    limited = true;
  }
  return std::nullopt;
}

std::string refusedRunArguments(const std::vector<std::string>& arguments) {
  bool limited = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::string shown = escapeLogText(argument);
    if (argument == "--")
      return i + 1 == arguments.size() ? tr("no command after --") : std::string();
    const std::size_t equals = argument.find('=');
    const std::string_view name = std::string_view(argument).substr(0, equals);
    if (name != "--minutes" && name != "--hours") {
      if (!argument.starts_with("-"))
        return fill(tr("%1$s comes before --, as in run -- %1$s"), {shown});
      return fill(tr("unknown option %s for run"), {escapeLogText(std::string(name))});
    }
    if (equals == std::string::npos)
      return fill(tr("%1$s takes its value after \"=\", as in %1$s=30"), {shown});
    const std::optional<std::int64_t> count =
        integerText(std::string_view(argument).substr(equals + 1));
    if (!count || *count <= 0)
      return fill(name == "--minutes" ? tr("%s is not a whole number of minutes above 0")
                                      : tr("%s is not a whole number of hours above 0"),
                  {shown});
    if (limited) return fill(tr("%s is a second time; give --minutes or --hours once"), {shown});
    limited = true;
  }
  return tr("no -- before the command");
}

CommandOutcome runWhileAwake(const RunRequest& request, const std::string& socketPath) {
  HoldConnection hold(socketPath, RunStart{request.ending, request.command, ::getpid()});
  if (std::optional<CommandOutcome> failed = hold.take()) return *failed;

  // Blocked before the command starts, so that none of its ending or of a signal is missed.
  const sigset_t waited = waitedSignals();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &waited, &before);
  int status = 0;
  const Result<pid_t> child = [&] {
    // Blocked first, so that no signal meets its default action here; put back before the mask
    // is, so that one still pending then meets the caller's.
    const DefaultDispositions defaults;
    Result<pid_t> started = startCommand(request.command);
    if (started) status = waitForCommand(*started, waited, [&] { hold.keep(); });
    return started;
  }();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  // Closing the connection ends the hold.
  hold.close();
  if (!child)
    return {
        127,
        {},
        failureLine(fill(tr("tarnwick: cannot run %s"), {escapeLogText(request.command.front())}),
                    std::strerror(child.error().code.value())) +
            "\n"};
  if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), {}, {}};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 1, {}, {}};
}

}  // namespace tarnwick
