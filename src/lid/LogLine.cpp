// The log line's form; the platform writes it.
#include "lid/LogLine.hpp"

#include <unistd.h>

#include <cstdlib>

#include "core/base/InternetDate.hpp"

namespace tarnwick {

std::string logLine(Instant now, std::string_view message) {
  std::string line;
  line.reserve(message.size() + 24);
  line += '[';
  line += formatInternetDate(now);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

LogPriority logPriority(std::string_view message) {
  if (message.ends_with("not starting")) return LogPriority::error;
  // Only the start is looked at for warnings: the rest of a message may hold a path of any text.
  // "lease at …" is the relay agent's lease file that exists but cannot be read.
  if (message.starts_with("cannot ") || message.starts_with("could not ") ||
      message.starts_with("lease at "))
    return LogPriority::warning;
  return LogPriority::info;
}

void log(std::string_view message) {
  // Looked at for each line: the relay agent moves standard error onto its log file.
  if (isJournalStream(STDERR_FILENO, std::getenv("JOURNAL_STREAM")))
    logToJournal(STDERR_FILENO, message);
  else
    writeLogLine(logLine(currentInstant(), message));
}

void logToJournal(int fd, std::string_view message) {
  writeLogLine(fd, journalLine(logPriority(message), message));
}

}  // namespace tarnwick
