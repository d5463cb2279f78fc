// The helper program's values: the places it reads and writes, whose files it believes, how it
// switches the sleep override, its texts and its pause. A platform profile gives them
// (places/LidProfile.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/Time.hpp"
#include "places/RelayFiles.hpp"

namespace tarnwick {

/// The user ids whose files may hold a lease besides root's: `first` to `last`, both included.
struct OwnerRange {
  std::uint32_t first;
  std::uint32_t last;

  bool contains(std::uint32_t id) const { return id >= first && id <= last; }
  bool operator==(const OwnerRange&) const = default;
};

/// How the users' relay agents hand their copies of the lease to the daemon.
enum class CopyLayout {
  /// One directory shared by every user, each copy named "<uid>.json".
  sharedDirectory,
  /// Handed over: each user's relay agent sends its lease over the daemon's own socket
  /// (`handoverSocket`), the owner named by the peer's credentials, and keeps its copy at
  /// "tarnwick/lease.json" in the user's runtime folder.
  handedOver,
};

/// Where a user's relayed copy lies inside that user's runtime folder (the handedOver layout).
inline constexpr std::string_view kRuntimeCopyFolder = "tarnwick";
inline constexpr std::string_view kRuntimeCopyName = "lease.json";

/// Which of several leases the daemon decides on.
enum class LeaseChoice {
  /// The one that ends latest, whatever its state.
  latestEnd,
  /// Leases that end more than their longest duration ahead or bear a heartbeat from more than a
  /// minute ahead are none; of the rest, the latest-ending one of those that hold now, else the
  /// latest-ending one (lid/LeaseChoice.hpp).
  latestHolding,
};

/// Where the daemon and status mode look for leases, whose files they believe and which lease
/// they decide on. A profile (places/LidProfile.hpp) gives every value; nothing here has a
/// default.
struct LeasePaths {
  /// The lease file placed by hand or by an administrator; nothing in the system writes it.
  std::string leaseFile;
  /// Where the relay agents put each user's copy of the lease (sharedDirectory layout).
  std::string relayDirectory;
  CopyLayout copies;
  /// The folder holding one runtime folder per user, named by its uid: where the relay agent keeps
  /// its copy when the session names no runtime folder (handedOver layout).
  std::string runtimeRoot;
  /// The daemon's socket, on which the relay agents hand their leases over (handedOver layout).
  std::string handoverSocket;
  /// Besides root, the owners whose files may hold a lease.
  OwnerRange trustedOwners;
  /// How the lease decided on is chosen.
  LeaseChoice choice;
};

/// What switches the sleep override: the power-management tool (the settings' `tool`), or an
/// inhibitor lock of the login manager held by the daemon.
struct OverrideBackend {
  enum class Kind { tool, logind } kind = Kind::tool;
};

/// A file of the user's own: below the folder an environment variable names (when it holds an
/// absolute path), else below `fallback` in the home directory. An absolute `name` is the file
/// itself, wherever the variable and home are.
struct UserFile {
  /// The environment variable naming the base folder; empty for the home directory alone.
  std::string variable;
  /// The base folder relative to the home directory, when the variable names none.
  std::string fallback;
  /// The file relative to the base folder, or an absolute path.
  std::string name;
};

/// Where the relay agent finds the companion app's lease file when the app sends nothing.
struct ContainerLease {
  LeaseSource::Kind kind;
  UserFile place;
};

/// The words the helper's texts use for the machine and its users folder, and its usage text.
struct LidTexts {
  /// "the Mac", "this computer": "keeping the Mac awake with the lid closed".
  std::string machine;
  /// The users folder named by "cannot even list /Users".
  std::string usersFolder;
  /// Printed, with a line feed, when no known switch is given: each switch and what runs it.
  std::string usage;
  /// Whether the command line is checked whole: -h and --help print the usage, --version the
  /// version (both with status 0), and any other argument than a switch is named and refused with
  /// status 2. Otherwise arguments that are no switch are ignored.
  bool strictArguments = false;
};

/// One platform's values (places/LidProfile.hpp holds each platform's).
struct LidProfile {
  /// "macos" or "linux", as the test-only program's --profile= names it.
  std::string_view name;
  LeasePaths leases;
  LidTexts texts;
  /// The folder whose absence the daemon reports at start.
  std::string usersDirectory;
  /// The power-management tool that switches the sleep override.
  std::string tool;
  /// The relay agent's log.
  UserFile relayLog;
  /// The companion app's lease file.
  ContainerLease containerLease;
  /// How the sleep override is switched.
  OverrideBackend overrideBackend;
};

/// The values one run of the program is set up from: the profile's, with the current user's
/// directories filled in (places/LidProfile.hpp). The test-only program changes what its command
/// line names.
struct LidSettings {
  /// The platform's values, the profile's own unless the test-only program changed them.
  LidProfile profile;
  /// The kernel's list of power supplies.
  std::string powerSupplyDirectory;
  /// The kernel's list of thermal zones (the daemon's heat guard).
  std::string thermalZoneDirectory;
  /// The current user's home directory (relay mode).
  std::string homeDirectory;
  /// The current user's private runtime directory, empty when the session has none (relay mode).
  std::string runtimeDirectory;
  /// The daemon's pause after each poll's work.
  Seconds pollInterval;
};

}  // namespace tarnwick
