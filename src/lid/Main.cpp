// TarnwickLid: the privileged helper. Its paths, tool and poll interval are fixed.
#include "lid/HelperModes.hpp"
#include "lid/SystemServices.hpp"

int main(int argc, char** argv) {
  using namespace tarnwick;
  SystemServices system;
  const LidSetup setup = system.setup(shippedSettings());
  return runLid(std::vector<std::string>(argv + 1, argv + argc), setup);
}
