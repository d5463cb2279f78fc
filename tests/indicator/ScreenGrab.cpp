// The desktop tests' eyes and hand on the X screen named by DISPLAY:
//   ScreenGrab FILE.png [WIDTH HEIGHT SCALE]   saves the screen as a PNG: all of it, or its top
//                                              left WIDTH × HEIGHT pixels magnified SCALE times
//                                              (without smoothing, so that each pixel shows)
//   ScreenGrab --click X Y BUTTON              presses and releases BUTTON at X, Y through the
//                                              X server's test extension, as a person's mouse
// The test extension's library is opened at run time: the build needs no headers of it.
#include <dlfcn.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Display;

int click(int x, int y, unsigned button) {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst) {
    std::fprintf(stderr, "ScreenGrab: %s\n", ::dlerror());
    return 1;
  }
  using Open = Display* (*)(const char*);
  using Motion = int (*)(Display*, int, int, int, unsigned long);
  using Button = int (*)(Display*, unsigned, int, unsigned long);
  using Flush = int (*)(Display*);
  const auto open = reinterpret_cast<Open>(::dlsym(x11, "XOpenDisplay"));
  const auto sync = reinterpret_cast<Flush>(::dlsym(x11, "XFlush"));
  const auto close = reinterpret_cast<Flush>(::dlsym(x11, "XCloseDisplay"));
  const auto move = reinterpret_cast<Motion>(::dlsym(xtst, "XTestFakeMotionEvent"));
  const auto press = reinterpret_cast<Button>(::dlsym(xtst, "XTestFakeButtonEvent"));
  Display* display = open && sync && close && move && press ? open(nullptr) : nullptr;
  if (!display) {
    std::fprintf(stderr, "ScreenGrab: cannot open the display\n");
    return 1;
  }
  move(display, -1, x, y, 0);
  press(display, button, 1, 50);
  press(display, button, 0, 50);
  sync(display);
  close(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--click") == 0)
    return click(std::atoi(argv[2]), std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[4])));
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: ScreenGrab FILE.png [WIDTH HEIGHT SCALE] | --click X Y BUTTON\n");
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
