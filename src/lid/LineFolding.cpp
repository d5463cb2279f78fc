// Holding back storms of one log line and writing what was held in the order it arrived.
#include "lid/LineFolding.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// Whether `then` lies within kFoldWindow before `now`; a time ahead of `now` (the clock was set
// back) does not, so a clock change never holds a text back for long.
bool withinWindow(Instant now, Instant then) {
  const Seconds gone = secondsBetween(now, then);
  return gone >= 0 && gone < kFoldWindow;
}

}  // namespace

void LineFolder::operator()(std::string_view line) {
  const Instant now = clock_();
  const std::uint64_t order = ++arrived_;
  releaseEnded(now);
  auto found = kinds_.find(line);
  if (found == kinds_.end()) found = kinds_.emplace(std::string(line), Kind{}).first;
  Kind& kind = found->second;
  const bool storm = std::cmp_equal(kind.arrivals.size(), kFoldAfterLines) &&
                     withinWindow(now, kind.arrivals.front());
  kind.arrivals.push_back(now);
  if (std::cmp_greater(kind.arrivals.size(), kFoldAfterLines)) kind.arrivals.pop_front();
  if (storm) {
    ++kind.held;
    kind.lastHeld = order;
    return;
  }
  // Whatever was held arrived before this line, so it goes first.
  releaseThrough(order);
  write_(line);
}

void LineFolder::release() {
  releaseEnded(clock_());
}

void LineFolder::releaseEnded(Instant now) {
  std::uint64_t through = 0;
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    const Kind& kind = it->second;
    const bool quiet = !withinWindow(now, kind.arrivals.back());
    if (kind.held > 0 && quiet) through = std::max(through, kind.lastHeld);
    if (kind.held == 0 && quiet)
      it = kinds_.erase(it);
    else
      ++it;
  }
  // A fold still going whose last held line came before the one ending goes out with it, or it
  // would appear after a line that followed it.
  if (through > 0) releaseThrough(through);
}

void LineFolder::releaseThrough(std::uint64_t through) {
  std::vector<std::pair<std::uint64_t, std::pair<const std::string, Kind>*>> due;
  for (auto& entry : kinds_)
    if (entry.second.held > 0 && entry.second.lastHeld <= through)
      due.emplace_back(entry.second.lastHeld, &entry);
  std::sort(due.begin(), due.end());
  for (const auto& [order, entry] : due) {
    Kind& kind = entry->second;
    write_(kind.held == 1 ? entry->first
                          : entry->first + " … repeated " + std::to_string(kind.held) + " times");
    kind.held = 0;
  }
}

}  // namespace tarnwick
