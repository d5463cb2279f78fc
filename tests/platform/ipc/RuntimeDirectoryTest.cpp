// The per-user socket directory: the session's, or a private fallback that is checked or made.
#include <gtest/gtest.h>

#include "platform/ipc/IpcError.hpp"
#include "platform/ipc/RuntimeDirectory.hpp"
#include "support/SocketTestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

// The fallback directory goes through the private-folder check (platform/fd/PrivateFolder.hpp); a
// folder that is not private is refused with the socket layer's own errors.
TEST(RuntimeDirectory, TheFallbackIsMadeOrRefusedUnlessPrivate) {
  // Each case lays out what stands at the fallback path before the call; an empty `expected` code
  // means the directory must be accepted.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    // Passed on as the call's own flag: with it a missing directory is made, without it the same
    // missing directory is an error.
    bool create;
    std::error_code expected;
    uid_t owner = ::getuid();  // whose directory it must be, named "tarnwick-<owner>"
  };
  for (const Case& c : {
           Case{"missing, made 0700", [](auto&) {}, true, {}},
           Case{"missing, not made", [](auto&) {}, false,
                std::make_error_code(std::errc::no_such_file_or_directory)},
           Case{"own and private", [](auto& p) { ::mkdir(p.c_str(), 0700); }, true, {}},
           Case{"others may enter", [](auto& p) { ::mkdir(p.c_str(), 0711); }, true,
                IpcError::exposedDirectory},
           Case{"group may read", [](auto& p) { ::mkdir(p.c_str(), 0740); }, false,
                IpcError::exposedDirectory},
           Case{"another user's", [](auto& p) { ::mkdir(p.c_str(), 0700); }, true,
                IpcError::foreignDirectory, ::getuid() + 1},
           Case{"a link to a private directory",
                [](auto& p) {
                  ::mkdir((p + ".real").c_str(), 0700);
                  ::symlink((p + ".real").c_str(), p.c_str());
                },
                true, std::make_error_code(std::errc::not_a_directory)},
           Case{"a file", [](auto& p) { testing::writeFile(p, ""); }, true,
                std::make_error_code(std::errc::not_a_directory)},
       }) {
    // Most cases share one owner and so one directory name; a fresh folder for each keeps what one
    // case made from deciding the next.
    TempDir temp;
    // The name follows the owner asked for, not the process that runs the test. When that process
    // is user 1000, the foreign case asks for 1001, so "tarnwick-1001" is made by 1000 and refused
    // for its owner although its mode is 0700.
    const std::string path = temp / ("tarnwick-" + std::to_string(c.owner));
    c.prepare(path);
    // The null session directory is what sends the call to the fallback under `temp`.
    const Result<std::string> directory =
        userRuntimeDirectory(nullptr, c.owner, c.create, temp.path());
    // Success is turned into a default error code, which equals the `{}` in the table, so one
    // comparison serves both outcomes.
    EXPECT_EQ(directory ? std::error_code() : directory.error().code, c.expected) << c.name;
    if (!c.expected) {
      EXPECT_EQ(directory.value(), path) << c.name;
      EXPECT_EQ(testing::fileMode(path), 0700) << c.name;
    } else {
      // The refusal must name the path, so that a reader of the message knows which directory to
      // look at.
      EXPECT_NE(directory.error().context.find(path), std::string::npos) << c.name;
    }
  }
}

TEST(RuntimeDirectory, SessionDirectoryElseTheCheckedFallback) {
  TempDir temp;
  const uid_t me = ::getuid();
  const std::string fallback = temp / ("tarnwick-" + std::to_string(me));

  // An absolute session path comes back just as given; the test makes no such directory.
  EXPECT_EQ(userRuntimeDirectory("/run/user/501", me, true, temp.path()).value(), "/run/user/501");
  // The cast gives all three elements the type `const char*`; a bare `nullptr` has its own type,
  // and the list's element type could not be deduced.
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    // The first pass makes the fallback; the next two find it there and must accept it again.
    const Result<std::string> directory = userRuntimeDirectory(unusable, me, true, temp.path());
    ASSERT_TRUE(directory) << directory.error().message();
    EXPECT_EQ(*directory, fallback);
  }
  ::chmod(fallback.c_str(), 0755);
  // The directory made above at 0700 now has mode 0755, so an earlier acceptance must not carry
  // over: the check runs on each call.
  const Result<std::string> refused = userRuntimeDirectory(nullptr, me, false, temp.path());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, IpcError::exposedDirectory);

  EXPECT_EQ(socketPath("/run/user/501", "a.group.relay"), "/run/user/501/a.group.relay");
}

}  // namespace
}  // namespace tarnwick
