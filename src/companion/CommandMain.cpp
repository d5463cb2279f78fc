// The `tarnwick` program's two ways: the command, and handing "--serve" to the service program.
#include "companion/CommandMain.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "companion/RunCommand.hpp"
#include "companion/SettingsPlace.hpp"
#include "companion/client/CompanionSocket.hpp"
#include "companion/client/CompanionTexts.hpp"
#include "companion/client/Translation.hpp"
#include "platform/ipc/Request.hpp"

namespace tarnwick {

namespace {

/// `tarnwick run …`: the arguments after "run".
CommandOutcome runMain(const std::vector<std::string>& arguments) {
  // Refused arguments end here with status 2 and the usage, before the socket is looked up, so
  // nothing has been started or asked by then.
  const std::optional<RunRequest> request = readRunArguments(arguments);
  if (!request)
    return {2, {}, "tarnwick: " + refusedRunArguments(arguments) + "\n" + std::string(usageText())};
  const Result<std::string> socket = currentUserSocket();
  if (!socket) return unreachable(socket.error());
  return runWhileAwake(*request, *socket);
}

}  // namespace

AskService askCurrentUserService() {
  return [](std::string_view selector, std::string_view payload) -> Result<Frame> {
    // Looked up at each call rather than when the function is made: a failure becomes the answer
    // to that one message, and a command that sends nothing never meets it.
    const Result<std::string> socket = currentUserSocket();
    if (!socket) return socket.error();
    return request(*socket, selector, payload, kCompanionRequestTimeout);
  };
}

int commandMain(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // "run" counts only as the first argument; anywhere else it goes to runCommandLine() with the
  // rest.
  const CommandOutcome outcome =
      !arguments.empty() && arguments.front() == "run"
          ? runMain(std::vector<std::string>(arguments.begin() + 1, arguments.end()))
          : runCommandLine(arguments, askCurrentUserService(), currentInstant(),
                           /*calendar=*/nullptr, currentUserSettingsPath());
  std::fwrite(outcome.standardOutput.data(), 1, outcome.standardOutput.size(), stdout);
  // Flushed before standard error is written, so the two keep this order when both go to one
  // terminal or file.
  std::fflush(stdout);
  std::fwrite(outcome.standardError.data(), 1, outcome.standardError.size(), stderr);
  return outcome.status;
}

int serveThrough(const char* name, const char* installed, char** argv) {
  std::string program = installed;
  std::vector<char> self(4096);
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length > 0) {
    // readlink() does not terminate what it writes, so the string is built from the returned
    // length.
    std::string beside(self.data(), static_cast<std::size_t>(length));
    // Keeps the path up to and including its last slash: "/build/bin/tarnwick" has it at index 10,
    // so 11 characters stay and `name` follows "/build/bin/".
    beside = beside.substr(0, beside.rfind('/') + 1) + name;
    if (::access(beside.c_str(), X_OK) == 0) program = beside;
  }
  // Points into `program`, which must stay alive and unchanged until execv() has copied it; the
  // other arguments pass on as they came.
  argv[0] = program.data();
  ::execv(program.c_str(), argv);
  // Reached only when execv() failed. The message is taken first, before the calls below can
  // change errno.
  const std::string why = std::strerror(errno);
  std::fputs(
      (fill(tr("tarnwick: cannot start the service %1$s: %2$s"), {program, why}) + "\n").c_str(),
      stderr);
  return 1;
}

}  // namespace tarnwick
