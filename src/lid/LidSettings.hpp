// The helper program's fixed values: the places it reads, how it switches the sleep override, and
// its pause.
#pragma once

#include <string>

#include "core/lid/Time.hpp"

namespace tarnwick {

/// Where the daemon and status mode look for leases.
struct LeasePaths {
  /// The lease file placed by hand or by an administrator; nothing in the system writes it.
  std::string leaseFile = "/Library/Application Support/Tarnwick/lease.json";
  /// Where the relay agents put each user's copy of the lease.
  std::string relayDirectory = "/Library/Application Support/Tarnwick/relay";
};

/// What switches the sleep override: the power-management tool (the settings' `tool`), or an
/// inhibitor lock of the login manager held by the daemon.
struct OverrideBackend {
  enum class Kind { tool, logind } kind = Kind::tool;
};

/// The values one run of the program is set up from. The shipped program keeps the defaults (with
/// the current user's directories filled in); the test-only program changes what its command line
/// names.
struct LidSettings {
  LeasePaths leases;
  /// The folder whose absence the daemon reports at start.
  std::string usersDirectory = "/Users";
  /// The power-management tool that switches the sleep override.
  std::string tool = "/usr/bin/pmset";
  /// How the sleep override is switched.
  OverrideBackend overrideBackend;
  /// The kernel's list of power supplies.
  std::string powerSupplyDirectory = "/sys/class/power_supply";
  /// The current user's home directory (relay mode).
  std::string homeDirectory = {};
  /// The current user's private runtime directory, empty when the session has none (relay mode).
  std::string runtimeDirectory = {};
  /// The daemon's pause after each poll's work.
  Seconds pollInterval = 5;
};

}  // namespace tarnwick
