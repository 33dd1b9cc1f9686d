#include "app/platform/repaint.hpp"

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"

namespace quarrend::platform {
namespace {

using std::chrono::milliseconds;

TEST(Repaint, IdleWindowWaitsForEventsAfterTheFirstFrame) {
  test::FakeClock clock;
  RepaintScheduler s;
  EXPECT_EQ(s.wait_time(clock.now()), Duration::zero()) << "the first frame is drawn at once";
  s.begin_frame(clock.now());
  EXPECT_EQ(s.wait_time(clock.now()), std::nullopt);
}

TEST(Repaint, WaitsUntilTheEarliestRequestedRepaint) {
  test::FakeClock clock;
  RepaintScheduler s;
  s.begin_frame(clock.now());
  s.request_after(clock.now(), milliseconds(500));
  s.request_after(clock.now(), milliseconds(200));
  s.request_after(clock.now(), milliseconds(900));
  EXPECT_EQ(s.wait_time(clock.now()), milliseconds(200));
  clock.advance(milliseconds(150));
  EXPECT_EQ(s.wait_time(clock.now()), milliseconds(50));
  // A frame drawn early (an event) keeps the request; one drawn on time clears it.
  s.begin_frame(clock.now());
  EXPECT_EQ(s.wait_time(clock.now()), milliseconds(50));
  clock.advance(milliseconds(60));
  EXPECT_EQ(s.wait_time(clock.now()), Duration::zero());
  s.begin_frame(clock.now());
  EXPECT_EQ(s.wait_time(clock.now()), std::nullopt);
}

TEST(Repaint, DrawsContinuouslyWhileNowIsRequested) {
  test::FakeClock clock;
  RepaintScheduler s;
  for (int frame = 0; frame < 5; ++frame) {
    s.begin_frame(clock.now());
    s.request_now();
    EXPECT_EQ(s.wait_time(clock.now()), Duration::zero());
    clock.advance(milliseconds(16));
  }
  s.begin_frame(clock.now());
  EXPECT_EQ(s.wait_time(clock.now()), std::nullopt) << "stops once nobody asks";
}

TEST(Repaint, EachInputEarnsACoupleOfFrames) {
  test::FakeClock clock;
  RepaintScheduler s;
  s.begin_frame(clock.now());
  s.note_input();
  for (int frame = 0; frame < RepaintScheduler::kFramesAfterInput; ++frame) {
    EXPECT_EQ(s.wait_time(clock.now()), Duration::zero()) << frame;
    s.begin_frame(clock.now());
  }
  EXPECT_EQ(s.wait_time(clock.now()), std::nullopt);
}

}  // namespace
}  // namespace quarrend::platform
