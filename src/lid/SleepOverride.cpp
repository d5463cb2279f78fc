// The override switch, and the tool backend's command line.
#include "lid/SleepOverride.hpp"

#include <utility>

namespace tarnwick {

ToolOutcome setSleepDisabled(const DaemonSetup& setup, bool disabled) {
  return setup.switchOverride(disabled);
}

SwitchOverride toolOverride(std::string tool, RunTool run) {
  return [tool = std::move(tool), run = std::move(run)](bool disabled) {
    return run(tool, {"-a", "disablesleep", disabled ? "1" : "0"});
  };
}

}  // namespace tarnwick
