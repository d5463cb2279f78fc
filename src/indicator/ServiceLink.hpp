// The tray's link to the companion service: one connection that follows the state, opened again
// while the service is away, and a short connection of its own for each command and settings
// request. Everything runs on the event loop; nothing waits on a socket.
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "companion/client/CompanionAnswers.hpp"
#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "core/awake/URLCommand.hpp"
#include "platform/ipc/Frame.hpp"

namespace tarnwick {

class ServiceLink : public QObject {
  Q_OBJECT

 public:
  /// A link to the service listening at `socketPath`; `reconnectDelay` apart, attempts to follow
  /// the state while it is down.
  explicit ServiceLink(QString socketPath,
                       std::chrono::milliseconds reconnectDelay = std::chrono::seconds(5),
                       QObject* parent = nullptr);
  ~ServiceLink() override;

  /// Opens the following connection.
  void start();

  /// The last state the service sent, while the following connection is open.
  const std::optional<CompanionState>& state() const { return state_; }

  /// Sends `command`. A failure is reported through commandFailed; `then`, when given, runs
  /// afterwards either way.
  void send(const URLCommand& command, std::function<void()> then = {});
  /// Asks for the settings in force.
  void readSettings(std::function<void(const SettingsAnswer&)> done);
  /// Asks the service to write `settings` as the settings file.
  void writeSettings(const CompanionSettings& settings,
                     std::function<void(const SettingsAnswer&)> done);

 signals:
  /// The state changed, or the link to the service was lost (state() is then empty).
  void stateChanged();
  /// A command did not reach the service, or its answer could not be read: one sentence.
  void commandFailed(const QString& why);

 private:
  using Answer = std::function<void(const std::optional<Frame>& frame, const QString& failure)>;

  /// Sends one frame on a new connection and hands the first frame back to `done` (or why none
  /// came) on the event loop; the connection then closes.
  void ask(std::string_view selector, const std::string& payload, Answer done);
  void subscribe();
  void readPushed();
  void lost();

  QString socketPath_;
  QLocalSocket following_;
  FrameReader reader_;
  QTimer reconnect_;
  std::optional<CompanionState> state_;
};

}  // namespace tarnwick
