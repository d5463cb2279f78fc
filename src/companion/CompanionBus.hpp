// The service's own interface on the session bus: the state `tarnwick --status --json` shows as
// properties, the command line's commands and the settings as methods, served over the connection
// the desktop's inhibitors share.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "companion/client/CompanionWire.hpp"
#include "core/awake/URLCommand.hpp"
#include "core/base/JsonCoding.hpp"
#include "core/base/Time.hpp"
#include "platform/log/LineWriter.hpp"
#include "platform/session/DesktopBus.hpp"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace tarnwick {

/// The service's bus name: the application id its desktop entry and metainfo carry, so that the
/// desktop ties the name, the entry and the notifications to one application.
inline constexpr std::string_view kCompanionBusName = "orvu.tarnwick.lid";
/// The object the interface is served at, and the interface's own name.
inline constexpr std::string_view kCompanionBusPath = "/orvu/tarnwick/lid";
inline constexpr std::string_view kCompanionBusInterface = "orvu.tarnwick.lid";
/// The errors the methods answer with.
inline constexpr std::string_view kBusRefused = "orvu.tarnwick.lid.Error.Refused";
inline constexpr std::string_view kBusInvalidArguments = "orvu.tarnwick.lid.Error.InvalidArguments";

/// A method call read off the bus: a command, the settings read, or settings written.
struct BusActivation {
  SessionEnding ending;
  /// The policy mode asked for ("systemOnly"); empty keeps the settings' policy.
  std::string policy;
};
struct BusCommand {
  URLCommand command;
};
struct BusSettingsRead {};
struct BusSettingsWrite {
  std::string json;
};
/// A call answered with a named error: its name and readable message.
struct BusError {
  std::string name;
  std::string message;
};
using BusRequest =
    std::variant<BusActivation, BusCommand, BusSettingsRead, BusSettingsWrite, BusError>;

/// Reads the call `message` (member and arguments); an end time is read against `now` and one
/// not after it is refused.
BusRequest readBusRequest(sd_bus_message* message, Instant now);

/// Serves the interface for one model, the service's own.
class CompanionBus {
 public:
  /// What the interface acts on; the service passes its companion's.
  struct Model {
    std::function<CompanionState(const URLCommand&)> command;
    /// Writes the settings' JSON; why it was refused, or nothing.
    std::function<std::optional<std::string>(std::string_view)> writeSettings;
    /// The settings in force as the socket answers them (path, settings, problem).
    std::function<Json()> settings;
    Clock clock;
  };

  CompanionBus(Model model, WriteLog log);
  ~CompanionBus();
  CompanionBus(const CompanionBus&) = delete;
  CompanionBus& operator=(const CompanionBus&) = delete;

  /// Serves the interface on `bus` and asks for the name, in place of any connection before.
  void attach(DesktopBus& bus);
  /// Whether the interface is served on a connection.
  bool serving() const { return bus_ != nullptr; }
  /// Answers the calls that came since the last turn. Calls are only taken in while the bus is
  /// read and answered here, out of the desktop's own handling.
  void serve();
  /// The properties become `state`'s; those that differ are announced with PropertiesChanged.
  void publish(const CompanionState& state);

 private:
  // The handlers sd-bus calls, which reach the members below.
  friend struct CompanionBusHandlers;

  void answer(sd_bus_message* call);
  void release();

  Model model_;
  WriteLog log_;
  sd_bus* bus_ = nullptr;
  std::vector<sd_bus_slot*> slots_;
  std::vector<sd_bus_message*> calls_;
  // The status as `--status --json` gives it, from which every property is read.
  Json status_;
  bool published_ = false;
  std::optional<CompanionState> last_;
  // The name is another's and the bus lines this connection up for it.
  bool waiting_ = false;
};

}  // namespace tarnwick
