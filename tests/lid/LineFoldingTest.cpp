// Repeated log lines folded: every transition a person makes shows, a storm of one text goes out as
// its last line with a count, and nothing comes out of order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lid/LineFolding.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kOn = "lid override on";
constexpr std::string_view kOff = "lid override off: noLease";
constexpr std::string_view kFailed = "could not set the override; is this running as root?";
constexpr std::string_view kAwake = "verdict: keepAwake";
constexpr std::string_view kNoLease = "verdict: noLease";

/// A line logged at `at` seconds; an empty text calls release() at `at` instead.
struct Step {
  std::string text;
  Seconds at;
};
using Steps = std::vector<Step>;

Steps operator+(Steps first, const Steps& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

/// `texts` logged in turn, `count` times over, one round every `spacing` seconds from `from`.
Steps rounds(const std::vector<std::string_view>& texts, int count, Seconds from, Seconds spacing) {
  Steps steps;
  for (int i = 0; i < count; ++i)
    for (std::string_view text : texts) steps.push_back({std::string(text), from + i * spacing});
  return steps;
}

std::vector<std::string> times(std::string_view text, int count) {
  return std::vector<std::string>(count, std::string(text));
}

/// The texts of `steps`, in order: what is written when nothing folds.
std::vector<std::string> lines(const Steps& steps) {
  std::vector<std::string> texts;
  for (const Step& step : steps)
    if (!step.text.empty()) texts.push_back(step.text);
  return texts;
}

std::vector<std::string> operator+(std::vector<std::string> first,
                                   const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

struct FoldCase {
  const char* name;
  Steps steps;
  std::vector<std::string> written;
};

class LineFolderCases : public testing::TestWithParam<FoldCase> {};

TEST_P(LineFolderCases, WritesTheseLines) {
  constexpr double kStart = 1'800'000'000;
  Instant now = instantFromUnix(kStart);
  std::vector<std::string> written;
  LineFolder fold([&](std::string_view line) { written.emplace_back(line); }, [&] { return now; });
  for (const Step& step : GetParam().steps) {
    now = instantFromUnix(kStart + step.at);
    if (step.text.empty())
      fold.release();
    else
      fold(step.text);
  }
  EXPECT_EQ(written, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    LineFolder, LineFolderCases,
    testing::Values(
        FoldCase{"FourSwitchOnsInAMinuteAllShowWithTheirVerdicts",
                 rounds({kOn, kAwake, kOff, kNoLease}, 4, 0, 12) + Steps{{"", 60}},
                 lines(rounds({kOn, kAwake, kOff, kNoLease}, 4, 0, 12))},
        FoldCase{"AFailureAtEveryPollIsNeverFolded", rounds({kFailed}, 30, 0, 5),
                 times(kFailed, 30)},
        FoldCase{"TenInTenSecondsAllShow", rounds({kFailed}, 10, 0, 0.9) + Steps{{"", 30}},
                 times(kFailed, 10)},
        FoldCase{"TheEleventhTenSecondsAfterTheFirstShows", rounds({kFailed}, 11, 0, 1),
                 times(kFailed, 11)},
        FoldCase{"TheEleventhWithinTenSecondsIsHeldUntilTheFoldEnds",
                 rounds({kFailed}, 12, 0, 0.5) + Steps{{"", 15}, {"", 16}},
                 times(kFailed, 10) + times(std::string(kFailed) + " … repeated 2 times", 1)},
        FoldCase{"OneHeldLineGoesOutAsItStands",
                 rounds({kFailed}, 11, 0, 0.5) + Steps{{"", 9}, {"", 15.1}}, times(kFailed, 11)},
        FoldCase{"AStormThatSlowsDownEndsWithItsCountBeforeTheNextLine",
                 rounds({kFailed}, 20, 0, 0.1) + rounds({kFailed}, 2, 20, 6),
                 times(kFailed, 10) + times(std::string(kFailed) + " … repeated 10 times", 1) +
                     times(kFailed, 2)},
        // A fold never lets a later line overtake one held before it: within one poll the switch's
        // line stays before the verdict.
        FoldCase{"AHeldFailureGoesOutBeforeTheVerdictThatFollowsIt",
                 rounds({kFailed}, 14, 0, 0.1) + Steps{{std::string(kAwake), 1.35}},
                 times(kFailed, 10) + times(std::string(kFailed) + " … repeated 4 times", 1) +
                     times(kAwake, 1)},
        // A flip storm: every text folds; when it stops the last of each goes out in the order
        // they came, so the log ends in the state the storm left.
        FoldCase{"AFlipStormEndsInItsLastState",
                 rounds({kOn, kAwake, kOff, kNoLease}, 30, 0, 0.2) +
                     rounds({kOn, kAwake}, 1, 6, 0) + Steps{{"", 15}, {"", 16.5}},
                 lines(rounds({kOn, kAwake, kOff, kNoLease}, 10, 0, 0.2)) +
                     times(std::string(kOff) + " … repeated 20 times", 1) +
                     times(std::string(kNoLease) + " … repeated 20 times", 1) +
                     times(std::string(kOn) + " … repeated 21 times", 1) +
                     times(std::string(kAwake) + " … repeated 21 times", 1)}),
    [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
