// One Inhibit call over a fresh system-bus connection.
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

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageRelease {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct ErrorFree {
  void operator()(sd_bus_error* error) const { sd_bus_error_free(error); }
};

SystemError failure(int negativeErrno, std::string context) {
  return {std::error_code(-negativeErrno, std::generic_category()), std::move(context)};
}

}  // namespace

// A connection per call: locks are taken rarely (when a lease starts to hold), so an idle
// connection kept between them would only cost a socket and memory and would need its own
// recovery when the bus restarts. The lock is a duplicate of the descriptor in the reply, so
// closing the connection leaves it held.
Result<UniqueFd> takeInhibitorLock(std::string_view what, std::string_view who,
                                   std::string_view why, std::string_view mode) {
  sd_bus* opened = nullptr;
  if (const int r = sd_bus_open_system(&opened); r < 0)
    return failure(r, "connect to the system bus");
  const std::unique_ptr<sd_bus, BusClose> bus(opened);
  sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutMicroseconds);

  sd_bus_error error{};  // SD_BUS_ERROR_NULL: no name, no message, nothing to free
  const std::unique_ptr<sd_bus_error, ErrorFree> errorOwner(&error);
  sd_bus_message* answered = nullptr;
  const int r = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "Inhibit", &error, &answered,
                                   "ssss", std::string(what).c_str(), std::string(who).c_str(),
                                   std::string(why).c_str(), std::string(mode).c_str());
  const std::unique_ptr<sd_bus_message, MessageRelease> reply(answered);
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
  if (const int read = sd_bus_message_read(reply.get(), "h", &lent); read < 0)
    return failure(read, "read the answer to Inhibit");
  // The reply owns `lent` and closes it with the message.
  const int lock = ::fcntl(lent, F_DUPFD_CLOEXEC, 3);
  if (lock < 0) return lastError("duplicate the inhibitor lock");
  return UniqueFd(lock);
}

}  // namespace tarnwick
