// Helpers of the relay tests beyond the socket ones: a fake clock, a log sink and two leases.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Time.hpp"
#include "platform/log/LineWriter.hpp"
#include "relay/Relay.hpp"
#include "support/SocketTestSupport.hpp"

namespace tarnwick::testing {

inline const std::string kLeaseA =
    R"({"expiresAt":"2026-12-16T20:00:00Z","heartbeatAt":"2026-12-16T12:00:00Z",)"
    R"("minimumBatteryPercent":20,"requiresPowerAdapter":false})";
inline const std::string kLeaseB =
    R"({"expiresAt":"2027-01-02T08:30:00Z","heartbeatAt":"2027-01-02T08:00:00Z",)"
    R"("minimumBatteryPercent":0,"requiresPowerAdapter":true,"extra":1})";

/// A log sink that keeps its lines; safe to feed from several threads.
class LogLines {
 public:
  WriteLog sink() {
    return [this](std::string_view line) {
      const std::lock_guard guard(mutex_);
      lines_.emplace_back(line);
    };
  }
  std::vector<std::string> lines() const {
    const std::lock_guard guard(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

/// A clock that moves only when the test says so.
class FakeClock {
 public:
  Clock clock() {
    return [this] {
      const std::lock_guard guard(mutex_);
      return now_;
    };
  }
  Instant now() const {
    const std::lock_guard guard(mutex_);
    return now_;
  }
  void advance(double seconds) {
    const std::lock_guard guard(mutex_);
    now_ = now_ + seconds;
  }

 private:
  mutable std::mutex mutex_;
  Instant now_ = instantFromUnix(1797422400);
};

/// Turns `relay`'s loop until `condition` holds, or a generous deadline passes.
inline bool turnUntil(Relay& relay, const std::function<bool()>& condition) {
  return eventually([&] {
    relay.turn(20);
    return condition();
  });
}

}  // namespace tarnwick::testing
