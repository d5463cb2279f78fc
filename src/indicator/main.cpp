// tarnwick-indicator: the companion's state in the desktop's status tray, and a menu to keep the
// computer awake. Leaves quietly when the session has no tray.
#include <signal.h>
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
#include <cstdio>
#include <optional>
#include <string>

#include "companion/client/CompanionSocket.hpp"
#include "indicator/Indicator.hpp"
#include "indicator/IndicatorLook.hpp"
#include "indicator/ServiceLink.hpp"
#include "platform/log/LogText.hpp"

namespace {

constexpr const char* kUsage =
    "usage: tarnwick-indicator [--tray-wait SECONDS] [--log-states]\n"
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

std::optional<int> readSeconds(const QString& text) {
  bool ok = false;
  const int seconds = text.toInt(&ok);
  if (!ok || seconds < 0 || seconds > 3600) return std::nullopt;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarnwick-indicator"));
  QApplication::setDesktopFileName(QStringLiteral("orvu.tarnwick.indicator"));
  QApplication::setQuitOnLastWindowClosed(false);

  int trayWait = 10;
  bool logStates = false;
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    std::optional<int> seconds;
    if (argument == QLatin1String("--tray-wait") && i + 1 < arguments.size())
      seconds = readSeconds(arguments[++i]);
    else if (argument.startsWith(QLatin1String("--tray-wait=")))
      seconds = readSeconds(argument.mid(12));
    if (argument == QLatin1String("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == QLatin1String("--log-states")) {
      logStates = true;
      continue;
    }
    if (!seconds) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    trayWait = *seconds;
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

  if (!waitForTray(trayWait)) {
    if (!terminated) std::fputs("tarnwick-indicator: no status tray in this session\n", stderr);
    return 0;
  }
  if (terminated) return 0;

  const tarnwick::Result<std::string> socket = tarnwick::currentUserSocket();
  if (!socket) {
    const std::string line = tarnwick::failureLine(
        "tarnwick-indicator: no place for the service's socket", socket.error().message());
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }

  tarnwick::ServiceLink link(QString::fromStdString(*socket));
  tarnwick::Indicator indicator(link);
  if (logStates)
    QObject::connect(&link, &tarnwick::ServiceLink::stateChanged, &app, [&link] {
      std::fprintf(stderr, "state: %s\n", tarnwick::lookOf(link.state()).statusLine.c_str());
      std::fflush(stderr);
    });
  indicator.show();
  link.start();
  return QApplication::exec();
}
