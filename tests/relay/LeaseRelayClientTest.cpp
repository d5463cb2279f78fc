// The companion side's client: its frames on the wire, and its first failure kept.
#include <gtest/gtest.h>

#include "platform/ipc/Frame.hpp"
#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/Listener.hpp"
#include "relay/client/LeaseRelayClient.hpp"
#include "support/SocketTestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

/// A listening socket whose one connection is read raw, as the server would read it.
struct RawService {
  TempDir directory;
  std::string path = directory / "a.relay";
  UniqueFd listener = listenAt(path).value();

  /// The connection a client made, blocking.
  UniqueFd accept() { return UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)); }

  /// Everything the next connection sends until its client closes it.
  std::string received() {
    const UniqueFd connection = accept();
    if (!connection) return "no connection";
    std::string bytes;
    char buffer[4096];
    for (ssize_t count; (count = ::read(connection.get(), buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(count));
    return bytes;
  }
};

TEST(LeaseRelayClient, SendsTheRelaysFrames) {
  RawService service;
  {
    Result<LeaseRelayClient> client = LeaseRelayClient::connect(service.path);
    ASSERT_TRUE(client) << client.error().message();
    EXPECT_TRUE(client->relay("lease"));
    EXPECT_TRUE(client->revoke());
    EXPECT_TRUE(client->relay(""));
  }
  EXPECT_EQ(service.received(), *encodeFrame("relay:", "lease") + *encodeFrame("revoke", "") +
                                    *encodeFrame("relay:", ""));
}

TEST(LeaseRelayClient, ReportsItsFirstFailureAndDropsLaterMessages) {
  TempDir temp;
  const Result<LeaseRelayClient> nobody = LeaseRelayClient::connect(temp / "absent.relay");
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().code, std::errc::no_such_file_or_directory);
  const Result<LeaseRelayClient> tooLong = LeaseRelayClient::connect(temp / std::string(120, 'n'));
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().code, std::errc::filename_too_long);

  RawService service;
  {
    Result<LeaseRelayClient> client = LeaseRelayClient::connect(service.path);
    ASSERT_TRUE(client) << client.error().message();
    const Result<void> tooLarge = client->relay(std::string(kMaximumFrameLength, 'x'));
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().code, IpcError::messageTooLarge);
    const Result<void> after = client->revoke();
    ASSERT_FALSE(after) << "a message after a failure is dropped";
    EXPECT_EQ(after.error().code, IpcError::messageTooLarge);
  }
  EXPECT_EQ(service.received(), "");

  // A send that fails on the socket is kept in the same way.
  Result<LeaseRelayClient> client = LeaseRelayClient::connect(service.path);
  ASSERT_TRUE(client) << client.error().message();
  service.accept().reset();  // the service hangs up
  const Result<void> broken = client->relay("lease");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code, std::errc::broken_pipe);
  const Result<void> after = client->relay("lease");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().code, std::errc::broken_pipe);
}

}  // namespace
}  // namespace tarnwick
