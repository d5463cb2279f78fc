// The platform profiles' values and how they become one user's places.
#include <gtest/gtest.h>

#include <map>

#include "lid/CurrentDecision.hpp"
#include "lid/HelperModes.hpp"
#include "lid/LeaseIntake.hpp"
#include "places/LidProfile.hpp"

namespace tarnwick {
namespace {

// Profiles are compared by address, so a lookup has to return the one shared object and not an
// equal copy. Names match exactly, case included, and an unknown or empty name gives a null
// pointer that callers have to check.
TEST(LidProfile, ThisLinuxBuildShipsTheLinuxProfile) {
  EXPECT_EQ(&targetProfile(), &kLinuxProfile);
  EXPECT_EQ(profileNamed("linux"), &kLinuxProfile);
  EXPECT_EQ(profileNamed("macos"), &kMacosProfile);
  EXPECT_EQ(profileNamed("Linux"), nullptr);
  EXPECT_EQ(profileNamed(""), nullptr);
}

TEST(LidProfile, TrustedOwnersOfEachProfile) {
  struct Case {
    std::uint32_t owner;
    bool onTheMac;
    bool onLinux;
  };
  // The rows sit on the edges of each range. Root passes in both; beyond it the Mac accepts from
  // 500 up to 4294967294, while Linux accepts 1000 to 60000, so 999 and 60001 part the two.
  for (const Case& c : {
           Case{0, true, true},
           Case{1, false, false},
           Case{499, false, false},
           Case{500, true, false},
           Case{998, true, false},  // a system account on Linux
           Case{999, true, false},
           Case{1000, true, true},
           Case{60000, true, true},
           Case{60001, true, false},
           Case{65534, true, false},  // nobody
           Case{4294967294u, true, false},
       }) {
    // Mode 0600 passes the mode rule, which leaves the owner to decide these two expectations.
    EXPECT_EQ(isTrustedOwnership(c.owner, 0600, kMacosProfile.leases.trustedOwners), c.onTheMac)
        << c.owner;
    EXPECT_EQ(isTrustedOwnership(c.owner, 0600, kLinuxProfile.leases.trustedOwners), c.onLinux)
        << c.owner;
    // The mode rule holds in both.
    EXPECT_FALSE(isTrustedOwnership(c.owner, 0620, kLinuxProfile.leases.trustedOwners)) << c.owner;
  }
}

TEST(LidProfile, LinuxPlacesAndTexts) {
  // The literal paths are repeated here on purpose: a changed profile value must fail this test,
  // because the daemon, the relay agent and the installed system have to agree on them.
  const LidSettings settings = settingsFor(kLinuxProfile);
  EXPECT_EQ(settings.profile.leases.leaseFile, "/etc/tarnwick/lease.json");
  EXPECT_EQ(settings.profile.leases.copies, CopyLayout::handedOver);
  EXPECT_EQ(settings.profile.leases.handoverSocket, "/run/tarnwick/lid.socket");
  EXPECT_EQ(settings.profile.leases.runtimeRoot, "/run/user");
  EXPECT_EQ(settings.profile.leases.choice, LeaseChoice::latestHolding);
  EXPECT_EQ(settings.profile.usersDirectory, "/home");
  EXPECT_EQ(settings.powerSupplyDirectory, "/sys/class/power_supply");
  EXPECT_EQ(settings.pollInterval, 5);
  // The sentence comes from the profile's texts, so one decision reads differently per platform; a
  // refusal adds its reason after a colon.
  EXPECT_EQ(statusLine(LidDecision::keepAwake(), settings.profile.texts),
            "keeping this computer awake with the lid closed");
  EXPECT_EQ(
      statusLine(LidDecision::allowSleep(LidRevertReason::batteryTooLow), settings.profile.texts),
      "letting this computer sleep: batteryTooLow");
  EXPECT_EQ(settings.profile.texts.usersFolder, "/home");

  // Settings can be built for a profile other than the build's own, which is how the macOS values
  // are checked on Linux.
  const LidSettings mac = settingsFor(kMacosProfile);
  EXPECT_EQ(mac.profile.leases.leaseFile, "/Library/Application Support/Tarnwick/lease.json");
  EXPECT_EQ(mac.profile.leases.relayDirectory, "/Library/Application Support/Tarnwick/relay");
  EXPECT_EQ(mac.profile.leases.copies, CopyLayout::sharedDirectory);
  EXPECT_EQ(mac.profile.leases.choice, LeaseChoice::latestEnd);
  EXPECT_EQ(mac.profile.usersDirectory, "/Users");
  EXPECT_EQ(mac.profile.tool, "/usr/bin/pmset");
  EXPECT_EQ(mac.profile.texts.usersFolder, "/Users");
  EXPECT_EQ(statusLine(LidDecision::keepAwake(), mac.profile.texts),
            "keeping the Mac awake with the lid closed");
}

// The relay agent's places for user 1000 with home /home/ann, by profile, session and environment.
TEST(LidProfile, RelayAgentPlaces) {
  struct Case {
    const char* what;
    // A pointer, so that the loop can also ask which profile a row uses when it works out the
    // expected socket.
    const LidProfile* profile;
    std::string runtimeDirectory;
    // A variable missing from the map counts as unset, which differs from one present with an
    // empty value; the rows cover both.
    std::map<std::string, std::string> environment;
    RelayPlaces expected;
  };
  const LeaseSource::Kind file = LeaseSource::Kind::file;
  // The Mac row sets a runtime directory and XDG_STATE_HOME to show that neither has an effect
  // there. On Linux an XDG value counts only if it is an absolute path; "" and "data" give way to
  // the default below the home. A trailing slash, as in /data/ann/ or /run/user/1000/, does not
  // double up in the result. With no runtime directory the copy's path is built from the profile's
  // /run/user and the user id, giving /run/user/1000.
  const Case cases[] = {
      {"the Mac: the shared directory and the home's Library",
       &kMacosProfile,
       "/run/user/1000",
       {{"XDG_STATE_HOME", "/elsewhere"}},
       {"/Library/Application Support/Tarnwick/relay/1000.json",
        CopyFolder::shared,
        {LeaseSource::Kind::groupContainers, "/home/ann/Library/Group Containers"},
        "/home/ann/Library/Logs/TarnwickLid-relay.log",
        ""}},
      {"Linux without XDG variables: the defaults in the home",
       &kLinuxProfile,
       "/run/user/1000",
       {},
       {"/run/user/1000/tarnwick/lease.json",
        CopyFolder::privateToUser,
        {file, "/home/ann/.local/share/tarnwick/lease.json"},
        "/home/ann/.local/state/tarnwick/relay.log",
        ""}},
      {"Linux with XDG variables",
       &kLinuxProfile,
       "/tmp/session",
       {{"XDG_STATE_HOME", "/var/state/ann"}, {"XDG_DATA_HOME", "/data/ann/"}},
       {"/tmp/session/tarnwick/lease.json",
        CopyFolder::privateToUser,
        {file, "/data/ann/tarnwick/lease.json"},
        "/var/state/ann/tarnwick/relay.log",
        ""}},
      {"Linux with empty and relative XDG variables: ignored",
       &kLinuxProfile,
       "/run/user/1000/",
       {{"XDG_STATE_HOME", ""}, {"XDG_DATA_HOME", "data"}},
       {"/run/user/1000/tarnwick/lease.json",
        CopyFolder::privateToUser,
        {file, "/home/ann/.local/share/tarnwick/lease.json"},
        "/home/ann/.local/state/tarnwick/relay.log",
        ""}},
      {"Linux without a runtime directory: where the daemon looks",
       &kLinuxProfile,
       "",
       {},
       {"/run/user/1000/tarnwick/lease.json",
        CopyFolder::privateToUser,
        {file, "/home/ann/.local/share/tarnwick/lease.json"},
        "/home/ann/.local/state/tarnwick/relay.log",
        ""}},
  };
  for (const Case& c : cases) {
    LidSettings settings = settingsFor(*c.profile);
    // Home and runtime directory are set by hand so that the results do not depend on the account
    // that runs the test.
    settings.homeDirectory = "/home/ann";
    settings.runtimeDirectory = c.runtimeDirectory;
    // Stands in for getenv and keeps its contract: null for an unset variable, otherwise a C
    // string. The pointer stays valid because the map belongs to the row, which outlives the call.
    const RelayPlaces places = relayPlaces(settings, 1000, [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(places.copy, c.expected.copy) << c.what;
    EXPECT_EQ(places.copyFolder, c.expected.copyFolder) << c.what;
    EXPECT_EQ(places.leaseFile.kind, c.expected.leaseFile.kind) << c.what;
    EXPECT_EQ(places.leaseFile.path, c.expected.leaseFile.path) << c.what;
    EXPECT_EQ(places.log, c.expected.log) << c.what;
    // The socket follows the profile and not the session: the four Linux rows expect it whatever
    // their environment, and the Mac row expects an empty string.
    EXPECT_EQ(places.handoverSocket, c.profile == &kLinuxProfile ? "/run/tarnwick/lid.socket" : "")
        << c.what;
  }

  // Handed over: the copy stays where the runtime-folders layout keeps it, and the lease goes to
  // the daemon's socket besides.
  LidSettings settings = settingsFor(kLinuxProfile);
  settings.homeDirectory = "/home/ann";
  settings.runtimeDirectory = "/run/user/1000";
  // The Linux profile already has this layout, as LinuxPlacesAndTexts checks. Naming it here ties
  // the expectations below to the layout, whatever the profile's default becomes.
  settings.profile.leases.copies = CopyLayout::handedOver;
  const RelayPlaces places =
      relayPlaces(settings, 1000, [](const char*) -> const char* { return nullptr; });
  EXPECT_EQ(places.copy, "/run/user/1000/tarnwick/lease.json");
  EXPECT_EQ(places.copyFolder, CopyFolder::privateToUser);
  EXPECT_EQ(places.handoverSocket, "/run/tarnwick/lid.socket");
}

// The path is normally made of a base folder and the name, where the base is the variable's value
// or else the fallback below the home. These calls cover the ends of that rule: a name that needs
// no base, and homes that contribute nothing.
TEST(LidProfile, AnAbsoluteNameIsTheFileWhateverTheBase) {
  const Environment none = [](const char*) -> const char* { return nullptr; };
  EXPECT_EQ(userFilePath({.variable = "XDG_STATE_HOME", .fallback = ".local/state", .name = "/x/y"},
                         "/home/ann", none),
            "/x/y");
  // No variable is named here, so the fallback applies directly. A home of "/" must not produce a
  // double slash.
  EXPECT_EQ(userFilePath({.variable = {}, .fallback = "Library/Logs", .name = "a.log"}, "/", none),
            "/Library/Logs/a.log");
  // An empty home gives the same absolute path as "/", not one relative to the working directory.
  EXPECT_EQ(userFilePath({.variable = {}, .fallback = "Library/Logs", .name = "a.log"}, "", none),
            "/Library/Logs/a.log");
}

}  // namespace
}  // namespace tarnwick
