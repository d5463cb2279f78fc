// The platform profiles: every value the helper takes from its platform, one set per platform. The
// deciding code is the same for all of them; only these values differ.
#pragma once

#include <limits>
#include <string>
#include <string_view>

#include "config/Names.hpp"
#include "places/LidSettings.hpp"

namespace tarnwick {

/// The Mac: the fixed places under /Library, one shared relay directory, owners from 500 up.
inline const LidProfile kMacosProfile{
    .name = "macos",
    .leases =
        {
            .leaseFile = "/Library/Application Support/Tarnwick/lease.json",
            .relayDirectory = "/Library/Application Support/Tarnwick/relay",
            .copies = CopyLayout::sharedDirectory,
            .runtimeRoot = {},
            .handoverSocket = {},
            .trustedOwners = {500, std::numeric_limits<std::uint32_t>::max()},
            .choice = LeaseChoice::latestEnd,
        },
    .texts = {.machine = "the Mac",
              .usersFolder = "/Users",
              .usage = "Tarnwick Lid, the privileged part of closed-lid support.\n\n"
                       "  --daemon   run the poll loop as root (launchd calls this)\n"
                       "  --relay    copy the lease out of the group container (LaunchAgent)\n"
                       "  --status   print what it would do right now\n"
                       "  --revert   clear the override and exit",
              .strictArguments = false},
    .usersDirectory = "/Users",
    .tool = "/usr/bin/pmset",
    .relayLog = {.variable = {}, .fallback = "Library/Logs", .name = "TarnwickLid-relay.log"},
    .containerLease = {.kind = LeaseSource::Kind::groupContainers,
                       .place = {.variable = {},
                                 .fallback = "Library/Group Containers",
                                 .name = {}}},
    .overrideBackend = {.kind = OverrideBackend::Kind::tool},
};

/// Linux: the fixed lease under /etc, each user's lease handed over the daemon's socket, the users
/// of Debian's UID_MIN to UID_MAX, the lease that holds chosen, the user's files in the XDG base
/// folders.
inline const LidProfile kLinuxProfile{
    .name = "linux",
    .leases =
        {
            .leaseFile = "/etc/tarnwick/lease.json",
            .relayDirectory = {},
            .copies = CopyLayout::handedOver,
            .runtimeRoot = "/run/user",
            .handoverSocket = std::string(kHandoverSocket),
            .trustedOwners = {kTrustedUidFirst, kTrustedUidLast},
            // Several people and root's fixed file give leases here: none of them may switch the
            // others' off by writing a later end, nor keep the machine awake with a date far ahead.
            .choice = LeaseChoice::latestHolding,
        },
    .texts = {.machine = "this computer",
              .usersFolder = "/home",
              .usage = "Tarnwick Lid, the privileged part of closed-lid support.\n\n"
                       "  --daemon   run the poll loop as root (the system service runs this)\n"
                       "  --relay    hand this person's lease to the daemon (the user service)\n"
                       "  --status   print what it would do right now\n"
                       "  --revert   clear the override and exit\n"
                       "  --help     print this text\n"
                       "  --version  print the version",
              .strictArguments = true},
    .usersDirectory = "/home",
    // None: the login manager's lock switches the override.
    .tool = {},
    .relayLog = {.variable = "XDG_STATE_HOME",
                 .fallback = ".local/state",
                 .name = "tarnwick/relay.log"},
    .containerLease = {.kind = LeaseSource::Kind::file,
                       .place = {.variable = "XDG_DATA_HOME",
                                 .fallback = ".local/share",
                                 .name = "tarnwick/lease.json"}},
    .overrideBackend = {.kind = OverrideBackend::Kind::logind},
};

/// The profile of the platform the program is built for.
const LidProfile& targetProfile();

/// The profile `name` names ("macos", "linux"); null for any other name.
const LidProfile* profileNamed(std::string_view name);

/// The settings of `profile`, with the power supplies and poll interval every platform shares and
/// the user's directories left empty.
LidSettings settingsFor(const LidProfile& profile);

}  // namespace tarnwick
