// Errors of the service sockets that have no system error number of their own.
#pragma once

#include <system_error>

namespace tarnwick {

enum class IpcError {
  foreignDirectory = 1,  // the runtime directory belongs to another user
  exposedDirectory,      // the runtime directory's group or others have access to it
  notListeningSocket,    // a handed-over descriptor is not a listening Unix stream socket
  messageTooLarge,       // a message does not fit in one frame
};

const std::error_category& ipcCategory();

inline std::error_code make_error_code(IpcError error) {
  return {static_cast<int>(error), ipcCategory()};
}

}  // namespace tarnwick

template <>
struct std::is_error_code_enum<tarnwick::IpcError> : std::true_type {};
