/*
 * Drives a load governor through made-up time points, so minutes of behaviour run without waiting.
 * Each step takes a usage figure or none, a flag for refusals and the current time, and gives the
 * new level if it changed. Refusals raise the level, a calm stretch as long as the back-off lowers
 * it, and a refusal soon after a recovery lengthens the back-off. Since a governor remembers its
 * last change and its calm timer, the steps of a test depend on their order.
 */
#include "render/governor.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarrend::render {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = governor::Clock::time_point;

const TimePoint kStart{std::chrono::hours(1)};

TEST(Governor, RefusalsEveryFrameRaiseAtMostOnceASecondUpToFive) {
  Governor g;
  std::vector<std::pair<int, uint8_t>> changes;  // (millisecond, new level)
  // One call per 16 ms frame. The level rises at 0, 1008, 2016, 3024 and 4032 ms, the first frames
  // at least a second after the last change. The frames from there to 8000 ms show that it stops
  // at 5.
  for (int ms = 0; ms <= 8000; ms += 16) {
    if (auto level = g.step(std::nullopt, true, kStart + milliseconds(ms))) changes.emplace_back(ms, *level);
  }
  ASSERT_EQ(changes.size(), 5u);
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].second, i + 1);
    if (i == 0) continue;
    EXPECT_GE(changes[i].first - changes[i - 1].first, 1000);
    EXPECT_LT(changes[i].first - changes[i - 1].first, 1016) << "as soon as a second has passed";
  }
  EXPECT_EQ(g.level, 5);
  // The maximum belongs to the process, so other tests may have raised it too.
  EXPECT_GE(governor::MAX_REACHED.load(), 5);
}

TEST(Governor, ComesBackDownOneLevelPerCalmBackoff) {
  Governor g;
  ASSERT_EQ(g.step(std::nullopt, true, kStart), 1);
  ASSERT_EQ(g.step(std::nullopt, true, kStart + seconds(1)), 2);
  // Calm from 2 s: both the calm timer and the time since the last change must reach 10 s.
  struct Case {
    milliseconds at;
    std::optional<uint8_t> expect;
  };
  // The rows share one governor and must run in this order. At 11000 ms the last change is 10 s
  // old but the calm only 9 s. At 12000 ms both are 10 s, the level drops to 1, and the next drop
  // is due 10 s later.
  const Case cases[] = {
      {milliseconds(2000), std::nullopt},  {milliseconds(11000), std::nullopt},
      {milliseconds(11999), std::nullopt}, {milliseconds(12000), 1},
      {milliseconds(21999), std::nullopt}, {milliseconds(22000), 0},
      {milliseconds(60000), std::nullopt},  // level 0 stays
  };
  for (const Case& c : cases) EXPECT_EQ(g.step(std::nullopt, false, kStart + c.at), c.expect) << c.at.count();
  EXPECT_FALSE(g.backoff.has_value()) << "no oscillation: the back-off is still the first";
}

TEST(Governor, ARefusalSoonAfterARecoveryDoublesTheBackoffUpTo300Seconds) {
  Governor g;
  TimePoint now = kStart;
  ASSERT_EQ(g.step(std::nullopt, true, now), 1);
  // Doubling starts from the first back-off of 10 s. After 160 the double would be 320, so the cap
  // of 300 applies and then stays.
  const long expected[] = {20, 40, 80, 160, 300, 300};
  for (long want : expected) {
    // Wait out the back-off calmly, recover to 0, then refuse again at once.
    const auto b = g.current_backoff();
    ASSERT_FALSE(g.step(std::nullopt, false, now + seconds(1)));  // the calm timer starts
    // The calm is measured from the call above, not from the last change, so the wait is one
    // second plus the back-off.
    now += seconds(1) + b;
    ASSERT_EQ(g.step(std::nullopt, false, now), 0);
    now += seconds(1);
    ASSERT_EQ(g.step(std::nullopt, true, now), 1);
    EXPECT_EQ(g.current_backoff(), seconds(want));
  }
}

TEST(Governor, UsageFigureBands) {
  struct Case {
    float usage;
    bool pressure;
    std::optional<uint8_t> expect;
  };
  const Case cases[] = {
      {0.9f, false, std::nullopt},  // holds
      {0.9f, true, 2},              // with a refusal: up
      {0.91f, false, 2},            // above 0.9 alone: up
      {0.7f, false, std::nullopt},  // holds, even long after
      {0.5f, false, std::nullopt},  // calm starts only now
  };
  for (const Case& c : cases) {
    // A new governor for each row, so no calm time or earlier change carries over.
    Governor g;
    g.level = 1;
    EXPECT_EQ(g.step(c.usage, c.pressure, kStart + seconds(100)), c.expect) << c.usage << " " << c.pressure;
  }
}

TEST(Governor, HoldingClearsTheCalmTimer) {
  Governor g;
  ASSERT_EQ(g.step(std::nullopt, true, kStart), 1);
  EXPECT_FALSE(g.step(0.1f, false, kStart + seconds(1)));
  EXPECT_FALSE(g.step(0.8f, false, kStart + seconds(9)));  // holds: the calm so far is lost
  // The calm starts again here, so 21 s is 9 s of calm and 22 s is 10 s. Counted from 1 s, the
  // level would already have dropped at this call.
  EXPECT_FALSE(g.step(0.1f, false, kStart + seconds(12)));
  EXPECT_FALSE(g.step(0.1f, false, kStart + seconds(21)));
  EXPECT_EQ(g.step(0.1f, false, kStart + seconds(22)), 0);
}

TEST(GovernorMaxReached, OnlyEverRises) {
  governor::note_level(3);
  const uint8_t before = governor::MAX_REACHED.load();
  EXPECT_GE(before, 3);
  governor::note_level(1);
  EXPECT_EQ(governor::MAX_REACHED.load(), before);
}

}  // namespace
}  // namespace quarrend::render
