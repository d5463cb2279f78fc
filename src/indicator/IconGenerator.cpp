// Writes the drawn icons into a hicolor icon theme folder for installation:
// <folder>/hicolor/<N>x<N>/apps/<name>.png for each size, the application's icon and each face.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <string_view>
#include <utility>

#include "indicator/IndicatorIcons.hpp"

// Returns 2 for a wrong argument count, 1 at the first folder or file that fails, and 0 once all
// are written. Files written before a failure stay in place.
int main(int argc, char** argv) {
  using tarnwick::IndicatorIcon;
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarnwick-indicator-icon-writer FOLDER\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  // The application's icon reuses the awake drawing under its own name, so each size yields five
  // files.
  const std::pair<std::string_view, IndicatorIcon> icons[] = {
      {tarnwick::kIndicatorAppIconName, IndicatorIcon::awake},
      {tarnwick::iconName(IndicatorIcon::off), IndicatorIcon::off},
      {tarnwick::iconName(IndicatorIcon::awake), IndicatorIcon::awake},
      {tarnwick::iconName(IndicatorIcon::lidClosed), IndicatorIcon::lidClosed},
      {tarnwick::iconName(IndicatorIcon::trigger), IndicatorIcon::trigger},
  };
  for (const int size : tarnwick::kIndicatorIconSizes) {
    // The first arg fills %1 and the second fills both %2 markers: root "out" and size 48 give
    // "out/hicolor/48x48/apps".
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
    // mkpath makes missing parents and also succeeds when the folder exists, so a second run over
    // the same root works.
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "tarnwick-indicator-icons: cannot make %s\n", qPrintable(folder));
      return 1;
    }
    for (const auto& [name, face] : icons) {
      const QString file = folder + '/' +
                           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                           QStringLiteral(".png");
      if (!tarnwick::drawIndicatorIcon(face, size).save(file, "PNG")) {
        std::fprintf(stderr, "tarnwick-indicator-icons: cannot write %s\n", qPrintable(file));
        return 1;
      }
    }
  }
  return 0;
}
