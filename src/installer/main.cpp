// TarnwickLidInstaller: installs and removes the Tarnwick Lid helper from one small window.
#include <QApplication>
#include <QIcon>

#include "installer/Installer.hpp"
#include "installer/InstallerSetup.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarnwick Lid"));
  QGuiApplication::setDesktopFileName(QStringLiteral("orvu.tarnwick.lid"));
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/orvu.tarnwick.lid/AppIcon.png")));

  tarnwick::Installer installer(tarnwick::InstallerSetup::forThisProcess());
  installer.buildWindow();
  installer.refresh();
  return QApplication::exec();
}
