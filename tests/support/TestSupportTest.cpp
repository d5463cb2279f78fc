// The test helpers' own failures: a set-up step that cannot be done throws SetupFailure, naming
// what it tried and why it failed, so that GoogleTest fails the test that ran it and goes on.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.hpp"

namespace tarnwick::testing {
namespace {

TEST(TestSupport, AFailedSetupStepThrowsWithWhatAndWhy) {
  const TempDir folder;
  const std::string missing = folder / "missing/file";
  std::string message;
  try {
    writeFile(missing, "bytes");
  } catch (const SetupFailure& failure) {
    message = failure.what();
  }
  EXPECT_EQ(message, "cannot open " + missing + " to write it: No such file or directory");
}

}  // namespace
}  // namespace tarnwick::testing
