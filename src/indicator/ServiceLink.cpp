// The service link's connections.
#include "indicator/ServiceLink.hpp"

#include <QScopeGuard>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "companion/client/CompanionSocket.hpp"
#include "companion/client/CompanionTexts.hpp"
#include "platform/fd/Result.hpp"
#include "platform/ipc/IpcError.hpp"

namespace tarnwick {
namespace {

/// One of the companion's sentences as the tray shows it: without its closing line feed.
QString sentence(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  return QString::fromStdString(text);
}

/// Why a request got no answer from the service, in the words the command uses.
QString unreachable(const SystemError& error) {
  return sentence(unreachableText(error));
}

/// A local socket's failure as the failed system call the command would have seen.
SystemError socketError(QLocalSocket::LocalSocketError error, const QString& path) {
  const std::string connect = "connect " + path.toStdString();
  switch (error) {
    case QLocalSocket::ServerNotFoundError:
      return {std::make_error_code(std::errc::no_such_file_or_directory), connect};
    case QLocalSocket::ConnectionRefusedError:
      return {std::make_error_code(std::errc::connection_refused), connect};
    case QLocalSocket::PeerClosedError:
      return {std::make_error_code(std::errc::connection_reset), "answer"};
    case QLocalSocket::SocketAccessError:
      return {std::make_error_code(std::errc::permission_denied), connect};
    case QLocalSocket::SocketResourceError:
      return {std::make_error_code(std::errc::too_many_files_open), connect};
    case QLocalSocket::SocketTimeoutError:
      return {std::make_error_code(std::errc::timed_out), "answer"};
    default:
      return {std::make_error_code(std::errc::io_error), "answer"};
  }
}

}  // namespace

// Only wires the signals; no connection is tried until start, so a caller can connect to
// stateChanged first.
ServiceLink::ServiceLink(QString socketPath, std::chrono::milliseconds reconnectDelay,
                         QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
  reconnect_.setSingleShot(true);
  reconnect_.setInterval(reconnectDelay);
  connect(&reconnect_, &QTimer::timeout, this, &ServiceLink::subscribe);
  // The request goes out on each new connection, so the subscription is renewed after a loss
  // without further steps.
  connect(&following_, &QLocalSocket::connected, this, [this] {
    following_.write(QByteArray::fromStdString(*encodeFrame(kSubscribeSelector, {})));
  });
  connect(&following_, &QLocalSocket::readyRead, this, &ServiceLink::readPushed);
  // Both a failed attempt and the end of an open connection leave the socket unconnected.
  connect(&following_, &QLocalSocket::stateChanged, this,
          [this](QLocalSocket::LocalSocketState state) {
            if (state == QLocalSocket::UnconnectedState) lost();
          });
}

ServiceLink::~ServiceLink() {
  // Closing the connection says it is lost; nothing is to follow that any more.
  following_.disconnect(this);
  following_.abort();
}

void ServiceLink::start() {
  subscribe();
}

void ServiceLink::subscribe() {
  // Callers are start, the retry timer and send. An attempt under way or an open connection is
  // left alone, so they need not check.
  if (following_.state() != QLocalSocket::UnconnectedState) return;
  reconnect_.stop();
  // Bytes of an unfinished frame from the last connection would otherwise be joined to the first
  // ones of this connection.
  reader_ = FrameReader();
  following_.connectToServer(socketPath_);
}

void ServiceLink::readPushed() {
  const QByteArray bytes = following_.readAll();
  reader_.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  bool changed = false;
  while (std::optional<Frame> frame = reader_.next()) {
    std::optional<CompanionState> state = stateAnswer(*frame);
    if (!state) {
      // Not the service this program speaks with: drop the connection and try again later.
      following_.abort();
      return;
    }
    state_ = std::move(state);
    changed = true;
  }
  if (reader_.broken()) {
    following_.abort();
    return;
  }
  if (changed) emit stateChanged();
}

void ServiceLink::lost() {
  // An active timer means this loss has been dealt with; starting it again would push the retry
  // back.
  if (reconnect_.isActive()) return;
  reconnect_.start();
  // Listeners hear of a loss once. Further failed attempts find no state and stay silent.
  if (state_) {
    state_.reset();
    emit stateChanged();
  }
}

void ServiceLink::ask(std::string_view selector, const std::string& payload, Answer done) {
  const std::optional<std::string> frame = encodeFrame(selector, payload);
  if (!frame) {
    done(std::nullopt, unreachable({IpcError::messageTooLarge, std::string(selector)}));
    return;
  }
  auto* socket = new QLocalSocket(this);
  auto* timeout = new QTimer(socket);
  auto reader = std::make_shared<FrameReader>();
  // Called once: the socket is deleted afterwards, and its signals with it.
  auto finish = std::make_shared<Answer>(std::move(done));
  const auto end = [socket, finish](const std::optional<Frame>& answer, const QString& failure) {
    if (!*finish) return;
    const Answer call = std::exchange(*finish, nullptr);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    call(answer, failure);
  };
  timeout->setSingleShot(true);
  connect(timeout, &QTimer::timeout, socket, [end] {
    end(std::nullopt, unreachable({std::make_error_code(std::errc::timed_out), "answer"}));
  });
  connect(socket, &QLocalSocket::connected, socket,
          [socket, bytes = QByteArray::fromStdString(*frame)] { socket->write(bytes); });
  connect(socket, &QLocalSocket::readyRead, socket, [socket, reader, end] {
    const QByteArray bytes = socket->readAll();
    reader->append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (std::optional<Frame> answer = reader->next())
      end(answer, {});
    else if (reader->broken())
      end(std::nullopt, sentence(std::string(kUnexpectedAnswerText)));
  });
  connect(socket, &QLocalSocket::errorOccurred, socket,
          [end, path = socketPath_](QLocalSocket::LocalSocketError error) {
            end(std::nullopt, unreachable(socketError(error, path)));
          });
  timeout->start(kCompanionRequestTimeout);
  socket->connectToServer(socketPath_);
}

void ServiceLink::send(const URLCommand& command, std::function<void()> then) {
  ask(kCommandSelector, commandToJson(command),
      [this, then = std::move(then)](const std::optional<Frame>& frame, const QString& failure) {
        const auto finished = qScopeGuard([&then] {
          if (then) then();
        });
        if (!frame) {
          emit commandFailed(failure);
          return;
        }
        std::optional<CompanionState> state = stateAnswer(*frame);
        if (!state) {
          emit commandFailed(sentence(std::string(kUnexpectedAnswerText)));
          return;
        }
        // The following connection brings the state too; while it is down, the answer stands in
        // and the command, which starts a socket-activated service, is a sign to try again now.
        if (following_.state() != QLocalSocket::ConnectedState) {
          state_ = std::move(state);
          emit stateChanged();
          subscribe();
        }
      });
}

void ServiceLink::readSettings(std::function<void(const SettingsAnswer&)> done) {
  ask(kSettingsSelector, {},
      [done = std::move(done)](const std::optional<Frame>& frame, const QString& failure) {
        done(frame ? settingsAnswer(*frame) : unansweredSettings(failure.toStdString()));
      });
}

void ServiceLink::writeSettings(const CompanionSettings& settings,
                                std::function<void(const SettingsAnswer&)> done) {
  ask(kSettingsSelector, settings.toJson().dump(),
      [done = std::move(done)](const std::optional<Frame>& frame, const QString& failure) {
        done(frame ? settingsAnswer(*frame) : unansweredSettings(failure.toStdString()));
      });
}

}  // namespace tarnwick
