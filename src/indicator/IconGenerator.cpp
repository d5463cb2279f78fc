// Writes the drawn icons into a hicolor icon theme folder for installation:
// <folder>/hicolor/<N>x<N>/apps/<name>.png for each size, the application's icon and each face.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <string_view>

#include "indicator/IndicatorIcons.hpp"

// Draws each face at each listed size, saves it as a PNG and stops at the first folder or file
// that fails. The exit code is 0 when all were written, 1 on a failure and 2 on a wrong argument
// count; pictures written before a failure stay in place.
int main(int argc, char** argv) {
  using tarnwick::IndicatorIcon;
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarnwick-indicator-icon-writer FOLDER\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (const int size : tarnwick::kIndicatorIconSizes) {
    // The second arg() fills both %2 marks: size 48 gives 48x48.
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
    // mkpath() also succeeds when the folder exists, so a repeated run overwrites the pictures.
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "tarnwick-indicator-icons: cannot make %s\n", qPrintable(folder));
      return 1;
    }
    const auto write = [&](std::string_view name, IndicatorIcon face) {
      const QString file = folder + '/' +
                           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                           QStringLiteral(".png");
      if (tarnwick::drawIndicatorIcon(face, size).save(file, "PNG")) return true;
      std::fprintf(stderr, "tarnwick-indicator-icons: cannot write %s\n", qPrintable(file));
      return false;
    };
    if (!write(tarnwick::kIndicatorAppIconName, IndicatorIcon::awake)) return 1;
    for (const IndicatorIcon face : tarnwick::kIndicatorFaces)
      if (!write(tarnwick::iconName(face), face)) return 1;
  }
  return 0;
}
