// TarnwickLid: the privileged helper. Its paths, tool and poll interval are fixed.
#include "lid/HelperModes.hpp"
#include "lid/SystemEnvironment.hpp"

int main(int argc, char** argv) {
  using namespace tarnwick;
  const LidPaths paths = withUserDirectories(LidPaths{});
  SystemServices system(paths);
  LidEnvironment environment = system.environment(paths, 5);
  return runLid(std::vector<std::string>(argv + 1, argv + argc), environment);
}
