// The installer's platform profiles: how the administrator step runs and the texts that name the
// machine. The window and its states are the same for both.
#pragma once

#include <QtGlobal>
#include <string_view>

namespace tarnwick {

/// The profiles' texts are in English, marked for the catalogues in the context
/// "tarnwick::Installer"; the window translates them as it shows them.
struct InstallerProfile {
  /// How the administrator step runs.
  enum class Step {
    /// The install script and helper are staged beside a copy of the bundle, and a shell runs the
    /// script as root (launchd jobs, the helper copied into place).
    stagedScript,
    /// The package placed every file; a fixed, root-owned program switches the services on or off.
    adminProgram,
  };

  Step step;
  /// The window's explanation, two paragraphs.
  std::string_view body;
  /// The detail line while a run is under way.
  std::string_view passwordText;
  /// The detail line after a successful install.
  std::string_view installedText;
  /// The detail line of a window opened with the helper installed: where the lid setting is.
  std::string_view guidanceText;
};

inline constexpr InstallerProfile kMacosInstaller{
    .step = InstallerProfile::Step::stagedScript,
    .body = QT_TRANSLATE_NOOP(
        "tarnwick::Installer",
        "Lets Tarnwick keep this Mac awake with the lid closed.\n\n"
        "Installing puts a small background service in place, which needs an administrator "
        "password once. The permission it grants is time-limited and is withdrawn whenever "
        "Tarnwick stops renewing it, so nothing keeps a Mac awake by accident."),
    .passwordText = QT_TRANSLATE_NOOP("tarnwick::Installer", "macOS will ask for your password."),
    .installedText = QT_TRANSLATE_NOOP(
        "tarnwick::Installer",
        "In Tarnwick, switch on Keep awake with the lid closed in Settings › General. "
        "Tarnwick Lid is now in Applications, to remove it later."),
    .guidanceText = QT_TRANSLATE_NOOP(
        "tarnwick::Installer",
        "In Tarnwick, switch on Keep awake with the lid closed in Settings › General."),
};

inline constexpr InstallerProfile kLinuxInstaller{
    .step = InstallerProfile::Step::adminProgram,
    .body = QT_TRANSLATE_NOOP(
        "tarnwick::Installer",
        "Lets Tarnwick keep this computer awake with the lid closed.\n\n"
        "Installing starts a small background service, which needs an administrator "
        "password once. The permission it grants is time-limited and is withdrawn whenever "
        "Tarnwick stops renewing it, so nothing keeps a computer awake by accident."),
    .passwordText =
        QT_TRANSLATE_NOOP("tarnwick::Installer", "The system will ask for your password."),
    .installedText = QT_TRANSLATE_NOOP(
        "tarnwick::Installer",
        "In the Tarnwick indicator's menu, tick Also with the lid closed (or run tarnwick --set "
        "keepAwakeWithLidClosed=true). Open Tarnwick Lid again to remove it later."),
    .guidanceText =
        QT_TRANSLATE_NOOP("tarnwick::Installer",
                          "In the Tarnwick indicator's menu, tick Also with the lid closed (or run "
                          "tarnwick --set keepAwakeWithLidClosed=true)."),
};

}  // namespace tarnwick
