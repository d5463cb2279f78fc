// How the platform layer reports a failed system call: a value, or the error number with the name
// of the step that failed.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace tarnwick {

/// A failed step: the error (an errno value, or a code of a platform category) and what was being
/// done ("signalfd", "open /run/user/1000").
struct SystemError {
  std::error_code code;
  std::string context;

  /// "context: description", or the description alone without context.
  std::string message() const {
    return context.empty() ? code.message() : context + ": " + code.message();
  }
};

/// The error of the system call that just failed, from errno.
inline SystemError lastError(std::string context = {}) {
  return {std::error_code(errno, std::generic_category()), std::move(context)};
}

/// A value of type T, or the error that kept it from being made: a SystemError, or for a step that
/// reports in its own terms (an elevated run's error number and message) the type `E`.
template <class T, class E = SystemError>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(E error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

/// Success without a value, or the error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const { return error_; }

 private:
  E error_;
  bool failed_ = false;
};

}  // namespace tarnwick
