// The log line's form; the platform writes it.
#include "lid/LogLine.hpp"

#include "core/lid/InternetDate.hpp"
#include "platform/log/LineWriter.hpp"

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
  writeLogLine(logLine(currentInstant(), message));
}

}  // namespace tarnwick
