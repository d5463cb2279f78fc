// tarnwick-indicator: the companion's state in the desktop's status tray, and a menu to keep the
// computer awake. Leaves quietly when the session has no tray or already shows one indicator.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "companion/client/CompanionSocket.hpp"
#include "companion/client/Translation.hpp"
#include "config/Names.hpp"
#include "indicator/Indicator.hpp"
#include "indicator/IndicatorLook.hpp"
#include "indicator/ServiceLink.hpp"
#include "indicator/SessionActions.hpp"
#include "language/QtCatalogues.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/log/LogText.hpp"

namespace {

constexpr const char* kUsage =
    "usage: tarnwick-indicator [--tray-wait SECONDS] [--log-states]\n"
    "       tarnwick-indicator --help | --version\n"
    "  --tray-wait SECONDS   how long to wait for the desktop's status tray (default 10)\n"
    "  --log-states          write \"state: \" and the status line on standard error for each\n"
    "                        state the service sends\n";

// Written by the signal handler, read by the event loop.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t terminated = 0;

void onTerminate(int) {
  terminated = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Whether a status notifier host is registered with the session's watcher. Asked before Qt is,
// since Qt decides once whether to use it.
bool statusNotifierHostReady() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get.setAutoStartService(false);
  get << QStringLiteral("org.kde.StatusNotifierWatcher")
      << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 500);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// Waits up to `seconds` for a tray: one with a status notifier host at once, otherwise whatever
// Qt finds when the time is up (an embedding tray on X11).
bool waitForTray(int seconds) {
  const QDeadlineTimer deadline{std::chrono::seconds(seconds)};
  while (!terminated && !statusNotifierHostReady() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(250);
  }
  return QSystemTrayIcon::isSystemTrayAvailable();
}

std::optional<int> readSeconds(std::string_view text) {
  bool ok = false;
  const int seconds =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toInt(&ok);
  if (!ok || seconds < 0 || seconds > 3600) return std::nullopt;
  return seconds;
}

struct Options {
  int trayWait = 10;
  bool logStates = false;
};

// The options, or the exit status after --help, --version or a wrong argument. Read before Qt
// starts, so that these work without a display.
std::variant<Options, int> readOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::optional<int> seconds;
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::fputs("tarnwick-indicator " TARNWICK_VERSION "\n", stdout);
      return 0;
    }
    if (argument == "--log-states") {
      options.logStates = true;
      continue;
    }
    if (argument == "--tray-wait" && i + 1 < argc)
      seconds = readSeconds(argv[++i]);
    else if (argument.starts_with("--tray-wait="))
      seconds = readSeconds(argument.substr(12));
    if (!seconds) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    options.trayWait = *seconds;
  }
  return options;
}

// Qt's messages while it opens the display. It ends the process with a page of advice when no
// platform can start; the program says why on one line instead.
std::vector<std::string> startupMessages;

void startupHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    startupMessages.push_back(message.toStdString());
    return;
  }
  std::string why = "the display cannot be opened";
  for (const std::string& line : startupMessages)
    if (line.starts_with("could not connect to display")) why = line;
  const std::string line =
      tarnwick::failureLine("tarnwick-indicator: no display to show the tray on", why);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

bool hasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Holds the session's indicator lock, in the runtime folder beside the service's socket, for as
// long as the process lives; nothing when another process holds it.
std::optional<tarnwick::UniqueFd> lockSession(const std::string& socket, std::string& failure) {
  const std::string path = socket.substr(0, socket.rfind('/') + 1) + "tarnwick-indicator.lock";
  tarnwick::UniqueFd lock(
      ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
  if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK)
      failure =
          tarnwick::failureLine("tarnwick-indicator: cannot lock " + path, std::strerror(errno));
    return std::nullopt;
  }
  return lock;
}

}  // namespace

int main(int argc, char** argv) {
  const std::variant<Options, int> read = readOptions(argc, argv);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const Options options = std::get<Options>(read);
  if (!hasDisplay()) {
    std::fputs(
        "tarnwick-indicator: no display to show the tray on: neither DISPLAY nor "
        "WAYLAND_DISPLAY is set\n",
        stderr);
    return 1;
  }

  qInstallMessageHandler(startupHandler);
  QApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  for (const std::string& message : startupMessages) std::fprintf(stderr, "%s\n", message.c_str());
  // The tray names the item by the application's name (its Id and Title).
  QApplication::setApplicationName(QString::fromUtf8(
      tarnwick::kIndicatorTitle.data(), static_cast<qsizetype>(tarnwick::kIndicatorTitle.size())));
  QApplication::setDesktopFileName(QStringLiteral("orvu.tarnwick.indicator"));
  QApplication::setQuitOnLastWindowClosed(false);
  tarnwick::installTranslations(app);
  // The service's state is told in the sentences the command prints, in the same language.
  tarnwick::translateTexts();

  const tarnwick::Result<std::string> socket = tarnwick::currentUserSocket();
  if (!socket) {
    const std::string line = tarnwick::failureLine(
        "tarnwick-indicator: no place for the service's socket", socket.error().message());
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  // One indicator per session: a second one, started by hand or by a second autostart, leaves.
  std::string lockFailure;
  const std::optional<tarnwick::UniqueFd> lock = lockSession(*socket, lockFailure);
  if (!lock) {
    if (!lockFailure.empty()) {
      std::fprintf(stderr, "%s\n", lockFailure.c_str());
      return 1;
    }
    std::fputs("tarnwick-indicator: an indicator already runs in this session\n", stderr);
    return 0;
  }

  // SIGTERM and SIGINT end the program as Quit does, the wait for a tray included.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return 1;
  QSocketNotifier terminate(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&terminate, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  struct sigaction action {};
  action.sa_handler = onTerminate;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);

  if (!waitForTray(options.trayWait)) {
    if (!terminated) std::fputs("tarnwick-indicator: no status tray in this session\n", stderr);
    return 0;
  }
  if (terminated) return 0;

  tarnwick::ServiceLink link(QString::fromStdString(*socket));
  tarnwick::SessionActions actions;
  tarnwick::Indicator indicator(
      link, actions,
      QString::fromUtf8(tarnwick::kCompanionUnit.data(),
                        static_cast<qsizetype>(tarnwick::kCompanionUnit.size())));
  if (options.logStates)
    QObject::connect(&link, &tarnwick::ServiceLink::stateChanged, &app, [&link] {
      std::fprintf(stderr, "state: %s\n", tarnwick::lookOf(link.state()).statusLine.c_str());
      std::fflush(stderr);
    });
  indicator.show();
  link.start();
  return QApplication::exec();
}
