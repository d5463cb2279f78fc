// The override switch, and the tool backend's command line.
#include "lid/SleepOverride.hpp"

#include <utility>

namespace tarnwick {

namespace {

// Turns an on or off request into a call of the setup's service. The tool backend builds such
// services as closures holding the tool's path and the runner, so they stay usable after the
// function that made them returns.
std::vector<std::string> switchArguments(bool disabled) {
  return {"-a", "disablesleep", disabled ? "1" : "0"};
}

}  // namespace

ToolOutcome setSleepDisabled(const DaemonSetup& setup, bool disabled) {
  return setup.switchOverride(disabled);
}

ToolOutcome finalSwitchOff(const DaemonSetup& setup) {
  return setup.finalSwitchOff();
}

SwitchOverride toolOverride(std::string tool, RunTool run) {
  return [tool = std::move(tool), run = std::move(run)](bool disabled) {
    return run(tool, switchArguments(disabled));
  };
}

FinalSwitchOff toolFinalSwitchOff(std::string tool, RunToolToEnd run) {
  // Takes no state, unlike the ordinary switch: this closure can only switch off.
  return [tool = std::move(tool), run = std::move(run)] {
    return run(tool, switchArguments(false), kFinalSwitchOffLimit);
  };
}

}  // namespace tarnwick
