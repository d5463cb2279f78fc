// ListInhibitors and Session.Lock over a system-bus connection opened for the call.
#include "platform/logind/LoginSessions.hpp"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace tarnwick {
namespace {

constexpr const char* kManagerName = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
// How long the manager may take to answer; a hung manager fails the call instead of the caller.
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

struct BusRelease {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageRelease {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusRelease>;
using Message = std::unique_ptr<sd_bus_message, MessageRelease>;

SystemError failure(int negativeErrno, std::string context) {
  return {std::error_code(-negativeErrno, std::generic_category()), std::move(context)};
}

// `context` with the bus's error name and message when the manager answered with one; frees it.
SystemError callFailure(int negativeErrno, std::string context, sd_bus_error& error) {
  if (sd_bus_error_is_set(&error)) {
    context += std::string(" (") + error.name;
    if (error.message) context += std::string(": ") + error.message;
    context += ")";
  }
  sd_bus_error_free(&error);
  return failure(negativeErrno, std::move(context));
}

Result<Bus> openSystemBus() {
  sd_bus* opened = nullptr;
  if (const int r = sd_bus_open_system(&opened); r < 0)
    return failure(r, "connect to the system bus");
  sd_bus_set_method_call_timeout(opened, kCallTimeoutMicroseconds);
  return Bus(opened);
}

}  // namespace

Result<std::vector<InhibitorEntry>> listInhibitors() {
  Result<Bus> bus = openSystemBus();
  if (!bus) return bus.error();
  sd_bus_error error{};  // SD_BUS_ERROR_NULL
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus->get(), kManagerName, kManagerPath, kManagerInterface,
                                   "ListInhibitors", &error, &reply, "");
  const Message owned(reply);
  if (r < 0) return callFailure(r, "ListInhibitors", error);
  if (const int entered = sd_bus_message_enter_container(reply, 'a', "(ssssuu)"); entered < 0)
    return failure(entered, "read the answer to ListInhibitors");
  std::vector<InhibitorEntry> entries;
  for (;;) {
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
    const int read = sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid);
    if (read < 0) return failure(read, "read the answer to ListInhibitors");
    if (read == 0) break;
    entries.push_back(
        {what ? what : "", who ? who : "", why ? why : "", mode ? mode : "", uid, pid});
  }
  return entries;
}

Result<void> lockOwnSession() {
  Result<Bus> bus = openSystemBus();
  if (!bus) return bus.error();
  sd_bus_error error{};  // SD_BUS_ERROR_NULL
  sd_bus_message* reply = nullptr;
  // "self" is the caller's own user, found from its credentials: a user service has no session of
  // its own, but its user's Display is the graphical session the person sits at.
  int r = sd_bus_get_property(bus->get(), kManagerName, "/org/freedesktop/login1/user/self",
                              "org.freedesktop.login1.User", "Display", &error, &reply, "(so)");
  const Message display(reply);
  if (r < 0) return callFailure(r, "the user's Display", error);
  const char* id = nullptr;
  const char* path = nullptr;
  if (r = sd_bus_message_read(reply, "(so)", &id, &path); r < 0)
    return failure(r, "read the user's Display");
  if (!id || *id == '\0' || !path || std::string(path) == "/")
    return failure(-ENOENT, "lock the session: the user has no graphical session");
  r = sd_bus_call_method(bus->get(), kManagerName, path, "org.freedesktop.login1.Session", "Lock",
                         &error, nullptr, "");
  if (r < 0) return callFailure(r, std::string("Lock of session ") + id, error);
  return {};
}

}  // namespace tarnwick
