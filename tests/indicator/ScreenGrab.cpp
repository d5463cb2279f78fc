// Saves the X screen named by DISPLAY as a PNG, the desktop tests' picture of the real tray:
// all of it, or its top left WIDTH × HEIGHT pixels magnified SCALE times (without smoothing, so
// that each pixel shows).
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: ScreenGrab FILE.png [WIDTH HEIGHT SCALE]\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "ScreenGrab: no screen\n");
    return 1;
  }
  QImage shot = screen->grabWindow(0).toImage();
  if (argc == 5) {
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int scale = std::atoi(argv[4]);
    shot = shot.copy(0, 0, width, height).scaled(width * scale, height * scale);
  }
  if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "ScreenGrab: cannot save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
