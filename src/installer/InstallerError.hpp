// Why an install or removal did not succeed, as the window shows it.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tarnwick {

class InstallerError {
 public:
  /// A failure with a text for the user.
  static InstallerError message(std::string text) { return InstallerError(std::move(text)); }
  /// The user dismissed the administrator prompt.
  static InstallerError cancelled() { return InstallerError(std::nullopt); }

  bool isCancelled() const { return !message_; }
  /// The detail line's text for this error.
  std::string text() const { return message_.value_or("Cancelled."); }

  bool operator==(const InstallerError&) const = default;

 private:
  explicit InstallerError(std::optional<std::string> message) : message_(std::move(message)) {}

  std::optional<std::string> message_;
};

}  // namespace tarnwick
