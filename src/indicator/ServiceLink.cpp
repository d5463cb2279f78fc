// The service link's connections.
#include "indicator/ServiceLink.hpp"

#include <memory>
#include <utility>

#include "companion/CompanionTexts.hpp"

namespace tarnwick {
namespace {

QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

/// The state in a "state" frame; nothing for any other frame or a payload that does not decode.
std::optional<CompanionState> stateOf(const Frame& frame) {
  if (frame.selector != kStateSelector) return std::nullopt;
  try {
    const Json json = parseJson(frame.payload);
    return CompanionState::fromJson(JsonValue(json));
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// Turns each outcome of a settings request into one answer. Without settings `refused` says why;
// with settings it may be set too, when the service reports a refusal along with what is in force.
// Indicator::changeSetting handles both cases.
SettingsAnswer settingsOf(const std::optional<Frame>& frame, const QString& failure) {
  SettingsAnswer answer;
  if (!frame) {
    answer.refused = failure.toStdString();
    return answer;
  }
  if (frame->selector != kSettingsSelector) {
    answer.refused = std::string(kUnexpectedAnswerText.substr(0, kUnexpectedAnswerText.size() - 1));
    return answer;
  }
  try {
    const Json json = parseJson(frame->payload);
    const JsonValue value(json);
    answer.settings = CompanionSettings::fromJson(value.member("settings"));
    if (const JsonValue problem = value.member("problem"); !problem.json().is_null())
      answer.problem = problem.text();
    // An answer may leave this member out or hold null in it; both mean that nothing was refused.
    if (value.has("refused")) {
      if (const JsonValue refused = value.member("refused"); !refused.json().is_null())
        answer.refused = refused.text();
    }
  } catch (const DecodingError& error) {
    // The settings may have been read before a later member failed to decode. Clearing them keeps
    // a half-read answer from being taken as good.
    answer.settings.reset();
    answer.refused = unreadableText("settings", describeDecodingError(error));
    answer.refused->pop_back();
  }
  return answer;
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

// A read may bring part of a frame or several frames. The reader keeps the rest for the next read,
// and of several states only the last is announced, with one signal.
void ServiceLink::readPushed() {
  const QByteArray bytes = following_.readAll();
  reader_.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  bool changed = false;
  while (std::optional<Frame> frame = reader_.next()) {
    std::optional<CompanionState> state = stateOf(*frame);
    if (!state) {
      // Not the service this program speaks with: drop the connection and try again later.
      following_.abort();
      return;
    }
    state_ = std::move(state);
    changed = true;
  }
  if (reader_.broken()) {
    // Aborting takes the socket to UnconnectedState, which runs lost: it clears state_, even one
    // set in the loop above, and starts the retry timer.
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

// Each request has a connection of its own, apart from the subscription. It ends with the first
// frame, an unreadable answer, a timeout or a socket error, and `done` gets either a frame or the
// reason. `done` can run before this method returns, as it does for a request that is too large.
void ServiceLink::ask(std::string_view selector, const std::string& payload, Answer done) {
  const std::optional<std::string> frame = encodeFrame(selector, payload);
  if (!frame) {
    done(std::nullopt, QStringLiteral("The request is too large for the service."));
    return;
  }
  auto* socket = new QLocalSocket(this);
  // As a child of the socket the timer is deleted with it.
  auto* timeout = new QTimer(socket);
  auto reader = std::make_shared<FrameReader>();
  // Called once: the socket is deleted afterwards, and its signals with it.
  auto finish = std::make_shared<Answer>(std::move(done));
  const auto end = [socket, finish](const std::optional<Frame>& answer, const QString& failure) {
    // The timer's signal is not among those socket->disconnect() drops, so it can still fire
    // before the socket is deleted. It then finds *finish empty.
    if (!*finish) return;
    // Emptied before anything else happens, so nothing that follows can deliver a second result.
    const Answer call = std::exchange(*finish, nullptr);
    // Comes before abort, so that closing the socket cannot report itself as an error.
    socket->disconnect();
    socket->abort();
    // This runs inside handlers of the socket's own signals, so the socket may only be deleted
    // once control is back in the event loop.
    socket->deleteLater();
    call(answer, failure);
  };
  timeout->setSingleShot(true);
  connect(timeout, &QTimer::timeout, socket, [end] {
    end(std::nullopt, QStringLiteral("The tarnwick service did not answer in time."));
  });
  connect(socket, &QLocalSocket::connected, socket,
          [socket, bytes = QByteArray::fromStdString(*frame)] { socket->write(bytes); });
  // The reader is shared with the handler and keeps its bytes between calls, so an answer may
  // arrive in pieces. With neither a frame nor a broken stream, it waits for more.
  connect(socket, &QLocalSocket::readyRead, socket, [socket, reader, end] {
    const QByteArray bytes = socket->readAll();
    reader->append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (std::optional<Frame> answer = reader->next())
      end(answer, {});
    else if (reader->broken())
      end(std::nullopt,
          QStringLiteral("The tarnwick service gave an answer this program cannot read."));
  });
  connect(
      socket, &QLocalSocket::errorOccurred, socket,
      [socket, end](QLocalSocket::LocalSocketError error) {
        switch (error) {
          case QLocalSocket::ServerNotFoundError:
          case QLocalSocket::ConnectionRefusedError:
            end(std::nullopt, QStringLiteral("The tarnwick service is not running; start it with: "
                                             "systemctl --user start tarnwick"));
            break;
          // Reached only if the service closes before a whole frame has come; after an answer the
          // signals are already disconnected.
          case QLocalSocket::PeerClosedError:
            end(std::nullopt,
                QStringLiteral("The tarnwick service closed the connection without an "
                               "answer."));
            break;
          default:
            end(std::nullopt,
                QStringLiteral("The tarnwick service did not answer: ") + socket->errorString());
        }
      });
  // Started before connecting, so the limit covers the connection attempt as well as the wait for
  // the answer.
  timeout->start(kRequestTimeout);
  socket->connectToServer(socketPath_);
}

// A command is answered with a state frame. A failed request or another kind of frame ends in
// commandFailed and leaves state_ alone.
void ServiceLink::send(const URLCommand& command) {
  ask(kCommandSelector, commandToJson(command),
      [this](const std::optional<Frame>& frame, const QString& failure) {
        if (!frame) {
          emit commandFailed(failure);
          return;
        }
        std::optional<CompanionState> state = stateOf(*frame);
        if (!state) {
          emit commandFailed(fromStd(std::string(kUnexpectedAnswerText)).trimmed());
          return;
        }
        // The following connection brings the state too; while it is down, the answer stands in
        // and the command, which starts a socket-activated service, is a sign to try again now.
        if (following_.state() != QLocalSocket::ConnectedState) {
          state_ = std::move(state);
          emit stateChanged();
          // Stops a waiting retry and connects at once. If that attempt fails, lost clears the
          // state just taken from the answer.
          subscribe();
        }
      });
}

// An empty payload asks for the settings; writeSettings uses the same selector with the settings
// as its payload. Both answers have one form, so settingsOf reads them both.
void ServiceLink::readSettings(std::function<void(const SettingsAnswer&)> done) {
  ask(kSettingsSelector, {},
      [done = std::move(done)](const std::optional<Frame>& frame, const QString& failure) {
        done(settingsOf(frame, failure));
      });
}

void ServiceLink::writeSettings(const CompanionSettings& settings,
                                std::function<void(const SettingsAnswer&)> done) {
  // The whole settings are sent, not a difference, so callers should start from a fresh read, as
  // Indicator::changeSetting does.
  ask(kSettingsSelector, settings.toJson().dump(),
      [done = std::move(done)](const std::optional<Frame>& frame, const QString& failure) {
        done(settingsOf(frame, failure));
      });
}

}  // namespace tarnwick
