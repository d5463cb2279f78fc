// The login manager's inhibitor locks that stand for a policy's power assertions, and the locks
// the companion holds.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/awake/AwakePolicy.hpp"
#include "platform/fd/Result.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// The inhibitor kinds ("what") that carry `policy`'s assertions: "idle" for keeping the system or
/// the display from idling, "sleep" for keeping the system from sleeping at all, which (like the
/// assertion) counts only on AC power. Keeping the disk from idling has no inhibitor.
std::set<std::string> inhibitorKinds(const AwakePolicy& policy, bool onACPower);

/// Takes a block-mode lock of kind `what`, giving `why` as the reason.
using TakeInhibitor =
    std::function<Result<UniqueFd>(const std::string& what, const std::string& why)>;

/// The locks held, one descriptor per kind.
class HeldInhibitors {
 public:
  /// Releases the kinds not in `wanted` and takes those missing. The error of the first lock that
  /// could not be taken (the others are still tried); the next call tries it again.
  Result<void> holdExactly(const std::set<std::string>& wanted, const std::string& why,
                           const TakeInhibitor& take);
  /// The kinds held, in name order.
  std::set<std::string> kinds() const;
  void releaseAll() { held_.clear(); }

 private:
  std::map<std::string, UniqueFd> held_;
};

}  // namespace tarnwick
