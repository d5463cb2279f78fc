// The desktop tests' eyes and hand on the X screen named by DISPLAY:
//   ScreenGrab FILE.png [WIDTH HEIGHT SCALE [LEFT TOP]]
//                                              saves the screen as a PNG: all of it, or its
//                                              WIDTH × HEIGHT pixels from the top left corner (or
//                                              from LEFT, TOP) magnified SCALE times (without
//                                              smoothing, so that each pixel shows)
//   ScreenGrab --click X Y BUTTON              presses and releases BUTTON at X, Y through the
//                                              X server's test extension, as a person's mouse
//   ScreenGrab --keys KEY...                   types each KEY in turn there, as a person's
//                                              keyboard: a key's X name ("a", "Return", "Tab")
//                                              after any of "ctrl+", "alt+", "shift+"
// The test extension's library is opened at run time: the build needs no headers of it.
#include <dlfcn.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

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

int type(int count, char** keys) {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst) {
    std::fprintf(stderr, "ScreenGrab: %s\n", ::dlerror());
    return 1;
  }
  using Open = Display* (*)(const char*);
  using Flush = int (*)(Display*);
  using KeySym = unsigned long (*)(const char*);
  using KeyCode = unsigned char (*)(Display*, unsigned long);
  using Key = int (*)(Display*, unsigned, int, unsigned long);
  const auto open = reinterpret_cast<Open>(::dlsym(x11, "XOpenDisplay"));
  const auto sync = reinterpret_cast<Flush>(::dlsym(x11, "XFlush"));
  const auto close = reinterpret_cast<Flush>(::dlsym(x11, "XCloseDisplay"));
  const auto symbol = reinterpret_cast<KeySym>(::dlsym(x11, "XStringToKeysym"));
  const auto code = reinterpret_cast<KeyCode>(::dlsym(x11, "XKeysymToKeycode"));
  const auto press = reinterpret_cast<Key>(::dlsym(xtst, "XTestFakeKeyEvent"));
  Display* display = open && sync && close && symbol && code && press ? open(nullptr) : nullptr;
  if (!display) {
    std::fprintf(stderr, "ScreenGrab: cannot open the display\n");
    return 1;
  }
  const auto keyCode = [&](const char* name) -> unsigned {
    const unsigned long sym = symbol(name);
    return sym == 0 ? 0 : code(display, sym);
  };
  for (int i = 0; i < count; ++i) {
    const char* key = keys[i];
    unsigned held[3];
    int holding = 0;
    for (const auto& [prefix, name] : {std::pair{"ctrl+", "Control_L"}, std::pair{"alt+", "Alt_L"},
                                       std::pair{"shift+", "Shift_L"}}) {
      if (std::strncmp(key, prefix, std::strlen(prefix)) != 0) continue;
      key += std::strlen(prefix);
      held[holding++] = keyCode(name);
    }
    const unsigned pressed = keyCode(key);
    if (pressed == 0) {
      std::fprintf(stderr, "ScreenGrab: no key %s\n", keys[i]);
      close(display);
      return 1;
    }
    for (int h = 0; h < holding; ++h) press(display, held[h], 1, 0);
    press(display, pressed, 1, 30);
    press(display, pressed, 0, 30);
    for (int h = holding - 1; h >= 0; --h) press(display, held[h], 0, 0);
    sync(display);
  }
  close(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--click") == 0)
    return click(std::atoi(argv[2]), std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[4])));
  if (argc >= 3 && std::strcmp(argv[1], "--keys") == 0) return type(argc - 2, argv + 2);
  if (argc != 2 && argc != 5 && argc != 7) {
    std::fprintf(
        stderr,
        "usage: ScreenGrab FILE.png [WIDTH HEIGHT SCALE [LEFT TOP]] | --click X Y BUTTON | --keys "
        "KEY...\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "ScreenGrab: no screen\n");
    return 1;
  }
  QImage shot = screen->grabWindow(0).toImage();
  if (argc >= 5) {
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int scale = std::atoi(argv[4]);
    const int left = argc == 7 ? std::atoi(argv[5]) : 0;
    const int top = argc == 7 ? std::atoi(argv[6]) : 0;
    shot = shot.copy(left, top, width, height).scaled(width * scale, height * scale);
  }
  if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "ScreenGrab: cannot save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
