// TarnwickLidInstaller: installs and removes the Tarnwick Lid helper from one small window.
#include <QApplication>
#include <QIcon>
#include <csignal>

#include "installer/Installer.hpp"
#include "installer/InstallerSetup.hpp"
#include "language/QtCatalogues.hpp"

int main(int argc, char** argv) {
  // A closed standard output or error, or a peer gone from a socket, must not end the program
  // through SIGPIPE: the write just fails.
  ::signal(SIGPIPE, SIG_IGN);
  QApplication app(argc, argv);
  tarnwick::installTranslations(app);
  QApplication::setApplicationName(QStringLiteral("Tarnwick Lid"));
  QGuiApplication::setDesktopFileName(QStringLiteral("orvu.tarnwick.lid"));
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/orvu.tarnwick.lid/AppIcon.png")));

  tarnwick::Installer installer(tarnwick::InstallerSetup::forThisProcess());
  installer.buildWindow();
  installer.refresh();
  return QApplication::exec();
}
