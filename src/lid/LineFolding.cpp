// Counting lines by text within a minute.
#include "lid/LineFolding.hpp"

namespace tarnwick {
namespace {

constexpr Seconds kMinute = 60;

}  // namespace

void LineFolder::operator()(std::string_view line) {
  const Instant now = clock_();
  // Minutes that are over: their held lines go out as one, and the kind is forgotten.
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    const Seconds gone = secondsBetween(now, it->second.since);
    if (gone >= 0 && gone < kMinute) {
      ++it;
      continue;
    }
    if (it->second.held > 0)
      write_(it->first + " … repeated " + std::to_string(it->second.held) + " times");
    it = kinds_.erase(it);
  }
  auto found = kinds_.find(line);
  if (found == kinds_.end()) found = kinds_.emplace(std::string(line), Kind{now}).first;
  Kind& kind = found->second;
  if (kind.written < kLinesOfAKindPerMinute) {
    ++kind.written;
    write_(line);
  } else {
    ++kind.held;
  }
}

}  // namespace tarnwick
