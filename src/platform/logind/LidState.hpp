// Whether the lid is closed, as the login manager says on the system bus, followed without ever
// waiting on the bus: the owner's poll loop waits on the connection beside its other descriptors.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/fd/Result.hpp"

// sd-bus's connection, declared as its header does.
using sd_bus = struct sd_bus;

namespace tarnwick {

/// org.freedesktop.login1.Manager's LidClosed property, read once and then followed through its
/// PropertiesChanged signals, over a connection of its own to the system bus
/// (DBUS_SYSTEM_BUS_ADDRESS when set). Until the manager's first answer, and after an error
/// answer, the lid counts as open. Use: the owner waits on fd() for events() at most until
/// timeout(), then calls process(), which never blocks; and calls process() before each wait,
/// since the connection may hold messages already read. Not movable once open: the bus's
/// callbacks hold its address.
class LoginManagerLid {
 public:
  /// Connects, subscribes to the manager's property changes and asks for LidClosed; nothing waits
  /// for the answers. The error names the step that failed.
  static Result<std::unique_ptr<LoginManagerLid>> open();

  ~LoginManagerLid();
  LoginManagerLid(const LoginManagerLid&) = delete;
  LoginManagerLid& operator=(const LoginManagerLid&) = delete;

  /// The connection's descriptor and the poll events it waits for now.
  int fd() const;
  short events() const;
  /// Milliseconds until the connection has work due (a call that timed out), -1 for none.
  int timeout() const;

  /// Handles what the bus sent, without blocking. True when the lid's state changed. A connection
  /// that broke is closed: the lid then counts as open and broken() says so.
  bool process();

  bool closed() const { return closed_; }
  bool broken() const { return bus_ == nullptr; }

 private:
  LoginManagerLid() = default;
  // Asks for LidClosed; its answer sets the state.
  int askLidClosed();
  // Drops the connection.
  void close();

  // The state the manager told of, noting whether it changed.
  void set(bool closed);

  // The bus's callbacks (LidState.cpp).
  struct Callbacks;
  friend struct Callbacks;

  // The connection; its slots (the subscription, the questions) float, freed with it.
  sd_bus* bus_ = nullptr;
  bool closed_ = false;
  bool changed_ = false;
  // process() stopped with messages left to handle: the next wait must not block.
  bool pending_ = false;
};

}  // namespace tarnwick
