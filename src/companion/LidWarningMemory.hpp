// Which failure of the lid helper the person was last warned about, kept for the whole login.
#pragma once

#include <optional>
#include <string>

#include "core/lid/LeaseRelay.hpp"

namespace tarnwick {

/// Remembers the helper status last warned about in a file of the runtime folder, which lasts as
/// long as the login: a service restarted in the same login warns no second time, while a change
/// of the helper's state warns again.
class LidWarningMemory {
 public:
  /// Reads what `path` remembers; an empty path remembers within this process only.
  explicit LidWarningMemory(std::string path);

  /// Whether `status` is a failure not warned about since the helper last worked.
  bool untold(LidHelperStatus status) const;
  /// The warning about `status` was shown.
  void told(LidHelperStatus status);
  /// The helper was seen passing the lease on: its next failure is told again.
  void forget();

 private:
  std::string path_;
  std::optional<LidHelperStatus> told_;
};

}  // namespace tarnwick
