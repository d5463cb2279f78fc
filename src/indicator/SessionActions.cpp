// The calls to the user manager and the login manager.
#include "indicator/SessionActions.hpp"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tarnwick {
namespace {

// Starting a unit can take as long as the unit takes to start; suspending waits for a person who
// is asked for a password.
constexpr int kCallTimeoutMilliseconds = 120'000;

}  // namespace

SessionActions::SessionActions(QDBusConnection session, QDBusConnection system, QObject* parent)
    : QObject(parent), session_(std::move(session)), system_(std::move(system)) {}

SessionActions::SessionActions(QObject* parent)
    : SessionActions(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent) {}

// Hands the request to call(), so a failure comes back through failed(). The mode "replace" lets
// the new job take the place of a queued one that conflicts with it.
void SessionActions::startUnit(const QString& unit) {
  QDBusMessage start = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
      QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("StartUnit"));
  start << unit << QStringLiteral("replace");
  call(session_, start, tr("The tarnwick service could not be started"));
}

void SessionActions::suspend() {
  QDBusMessage suspend = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Suspend"));
  // Suspend's one argument says that the login manager may ask for authorization interactively;
  // the flag set on the message below allows the same for the call itself.
  suspend << true;
  suspend.setInteractiveAuthorizationAllowed(true);
  call(system_, suspend, tr("The computer could not be suspended"));
}

// Sends `message` without waiting for the reply: an error or a timeout arrives later as failed(),
// and a successful reply is silent.
void SessionActions::call(QDBusConnection& bus, const QDBusMessage& message, const QString& what) {
  if (!bus.isConnected()) {
    // Emitted before startUnit() or suspend() returns, unlike the failures the watcher reports.
    emit failed(tr("%1: there is no connection to the bus.").arg(what));
    return;
  }
  auto* watcher =
      new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMilliseconds), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, what](QDBusPendingCallWatcher* done) {
            // The watcher is the sender of the signal being handled, so its deletion waits for the
            // event loop.
            done->deleteLater();
            const QDBusPendingReply<> reply = *done;
            // Both texts go in by one arg() call, so a "%1" inside the error message stays as it
            // is.
            if (reply.isError()) emit failed(tr("%1: %2").arg(what, reply.error().message()));
          });
}

}  // namespace tarnwick
