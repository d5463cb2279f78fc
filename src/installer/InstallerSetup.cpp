// The installer's fixed paths and the ones it takes from the running process.
#include "installer/InstallerSetup.hpp"

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>

namespace tarnwick {

InstallerSetup InstallerSetup::forThisProcess() {
  const char* temporary = std::getenv("TMPDIR");
  return {
      .daemonBinary = "/usr/local/libexec/TarnwickLid",
      .daemonPlist = "/Library/LaunchDaemons/orvu.tarnwick.lid.plist",
      .executable = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
      .temporaryDirectory = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp",
      .elevationProgram = "/usr/bin/pkexec",
  };
}

}  // namespace tarnwick
