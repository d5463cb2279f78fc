// TarnwickLid: the privileged helper. Its paths, tool and poll interval are fixed.
#include <csignal>

#include "lid/HelperModes.hpp"
#include "lid/SystemServices.hpp"

int main(int argc, char** argv) {
  // A closed standard output or error, or a peer gone from a socket, must not end the program
  // through SIGPIPE: the write just fails.
  ::signal(SIGPIPE, SIG_IGN);
  using namespace tarnwick;
  SystemServices system;
  const LidSetup setup = system.setup(shippedSettings());
  return runLid(std::vector<std::string>(argv + 1, argv + argc), setup);
}
