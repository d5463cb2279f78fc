// The override switch's command line.
#include "lid/SleepOverride.hpp"

namespace tarnwick {

namespace {

std::vector<std::string> switchArguments(bool disabled) {
  return {"-a", "disablesleep", disabled ? "1" : "0"};
}

}  // namespace

ToolOutcome setSleepDisabled(const DaemonSetup& setup, bool disabled) {
  return setup.runTool(setup.tool, switchArguments(disabled));
}

ToolOutcome finalSwitchOff(const DaemonSetup& setup) {
  return setup.runToolToEnd(setup.tool, switchArguments(false), kFinalSwitchOffLimit);
}

}  // namespace tarnwick
