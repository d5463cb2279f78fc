// Why an install or removal did not succeed, as the window shows it.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tarnwick {

/// Thrown by the steps of a run; what() is the detail line's text.
class InstallerError : public std::exception {
 public:
  /// A failure with a text for the user.
  static InstallerError message(std::string text) { return InstallerError(std::move(text), false); }
  /// The user dismissed the administrator prompt.
  static InstallerError cancelled() { return InstallerError("Cancelled.", true); }

  bool isCancelled() const { return cancelled_; }
  /// The detail line's text for this error.
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

  bool operator==(const InstallerError& other) const {
    return cancelled_ == other.cancelled_ && text_ == other.text_;
  }

 private:
  InstallerError(std::string text, bool cancelled)
      : text_(std::move(text)), cancelled_(cancelled) {}

  std::string text_;
  bool cancelled_;
};

}  // namespace tarnwick
