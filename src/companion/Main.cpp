// tarnwick: keeps this computer awake on command, with the lid closed too; "--serve" is the
// per-user service the commands talk to.
#include "companion/SystemCompanion.hpp"

int main(int argc, char** argv) {
  using namespace tarnwick;
  return companionMain(argc, argv, [] { return systemService(currentUserPlaces()); });
}
