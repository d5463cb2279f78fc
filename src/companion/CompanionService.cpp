// The service's loop: a message server for the commands, the main thread for the polls and signals.
#include "companion/CompanionService.hpp"

#include <unistd.h>

#include <mutex>

#include "companion/Companion.hpp"
#include "companion/CompanionWire.hpp"
#include "platform/ipc/MessageServer.hpp"
#include "platform/log/LogText.hpp"
#include "platform/process/TerminationSignals.hpp"

namespace tarnwick {
namespace {

std::optional<std::string> answer(std::string_view selector, const Json& json) {
  return encodeFrame(selector, json.dump());
}

}  // namespace

int runService(ServiceSetup setup) {
  const WriteCompanionLog log = setup.companion.log;
  // Watched before any thread starts, so that every thread has the signals blocked.
  TerminationSignals signals;
  if (const Result<void> watched = signals.watch(); !watched)
    log("termination signals not watched: " + escapeLogText(watched.error().message()));

  const std::string name(kCompanionServiceName);
  Listeners listeners =
      openListeners(std::span<const std::string>(&name, 1), setup.activated,
                    setup.xdgRuntimeDir ? setup.xdgRuntimeDir->c_str() : nullptr, ::getuid());
  if (!listeners.failed.empty()) {
    log("cannot listen as " + name + ": " +
        escapeLogText(listeners.failed.front().error.message()));
    return 1;
  }

  std::mutex mutex;
  Companion companion(std::move(setup.companion));
  const uid_t self = ::getuid();
  Result<std::unique_ptr<MessageServer>> server = MessageServer::answering(
      std::move(listeners.open), [self](uid_t peer) { return peer == self; },
      [&](const Frame& frame) -> std::optional<std::string> {
        if (frame.selector == kCommandSelector) {
          const std::optional<URLCommand> command = commandFromJson(frame.payload);
          if (!command) return std::nullopt;
          const std::lock_guard guard(mutex);
          return answer(kStateSelector, companion.command(*command).toJson());
        }
        if (frame.selector == kSettingsSelector && frame.payload.empty()) {
          const std::lock_guard guard(mutex);
          const SettingsInForce settings = companion.settings();
          return answer(kSettingsSelector,
                        Json{{"path", settings.path},
                             {"settings", settings.settings.toJson()},
                             {"problem", settings.problem ? Json(*settings.problem) : Json()}});
        }
        return std::nullopt;
      });
  if (!server) {
    log("cannot serve: " + escapeLogText(server.error().message()));
    return 1;
  }
  log("serving as " + name);

  for (;;) {
    {
      const std::lock_guard guard(mutex);
      companion.step();
    }
    if (signals.wait(-1, setup.pollInterval) == Wake::terminated) break;
  }
  server->reset();
  companion.stop();
  log("stopped");
  return 0;
}

}  // namespace tarnwick
