// xfconf's properties and plain calls over an sd-bus connection to the session bus.
#include "platform/session/SettingsBus.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace tarnwick {
namespace {

// Runs blocking method calls on one private sd-bus connection and turns each outcome into a
// Result. Callers start with connect(), which hands over an object owning the connection until its
// destructor closes it. Each operation copies its string views, makes its call through the shared
// connection and either decodes the reply or passes sd-bus's negative return code to
// callFailure(). Replies that are read sit in a Message, so every return path releases them.
constexpr const char* kXfconfName = "org.xfce.Xfconf";
constexpr const char* kXfconfPath = "/org/xfce/Xfconf";
constexpr const char* kXfconfInterface = "org.xfce.Xfconf";
// How long a service may take to answer; a hung desktop fails the call instead of the caller.
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

struct MessageRelease {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageRelease>;

// sd-bus reports errors as negative errno values while std::error_code expects the positive one,
// hence the sign change: -110 becomes 110, ETIMEDOUT on Linux.
SystemError failure(int negativeErrno, std::string context) {
  return {std::error_code(-negativeErrno, std::generic_category()), std::move(context)};
}

// `context` with the bus's error name and message when the service answered with one; frees it.
SystemError callFailure(int negativeErrno, std::string context, sd_bus_error& error) {
  // With both parts set, "GetProperty /a" becomes "GetProperty /a (some.Error: text)". A purely
  // local failure may leave the error unset, and then the context stays as it was.
  if (sd_bus_error_is_set(&error)) {
    context += std::string(" (") + error.name;
    if (error.message) context += std::string(": ") + error.message;
    context += ")";
  }
  // The name and message belong to `error`, so it is freed only after both have been copied into
  // the context.
  sd_bus_error_free(&error);
  return failure(negativeErrno, std::move(context));
}

}  // namespace

Result<std::unique_ptr<SettingsBus>> SettingsBus::connect() {
  sd_bus* opened = nullptr;
  if (const int r = sd_bus_open_user(&opened); r < 0)
    return failure(r, "connect to the session bus");
  // Set once on the connection, this bounds every call below, none of which passes a timeout of
  // its own.
  sd_bus_set_method_call_timeout(opened, kCallTimeoutMicroseconds);
  return std::unique_ptr<SettingsBus>(new SettingsBus(opened));
}

SettingsBus::~SettingsBus() {
  // Writes out messages still queued before closing, then drops the reference taken in connect().
  sd_bus_flush_close_unref(bus_);
}

Result<bool> SettingsBus::hasOwner(std::string_view name) {
  // A string_view need not end in a null byte, which the C interface requires, so a copy supplies
  // it.
  const std::string wanted(name);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                                   wanted.c_str());
  const Message owned(reply);
  if (r < 0) return callFailure(r, "NameHasOwner " + wanted, error);
  // sd-bus stores a "b" value as an int; a C++ bool here would be too small for the write.
  int has = 0;
  if (const int read = sd_bus_message_read(reply, "b", &has); read < 0)
    return failure(read, "read the answer to NameHasOwner");
  return has != 0;
}

Result<std::optional<bool>> SettingsBus::xfconfBoolean(std::string_view channel,
                                                       std::string_view property) {
  const std::string on(channel);
  const std::string name(property);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus_, kXfconfName, kXfconfPath, kXfconfInterface, "PropertyExists",
                             &error, &reply, "ss", on.c_str(), name.c_str());
  Message exists(reply);
  if (r < 0) return callFailure(r, "PropertyExists " + name, error);
  int there = 0;
  if (r = sd_bus_message_read(reply, "b", &there); r < 0)
    return failure(r, "read the answer to PropertyExists");
  // An unset property is a successful but empty result, so callers can tell it from both false and
  // a failed call.
  if (!there) return std::optional<bool>();
  // `exists` still owns the first reply; clearing the raw pointer keeps `value` from ever owning
  // the same message.
  reply = nullptr;
  r = sd_bus_call_method(bus_, kXfconfName, kXfconfPath, kXfconfInterface, "GetProperty", &error,
                         &reply, "ss", on.c_str(), name.c_str());
  const Message value(reply);
  if (r < 0) return callFailure(r, "GetProperty " + name, error);
  int set = 0;
  // Opens the variant and demands a boolean inside; a property of another type, such as a string,
  // gives an error instead of false.
  if (r = sd_bus_message_read(reply, "v", "b", &set); r < 0)
    return failure(r, "read " + name + " as a boolean");
  return std::optional<bool>(set != 0);
}

Result<void> SettingsBus::setXfconfBoolean(std::string_view channel, std::string_view property,
                                           bool value) {
  const std::string on(channel);
  const std::string name(property);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL
  // No reply is requested, yet the call still waits, so a refusal by the service is returned. The
  // variant takes two arguments: its content type "b", then the value as an int.
  if (const int r =
          sd_bus_call_method(bus_, kXfconfName, kXfconfPath, kXfconfInterface, "SetProperty",
                             &error, nullptr, "ssv", on.c_str(), name.c_str(), "b", value ? 1 : 0);
      r < 0)
    return callFailure(r, "SetProperty " + name, error);
  return {};
}

Result<void> SettingsBus::resetXfconf(std::string_view channel, std::string_view property) {
  const std::string on(channel);
  const std::string name(property);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL
  // The closing 0 is the "b" argument, xfconf's recursive flag: only this property is reset, not
  // those below it.
  if (const int r =
          sd_bus_call_method(bus_, kXfconfName, kXfconfPath, kXfconfInterface, "ResetProperty",
                             &error, nullptr, "ssb", on.c_str(), name.c_str(), 0);
      r < 0)
    return callFailure(r, "ResetProperty " + name, error);
  return {};
}

Result<void> SettingsBus::call(std::string_view destination, std::string_view path,
                               std::string_view interface, std::string_view member) {
  const std::string to(destination);
  const std::string at(path);
  const std::string on(interface);
  const std::string method(member);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL
  // Success means the service answered without an error; whatever the answer carried is discarded.
  if (const int r = sd_bus_call_method(bus_, to.c_str(), at.c_str(), on.c_str(), method.c_str(),
                                       &error, nullptr, "");
      r < 0)
    return callFailure(r, method + " of " + to, error);
  return {};
}

}  // namespace tarnwick
