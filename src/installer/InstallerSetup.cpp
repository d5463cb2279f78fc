// The installer's fixed paths and the ones it takes from the running process.
#include "installer/InstallerSetup.hpp"

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>
#include <string>

#include "config/Names.hpp"

namespace tarnwick {

InstallerSetup InstallerSetup::forThisProcess() {
  const char* temporary = std::getenv("TMPDIR");
  // The package's places: the helper, the link that "systemctl enable" makes for its daemon, and
  // the administrator program that pkexec runs under its own polkit action.
  InstallerSetup setup{
      .daemonBinary = TARNWICK_HELPER,
      .daemonJob = TARNWICK_DAEMON_ENABLED_LINK,
      .executable = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
      .temporaryDirectory = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp",
      .elevationProgram = "/usr/bin/pkexec",
      .profile = kLinuxInstaller,
      .adminProgram = TARNWICK_ADMIN,
  };
#ifdef __APPLE__
  // The places the install script copies the helper and its launchd job to; no administrator
  // program, the staged script does the work.
  setup.daemonBinary = "/usr/local/libexec/TarnwickLid";
  setup.daemonJob = "/Library/LaunchDaemons/" + std::string(kDaemonLabel) + ".plist";
  setup.profile = kMacosInstaller;
  setup.adminProgram.clear();
#endif
  return setup;
}

}  // namespace tarnwick
