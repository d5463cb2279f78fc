// The service's answers as a client that follows the state and edits the settings reads them.
#pragma once

#include <optional>
#include <string>

#include "companion/client/CompanionSettings.hpp"
#include "companion/client/CompanionWire.hpp"
#include "platform/ipc/Frame.hpp"

namespace tarnwick {

/// The service's answer to a settings request, or why there is none.
struct SettingsAnswer {
  /// The settings in force; nothing when the service could not be asked or its answer not read.
  std::optional<CompanionSettings> settings;
  /// Why the settings file is refused, while it is.
  std::optional<std::string> problem;
  /// For a write: why the settings were not written. Also set, with `settings` empty, when the
  /// service could not be asked or its answer not read: one sentence without a line feed.
  std::optional<std::string> refused;
};

/// The state in a "state" frame; nothing for any other frame or a payload that does not decode.
std::optional<CompanionState> stateAnswer(const Frame& frame);

/// The answer in a "settings" frame; for any other frame, or one that does not decode, only why.
SettingsAnswer settingsAnswer(const Frame& frame);

/// A settings request that got no answer, for the reason `why` (one sentence).
SettingsAnswer unansweredSettings(std::string why);

}  // namespace tarnwick
