// The service's loop: a message server for the commands, the main thread for the polls and signals.
#include "companion/CompanionService.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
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

  // A command wakes the loop, so that the pause after it is chosen afresh: a session it started is
  // watched from then on, not after the rest of a resting pause.
  const UniqueFd commanded(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!commanded) {
    log("cannot serve: " + escapeLogText(lastError("eventfd").message()));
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
          std::optional<std::string> state =
              answer(kStateSelector, companion.command(*command).toJson());
          const std::uint64_t one = 1;
          (void)!::write(commanded.get(), &one, sizeof one);
          return state;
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
    bool watching = false;
    {
      const std::lock_guard guard(mutex);
      watching = companion.poll();
    }
    const Seconds pause = watching ? setup.pollInterval : setup.restingInterval;
    const Wake woken = signals.wait(commanded.get(), pause);
    if (woken == Wake::terminated) break;
    std::uint64_t count = 0;
    if (woken == Wake::ready) (void)!::read(commanded.get(), &count, sizeof count);
  }
  server->reset();
  companion.stop();
  log("stopped");
  return 0;
}

}  // namespace tarnwick
