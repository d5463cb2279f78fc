// The messages of the socket errors that have no system error number.
#include "platform/ipc/IpcError.hpp"

#include <string>

namespace tarnwick {

namespace {

class IpcCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "ipc"; }
  std::string message(int value) const override {
    // The switch has no default, so compilers can warn when an enumerator lacks a message; a
    // number outside the enumeration reaches the return below it.
    switch (static_cast<IpcError>(value)) {
      case IpcError::foreignDirectory:
        return "the runtime directory belongs to another user";
      case IpcError::exposedDirectory:
        return "the runtime directory is open to other users";
      case IpcError::notListeningSocket:
        return "the socket handed over is not a listening Unix stream socket";
      case IpcError::messageTooLarge:
        return "the message is too large";
    }
    return "unknown error";
  }
};

}  // namespace

// Error categories compare by address, so every code must refer to this one object. It is built on
// the first call, which C++ makes safe across threads.
const std::error_category& ipcCategory() {
  static const IpcCategory category;
  return category;
}

}  // namespace tarnwick
