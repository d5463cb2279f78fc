// The single write of a log line, and the journal's stream.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/log/LineWriter.hpp"

namespace tarnwick {
namespace {

// The unsigned decimal number that is the whole of `text`.
template <class Number>
bool parseWhole(std::string_view text, Number& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars stops at the first character that is no digit and still reports success, so only
  // `stop == end` turns away "12x".
  return !text.empty() && error == std::errc{} && stop == end;
}

}  // namespace

bool isJournalStream(int fd, const char* journalStream) {
  if (journalStream == nullptr) return false;
  const std::string_view value(journalStream);
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  // For "8:1234" the parts are "8" and "1234". A second colon stays in the inode part and fails
  // the parse.
  if (!parseWhole(value.substr(0, colon), device) || !parseWhole(value.substr(colon + 1), inode))
    return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  return status.st_dev == device && status.st_ino == inode;
}

std::string journalLine(LogPriority priority, std::string_view message) {
  std::string line;
  // Four bytes beyond the message: '<', one digit, '>' and the line feed.
  line.reserve(message.size() + 4);
  line += '<';
  // A single character can hold the priority only while it is below 10; the largest in LogPriority
  // is 6.
  line += static_cast<char>('0' + static_cast<int>(priority));
  line += '>';
  line += message;
  line += '\n';
  return line;
}

void writeLogLine(int fd, std::string_view line) {
  // errno is looked at only after a negative result, since a successful write leaves it stale.
  while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

void writeLogLine(std::string_view line) {
  writeLogLine(STDERR_FILENO, line);
}

}  // namespace tarnwick
