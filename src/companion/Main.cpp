// tarnwick: keeps this computer awake on command, with the lid closed too. "--serve" runs the
// per-user service the commands talk to, a program of its own, so that a command loads only what
// it needs.
#include <csignal>
#include <string_view>

#include "companion/CommandMain.hpp"
#include "companion/client/Translation.hpp"

int main(int argc, char** argv) {
  // A closed standard output or error, or a peer gone from a socket, must not end the program
  // through SIGPIPE: the write just fails.
  ::signal(SIGPIPE, SIG_IGN);
  using namespace tarnwick;
  translateTexts();
  if (argc == 2 && std::string_view(argv[1]) == "--serve")
    return serveThrough("tarnwick-companion", TARNWICK_COMPANION_SERVICE, argv);
  return commandMain(argc, argv);
}
