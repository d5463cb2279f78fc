// TarnwickRelaySend: a stand-in for the companion app's side of the relay, for tests and the
// demonstration. Sends one message to a relay service of the current user. Never installed.
//
//   TarnwickRelaySend [--service=NAME] relay LEASE-FILE     sends the file's bytes with "relay:"
//   TarnwickRelaySend [--service=NAME] revoke               sends "revoke"
//
// The service defaults to the first of the companion app's service names; its socket is found in
// XDG_RUNTIME_DIR, or the private fallback directory. Exit status 0 when the message was sent,
// 1 when it could not be, 2 on a usage error.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "core/lid/LeaseRelay.hpp"
#include "relay/client/LeaseRelayClient.hpp"

int main(int argc, char** argv) {
  using namespace tarnwick;
  std::string service = LeaseRelayService::name(LeaseRelayService::groups[0]);
  int at = 1;
  if (at < argc && std::string_view(argv[at]).starts_with("--service="))
    service = std::string_view(argv[at++]).substr(std::string_view("--service=").size());
  const std::string_view message = at < argc ? argv[at] : "";
  if (!((message == "relay" && argc == at + 2) || (message == "revoke" && argc == at + 1))) {
    std::cerr << "usage: TarnwickRelaySend [--service=NAME] relay LEASE-FILE | revoke\n";
    return 2;
  }

  std::string lease;
  if (message == "relay") {
    std::ifstream file(argv[at + 1], std::ios::binary);
    lease.assign(std::istreambuf_iterator<char>(file), {});
    if (!file && !file.eof()) {
      std::cerr << "TarnwickRelaySend: cannot read " << argv[at + 1] << "\n";
      return 1;
    }
  }
  Result<LeaseRelayClient> client = LeaseRelayClient::forService(service);
  const Result<void> sent = !client              ? Result<void>(client.error())
                            : message == "relay" ? client->relay(lease)
                                                 : client->revoke();
  if (!sent) {
    std::cerr << "TarnwickRelaySend: " << service << ": " << sent.error().code.message() << "\n";
    return 1;
  }
  return 0;
}
