// Inhibit calls over a system-bus connection kept between them.
#include "platform/logind/InhibitorLock.hpp"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick {
namespace {

// How long the manager may take to answer; a hung manager fails the call instead of the caller.
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

struct MessageRelease {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct ErrorFree {
  void operator()(sd_bus_error* error) const { sd_bus_error_free(error); }
};

SystemError failure(int negativeErrno, std::string context) {
  return {std::error_code(-negativeErrno, std::generic_category()), std::move(context)};
}

// The call on an open connection. The lock is a duplicate of the descriptor in the reply, so
// closing the connection leaves it held.
Result<UniqueFd> callInhibit(sd_bus* bus, std::string_view what, std::string_view who,
                             std::string_view why, std::string_view mode) {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL: no name, no message, nothing to free
  const std::unique_ptr<sd_bus_error, ErrorFree> errorOwner(&error);
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "Inhibit", &error, &reply,
                                   "ssss", std::string(what).c_str(), std::string(who).c_str(),
                                   std::string(why).c_str(), std::string(mode).c_str());
  const std::unique_ptr<sd_bus_message, MessageRelease> owned(reply);
  if (r < 0) {
    std::string context = "Inhibit";
    if (sd_bus_error_is_set(&error)) {
      context += std::string(" (") + error.name;
      if (error.message) context += std::string(": ") + error.message;
      context += ")";
    }
    return failure(r, std::move(context));
  }

  int lent = -1;
  if (const int read = sd_bus_message_read(owned.get(), "h", &lent); read < 0)
    return failure(read, "read the answer to Inhibit");
  // The reply owns `lent` and closes it with the message.
  const int lock = ::fcntl(lent, F_DUPFD_CLOEXEC, 3);
  if (lock < 0) return lastError("duplicate the inhibitor lock");
  return UniqueFd(lock);
}

}  // namespace

void LoginManagerBus::Close::operator()(sd_bus* bus) const {
  sd_bus_flush_close_unref(bus);
}

Result<UniqueFd> LoginManagerBus::inhibit(std::string_view what, std::string_view who,
                                          std::string_view why, std::string_view mode) {
  // A kept connection may have ended since its last call (the bus restarted) before sd-bus read
  // its end: a call that finds it so is made once more over a new connection.
  for (;;) {
    if (bus_ && sd_bus_is_open(bus_.get()) <= 0) bus_.reset();
    const bool fresh = !bus_;
    if (fresh) {
      sd_bus* opened = nullptr;
      if (const int r = sd_bus_open_system(&opened); r < 0)
        return failure(r, "connect to the system bus");
      bus_.reset(opened);
      sd_bus_set_method_call_timeout(bus_.get(), kCallTimeoutMicroseconds);
    }
    Result<UniqueFd> lock = callInhibit(bus_.get(), what, who, why, mode);
    // A refusal or a timeout leaves the connection open and kept; one that ended is let go.
    if (lock || sd_bus_is_open(bus_.get()) > 0) return lock;
    bus_.reset();
    if (fresh) return lock;
  }
}

Result<UniqueFd> takeInhibitorLock(std::string_view what, std::string_view who,
                                   std::string_view why, std::string_view mode) {
  return LoginManagerBus().inhibit(what, who, why, mode);
}

}  // namespace tarnwick
