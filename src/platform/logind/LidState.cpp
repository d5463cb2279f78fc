// The lid's state from the login manager: a Get of LidClosed and a subscription to the manager's
// PropertiesChanged, both answered through sd_bus_process from the owner's loop.
#include "platform/logind/LidState.hpp"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace tarnwick {
namespace {

constexpr const char* kManagerName = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kLidClosed = "LidClosed";
// The most messages one process() handles, so a flood never keeps the loop from its other work.
constexpr int kMessagesPerProcess = 64;

SystemError failure(int negativeErrno, std::string context) {
  return {std::error_code(-negativeErrno, std::generic_category()), std::move(context)};
}

// Reads a variant holding a boolean; nothing when it holds anything else.
std::optional<bool> readBoolean(sd_bus_message* message) {
  int value = 0;
  if (sd_bus_message_read(message, "v", "b", &value) < 0) return std::nullopt;
  return value != 0;
}

}  // namespace

struct LoginManagerLid::Callbacks {
  static int onAnswer(sd_bus_message* message, void* self, sd_bus_error* error);
  static int onChange(sd_bus_message* message, void* self, sd_bus_error* error);
};

Result<std::unique_ptr<LoginManagerLid>> LoginManagerLid::open() {
  std::unique_ptr<LoginManagerLid> lid(new LoginManagerLid());
  if (const int r = sd_bus_open_system(&lid->bus_); r < 0) {
    lid->bus_ = nullptr;
    return failure(r, "connect to the system bus");
  }
  // Subscribed before the question, so no change after the answer goes unseen.
  if (const int r =
          sd_bus_match_signal_async(lid->bus_, nullptr, kManagerName, kManagerPath, kProperties,
                                    "PropertiesChanged", Callbacks::onChange, nullptr, lid.get());
      r < 0)
    return failure(r, "subscribe to the login manager's properties");
  if (const int r = lid->askLidClosed(); r < 0) return failure(r, "ask for LidClosed");
  return lid;
}

LoginManagerLid::~LoginManagerLid() {
  close();
}

void LoginManagerLid::close() {
  // No flush: a bus that does not read would hold the caller up.
  if (bus_) sd_bus_close_unref(bus_);
  bus_ = nullptr;
  pending_ = false;
}

int LoginManagerLid::askLidClosed() {
  return sd_bus_call_method_async(bus_, nullptr, kManagerName, kManagerPath, kProperties, "Get",
                                  Callbacks::onAnswer, this, "ss", kManagerInterface, kLidClosed);
}

void LoginManagerLid::set(bool closed) {
  if (closed != closed_) changed_ = true;
  closed_ = closed;
}

int LoginManagerLid::Callbacks::onAnswer(sd_bus_message* message, void* self,
                                         sd_bus_error* /*error*/) {
  auto* lid = static_cast<LoginManagerLid*>(self);
  // An error answer (no manager, no such property) or one of another form: the lid counts as
  // open.
  lid->set(!sd_bus_message_is_method_error(message, nullptr) &&
           readBoolean(message).value_or(false));
  return 0;
}

int LoginManagerLid::Callbacks::onChange(sd_bus_message* message, void* self,
                                         sd_bus_error* /*error*/) {
  auto* lid = static_cast<LoginManagerLid*>(self);
  const char* interface = nullptr;
  if (sd_bus_message_read(message, "s", &interface) < 0 ||
      std::strcmp(interface, kManagerInterface) != 0)
    return 0;
  if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(message, "s", &name) < 0) return 0;
    if (std::strcmp(name, kLidClosed) == 0) {
      const std::optional<bool> closed = readBoolean(message);
      if (!closed) return 0;
      lid->set(*closed);
    } else if (sd_bus_message_skip(message, "v") < 0) {
      return 0;
    }
    if (sd_bus_message_exit_container(message) < 0) return 0;
  }
  if (sd_bus_message_exit_container(message) < 0) return 0;
  // A property named as changed without its value is asked for.
  if (sd_bus_message_enter_container(message, 'a', "s") < 0) return 0;
  const char* invalidated = nullptr;
  while (sd_bus_message_read(message, "s", &invalidated) > 0)
    if (std::strcmp(invalidated, kLidClosed) == 0) (void)lid->askLidClosed();
  return 0;
}

int LoginManagerLid::fd() const {
  return bus_ ? sd_bus_get_fd(bus_) : -1;
}

short LoginManagerLid::events() const {
  const int events = bus_ ? sd_bus_get_events(bus_) : 0;
  return static_cast<short>(events > 0 ? events : 0);
}

int LoginManagerLid::timeout() const {
  if (!bus_) return -1;
  if (pending_) return 0;
  std::uint64_t due = 0;
  if (sd_bus_get_timeout(bus_, &due) < 0 || due == UINT64_MAX) return -1;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t current = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000;
  if (due <= current) return 0;
  return static_cast<int>(std::min<std::uint64_t>((due - current + 999) / 1000, 1'000'000'000));
}

bool LoginManagerLid::process() {
  pending_ = false;
  for (int handled = 0; bus_; ++handled) {
    if (handled == kMessagesPerProcess) {
      pending_ = true;
      break;
    }
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0 || sd_bus_is_open(bus_) <= 0) {
      close();
      set(false);
      break;
    }
    if (r == 0) break;
  }
  return std::exchange(changed_, false);
}

}  // namespace tarnwick
