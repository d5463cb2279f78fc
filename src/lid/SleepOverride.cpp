// The override switch's command line.
#include "lid/SleepOverride.hpp"

namespace tarnwick {

ToolOutcome setSleepDisabled(const DaemonSetup& setup, bool disabled) {
  return setup.runTool(setup.tool, {"-a", "disablesleep", disabled ? "1" : "0"});
}

}  // namespace tarnwick
