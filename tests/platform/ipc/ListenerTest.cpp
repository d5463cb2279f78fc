// Listening sockets: made in a directory, or taken over from the service manager.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/Listener.hpp"
#include "support/SocketTestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

// The connection is a temporary that closes on return, so only whether the path could be reached
// is kept.
bool canConnect(const std::string& path) {
  return static_cast<bool>(connectSocket(path));
}

TEST(Listener, ReplacesAStaleSocketButNoOtherFile) {
  TempDir temp;
  const std::string stale = temp / "stale.relay";
  ASSERT_TRUE(listenAt(stale));  // closed at once: only the socket file stays behind
  ASSERT_TRUE(testing::exists(stale));
  // Shows that the leftover is really stale: the file exists but nobody listens behind it, which
  // is what allows the next listenAt to replace it.
  ASSERT_FALSE(canConnect(stale));

  const Result<UniqueFd> listener = listenAt(stale);
  ASSERT_TRUE(listener) << listener.error().message();
  EXPECT_TRUE(canConnect(stale));
  EXPECT_NE(::fcntl(listener->get(), F_GETFL) & O_NONBLOCK, 0);

  const std::string file = temp / "file.relay";
  testing::writeFile(file, "keep");
  const Result<UniqueFd> onFile = listenAt(file);
  ASSERT_FALSE(onFile);
  EXPECT_EQ(onFile.error().code, std::errc::file_exists);
  // The error alone would not prove that the file survived, so its content is read back.
  EXPECT_EQ(testing::readFile(file), "keep");

  // A Unix socket address on Linux has room for 108 bytes of path, so a name of 120 is too long
  // whatever the temporary directory is called.
  const Result<UniqueFd> tooLong = listenAt(temp / std::string(120, 'n'));
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().code, std::errc::filename_too_long);
}

// A socket a server still listens on stays its own: the second listener is refused, named after
// the process that listens, and the first is still reached on the path.
TEST(Listener, RefusesASocketAServerStillListensOn) {
  TempDir temp;
  const std::string path = temp / "live.relay";
  // first has to stay in scope to the end, because closing it would turn the path into a stale
  // socket that may be replaced.
  const Result<UniqueFd> first = listenAt(path);
  ASSERT_TRUE(first) << first.error().message();

  const Result<UniqueFd> second = listenAt(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, std::errc::address_in_use);
  // Both listeners belong to this test, so the process named as serving the path is the test
  // itself.
  EXPECT_EQ(second.error().context, path + " is served by process " + std::to_string(::getpid()));
  // No accept is needed for this: the kernel completes the connection into the listener's backlog.
  EXPECT_TRUE(canConnect(path));
}

TEST(Listener, ReadsTheActivationVariables) {
  struct Case {
    const char* pid;
    const char* fds;
    const char* names;
    std::vector<std::pair<std::string, int>> expected;
  };
  for (const Case& c : {
           // Descriptors count up from 3 and the count decides, not the names: with "2" and one
           // name, descriptor 4 comes back unnamed, and with "1" and two names the second is
           // dropped. A pid other than 42, or a number with trailing characters, gives no sockets.
           Case{"42", "2", "a.relay:b.relay", {{"a.relay", 3}, {"b.relay", 4}}},
           Case{"42", "2", "a.relay", {{"a.relay", 3}, {"", 4}}},
           Case{"42", "1", "a.relay:b.relay", {{"a.relay", 3}}},
           Case{"42", "1", nullptr, {{"", 3}}},
           Case{"43", "2", "a.relay:b.relay", {}},
           Case{nullptr, "2", "a.relay:b.relay", {}},
           Case{"42", "0", "", {}},
           Case{"42", "2x", "a:b", {}},
           Case{"42x", "2", "a:b", {}},
       }) {
    std::vector<std::pair<std::string, int>> got;
    // The process id is passed in as 42, so the cases depend neither on the real pid nor on the
    // environment.
    for (const ActivatedSocket& s : activatedSockets(c.pid, c.fds, c.names, 42))
      got.emplace_back(s.name, s.fd);
    EXPECT_EQ(got, c.expected) << (c.pid ? c.pid : "null") << " " << c.fds;
  }
}

TEST(Listener, UsesHandedOverSocketsByNameAndMakesTheRest) {
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  TempDir elsewhere;
  UniqueFd handed = listenAt(elsewhere / "handed").value();
  UniqueFd unknown = listenAt(elsewhere / "unknown").value();
  // A valid stream socket that was never bound and never put into listening, so it can be handed
  // over under a wanted name but not used.
  UniqueFd notListening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Noted before release() below, after which handed no longer knows the number.
  const int handedFd = handed.get();

  const std::vector<std::string> names = {"first.relay", "second.relay", "third.relay"};
  // release() gives the second socket away, so that the returned listeners own it. unknown keeps
  // its own descriptor, which lets the test check it at the end.
  const Listeners listeners = openListeners(names,
                                            {{"other.relay", unknown.get()},
                                             {"second.relay", handed.release()},
                                             {"third.relay", notListening.get()}},
                                            runtime.path().c_str(), ::getuid());

  ASSERT_EQ(listeners.open.size(), 2u);
  EXPECT_EQ(listeners.open[0].serviceName, "first.relay");
  EXPECT_TRUE(canConnect(runtime / "first.relay"));
  EXPECT_EQ(listeners.open[1].serviceName, "second.relay");
  // The same number shows that the socket was taken over itself and not replaced by a new one.
  EXPECT_EQ(listeners.open[1].socket.get(), handedFd);
  EXPECT_NE(::fcntl(handedFd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(handedFd, F_GETFD) & FD_CLOEXEC, 0);
  // The handed-over socket lives in the other directory, so a file here would mean that a second
  // one was made.
  EXPECT_FALSE(testing::exists(runtime / "second.relay"));

  // One unusable socket is reported under its name and does not keep the other two from opening.
  ASSERT_EQ(listeners.failed.size(), 1u);
  EXPECT_EQ(listeners.failed[0].serviceName, "third.relay");
  EXPECT_EQ(listeners.failed[0].error.code, IpcError::notListeningSocket);
  // F_GETFD fails on a closed descriptor, so any result from 0 up means it is still open.
  EXPECT_GE(::fcntl(unknown.get(), F_GETFD), 0) << "an unknown name is left alone";
}

}  // namespace
}  // namespace tarnwick
