#include <gtest/gtest.h>

#include "lid/LogLine.hpp"

namespace tarnwick {
namespace {

TEST(LogLine, TimeInWholeUtcSecondsThenMessage) {
  EXPECT_EQ(logLine(instantFromUnix(1797422400.75), "verdict: noLease"),
            "[2026-12-16T12:00:00Z] verdict: noLease\n");
  EXPECT_EQ(logLine(instantFromUnix(0), ""), "[1970-01-01T00:00:00Z] \n");
}

}  // namespace
}  // namespace tarnwick
