// The single write of a log line.
#include <unistd.h>

#include <cerrno>

#include "platform/log/LineWriter.hpp"

namespace tarnwick {

void writeLogLine(std::string_view line) {
  while (::write(STDERR_FILENO, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace tarnwick
