// What the tray asks of the system besides the companion: the user manager to start the
// companion's unit, and the login manager to suspend. Both are calls on D-Bus that answer later.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tarnwick {

class SessionActions : public QObject {
  Q_OBJECT

 public:
  /// Speaks to the user manager on `session` and to the login manager on `system`.
  SessionActions(QDBusConnection session, QDBusConnection system, QObject* parent = nullptr);
  /// On the process's session and system buses.
  explicit SessionActions(QObject* parent = nullptr);

  /// Asks the user manager to start `unit` (org.freedesktop.systemd1 StartUnit, mode "replace").
  void startUnit(const QString& unit);
  /// Asks the login manager to suspend, letting it ask the person for permission.
  void suspend();

 signals:
  /// A call failed: one sentence on what and why.
  void failed(const QString& why);

 private:
  void call(QDBusConnection& bus, const class QDBusMessage& message, const QString& what);

  QDBusConnection session_;
  QDBusConnection system_;
};

}  // namespace tarnwick
