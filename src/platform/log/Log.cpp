// The log line and its single write to standard error.
#include "Log.hpp"

#include <unistd.h>

#include <cerrno>

#include "InternetDate.hpp"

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

void log(std::string_view message) {
  const std::string line = logLine(currentInstant(), message);
  // One write keeps lines of concurrent writers whole; only an interrupted call is retried.
  while (::write(STDERR_FILENO, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace tarnwick
