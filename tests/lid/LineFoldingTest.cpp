// Repeated log lines folded: a few of each text a minute, then one count of the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lid/LineFolding.hpp"

namespace tarnwick {
namespace {

TEST(LineFolder, BeyondAFewOfAKindAMinuteTheRestGoOutAsOneCount) {
  Instant now = instantFromUnix(1'800'000'000);
  std::vector<std::string> written;
  LineFolder fold([&](std::string_view line) { written.emplace_back(line); }, [&] { return now; });
  for (int i = 0; i < 10; ++i) {
    fold("lid override on");
    fold("lid override off: noLease");
    now = now + 1;
  }
  fold("verdict: noLease");
  EXPECT_EQ(written, (std::vector<std::string>{"lid override on", "lid override off: noLease",
                                               "lid override on", "lid override off: noLease",
                                               "lid override on", "lid override off: noLease",
                                               "verdict: noLease"}));
  written.clear();
  now = now + 50;  // a minute after the first line
  fold("lid override on");
  EXPECT_EQ(written,
            (std::vector<std::string>{"lid override off: noLease … repeated 7 times",
                                      "lid override on … repeated 7 times", "lid override on"}));
}

}  // namespace
}  // namespace tarnwick
