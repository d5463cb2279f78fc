// The relay's messages on the framed wire: which frames are messages, and what they call.
#include <gtest/gtest.h>

#include <vector>

#include "relay/RelayProtocol.hpp"

namespace tarnwick {
namespace {

// Feeds single frames to deliverFrame and compares both its result and the calls it makes on a
// recorder, which notes each call as text, with a table of expected outcomes.
struct Recorder : LeaseRelaying {
  std::vector<std::string> calls;
  void relay(std::string_view lease) override { calls.push_back("relay " + std::string(lease)); }
  void revoke() override { calls.emplace_back("revoke"); }
};

TEST(RelayProtocol, DeliversOnlyTheProtocolsMessages) {
  struct Case {
    Frame frame;
    bool delivered;
    std::vector<std::string> calls;
  };
  for (const Case& c : {
           Case{{"relay:", "bytes"}, true, {"relay bytes"}},
           Case{{"relay:", ""}, true, {"relay "}},
           Case{{"revoke", ""}, true, {"revoke"}},
           Case{{"revoke", "x"}, false, {}},
           Case{{"relay", "bytes"}, false, {}},
           Case{{"Revoke", ""}, false, {}},
       }) {
    // A new recorder for each row keeps one frame's calls out of the next comparison; a refused
    // frame has to leave it empty.
    Recorder recorder;
    EXPECT_EQ(deliverFrame(c.frame, recorder), c.delivered) << c.frame.selector;
    EXPECT_EQ(recorder.calls, c.calls) << c.frame.selector;
  }
}

}  // namespace
}  // namespace tarnwick
