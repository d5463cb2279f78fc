// Relay mode: the relay agent with its log in the user's folders and the sockets the service
// manager may have handed over.
#include "lid/RelayMode.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "lid/LogLine.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/log/LogText.hpp"
#include "relay/Relay.hpp"

namespace tarnwick {

int runRelay(const RelayModeSetup& setup) {
  const std::string& relayLog = setup.places.log;
  // Under systemd standard error is the journal: the lines keep going there besides the log file.
  UniqueFd journal;
  if (isJournalStream(STDERR_FILENO, std::getenv("JOURNAL_STREAM")))
    journal.reset(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  // Standard error moves only once the log is open; otherwise it stays where it was.
  if (const Result<void> redirected = redirectStandardError(relayLog); !redirected) {
    journal.reset();
    setup.log(failureLine("cannot open the relay log " + escapeLogText(relayLog),
                          redirected.error().code.message()));
  }
  WriteLog log = setup.log;
  if (journal)
    log = [&setup, fd = journal.get()](std::string_view message) {
      setup.log(message);
      logToJournal(fd, message);
    };

  // From here a termination signal wakes the loop, which ends; when they cannot be watched, one
  // still ends the process at once.
  TerminationSignals* signals = setup.signals;
  if (signals && !signals->watching()) {
    if (const Result<void> watched = signals->watch(); !watched) signals = nullptr;
  }

  const std::string& runtimeDirectory = setup.runtimeDirectory;
  Relay relay(RelaySetup{
      .copy = setup.places.copy,
      .copyFolder = setup.places.copyFolder,
      .leaseFile = setup.places.leaseFile,
      .handoverSocket = setup.places.handoverSocket,
      .uid = setup.userId,
      .xdgRuntimeDir = runtimeDirectory.empty() ? nullptr : runtimeDirectory.c_str(),
      .activated = activatedSockets(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"),
                                    std::getenv("LISTEN_FDNAMES"), ::getpid()),
      .sourceFolders = setup.sourceFolders,
      .signals = signals,
      .clock = setup.clock,
      .log = log,
  });
  relay.run();
  return 0;
}

}  // namespace tarnwick
