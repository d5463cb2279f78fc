// Waiting on a descriptor and the termination signals together: what ends each wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <optional>

#include "platform/fd/UniqueFd.hpp"
#include "platform/process/TerminationSignals.hpp"

namespace tarnwick {
namespace {

TEST(TerminationSignals, WhatEndsAWait) {
  TerminationSignals signals;
  // Must come before the first SIGTERM below, whose default action would end the test program.
  ASSERT_TRUE(signals.watch());
  struct Case {
    const char* what;
    bool readable;
    bool signalled;
    // When false, the wait gets -1 in place of a descriptor.
    bool useDescriptor;
    // No value means waiting without limit, so such cases have a byte or a signal ready
    // beforehand. A negative value returns at once, unlike poll's, where it means forever.
    std::optional<double> timeout;
    Wake expected;
  };
  const Case cases[] = {
      {"nothing within the timeout", false, false, true, 0.05, Wake::timedOut},
      {"no descriptor and a zero timeout", false, false, false, 0.0, Wake::timedOut},
      {"a negative timeout is none at all", false, false, true, -3.0, Wake::timedOut},
      {"the descriptor turns readable", true, false, true, 5.0, Wake::ready},
      {"a readable descriptor without a timeout", true, false, true, std::nullopt, Wake::ready},
      {"a signal without a descriptor", false, true, false, 5.0, Wake::terminated},
      {"a signal comes before a readable descriptor", true, true, true, 5.0, Wake::terminated},
      {"a signal without a timeout", false, true, true, std::nullopt, Wake::terminated},
  };
  for (const Case& c : cases) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The writing end stays open through the wait; closed, it would wake the wait by a hang-up
    // even with nothing written.
    const UniqueFd reading(ends[0]), writing(ends[1]);
    if (c.readable) {
      ASSERT_EQ(::write(writing.get(), "x", 1), 1);
    }
    if (c.signalled) {
      // Raised before the wait starts, so the wait has to report a signal that came earlier.
      ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    }
    EXPECT_EQ(signals.wait(c.useDescriptor ? reading.get() : -1, c.timeout), c.expected) << c.what;
    // A signal is consumed by the wait that reports it: none is left for the next.
    EXPECT_FALSE(signals.takeSignal()) << c.what;
  }
}

}  // namespace
}  // namespace tarnwick
