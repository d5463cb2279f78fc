/*
 * Checks how a log message becomes a stamped line and which priority a message is given. The first
 * test compares whole lines byte for byte. The second runs a table of messages through logPriority
 * and prints the message of a row that fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/lid/LeaseRelay.hpp"
#include "lid/LogLine.hpp"

namespace tarnwick {
namespace {

TEST(LogLine, TimeInWholeUtcSecondsThenMessage) {
  // The fraction is dropped, not rounded: .75 past noon still prints 12:00:00Z.
  EXPECT_EQ(logLine(instantFromUnix(1797422400.75), "verdict: noLease"),
            "[2026-12-16T12:00:00Z] verdict: noLease\n");
  // An empty message keeps the space after the bracket and the newline.
  EXPECT_EQ(logLine(instantFromUnix(0), ""), "[1970-01-01T00:00:00Z] \n");
}

// Each message the helper writes that reports a failure, and a few that do not.
TEST(LogLine, PriorityOfEachKindOfMessage) {
  struct Case {
    std::string_view message;
    LogPriority priority;
  };
  // Kept in a named string because the table holds only views; a temporary would be gone before
  // the loop reads it.
  const std::string cannotListen = "cannot listen on " +
                                   LeaseRelayService::name(LeaseRelayService::groups[1]) +
                                   ": Address already in use";
  // Wording alone does not decide: "cannot be read" makes a warning after "exists but", yet stays
  // info as part of a path.
  const Case cases[] = {
      {"cannot watch the termination signals (Too many open files); not starting",
       LogPriority::error},
      {"could not set the override; is this running as root?", LogPriority::warning},
      {"cannot even list /home", LogPriority::warning},
      {"cannot open the relay log /h/.local/state/tarnwick/relay.log: Permission denied",
       LogPriority::warning},
      {cannotListen, LogPriority::warning},
      {"cannot write /run/user/1000/tarnwick/lease.json: Operation not permitted",
       LogPriority::warning},
      {"lease at /h/lease.json exists but cannot be read: Is a directory", LogPriority::warning},
      {"ignored a message that is not a lease", LogPriority::info},
      {"lid override on", LogPriority::info},
      {"lid override off: noLease", LogPriority::info},
      {"verdict: keepAwake", LogPriority::info},
      {"candidate /etc/tarnwick/lease.json exists=no owner=- trusted=no", LogPriority::info},
      {"relaying the lease from /home/a/cannot be read/lease.json", LogPriority::info},
      {"", LogPriority::info},
  };
  for (const Case& c : cases) EXPECT_EQ(logPriority(c.message), c.priority) << c.message;
}

}  // namespace
}  // namespace tarnwick
