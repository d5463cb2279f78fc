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
  InstallerSetup setup{
      .daemonBinary = "/usr/local/libexec/TarnwickLid",
      .daemonJob = "/Library/LaunchDaemons/" + std::string(kDaemonLabel) + ".plist",
      .executable = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
      .temporaryDirectory = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp",
      .elevationProgram = "/usr/bin/pkexec",
  };
#ifndef __APPLE__
  // The package's places: the helper, the link that "systemctl enable" makes for its daemon, and
  // the administrator program that pkexec runs under its own polkit action.
  setup.daemonBinary = TARNWICK_HELPER;
  setup.daemonJob = TARNWICK_DAEMON_ENABLED_LINK;
  setup.profile = kLinuxInstaller;
  setup.adminProgram = TARNWICK_ADMIN;
#endif
  return setup;
}

}  // namespace tarnwick
