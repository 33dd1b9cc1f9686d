#include "app/kit/platform/repaint.hpp"

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"

namespace quarrend::app::platform {
namespace {

using std::chrono::milliseconds;

enum class Output { Same, Changing };

// Draws frames while the schedule asks for one at once, each with the same output or each with a
// new one; returns how many it drew (at most 1000).
int draw_while_due(RepaintScheduler& s, const test::FakeClock& clock, Output output = Output::Same) {
  int drawn = 0;
  uint64_t fingerprint = 100;
  while (drawn < 1000 && s.wait_time(clock.now()) == Duration::zero()) {
    s.begin_frame(clock.now());
    s.note_output(output == Output::Changing ? ++fingerprint : 7);
    ++drawn;
  }
  return drawn;
}

// A schedule past its start-up frames, idle.
RepaintScheduler idle(const test::FakeClock& clock) {
  RepaintScheduler s;
  draw_while_due(s, clock);
  return s;
}

TEST(Repaint, StartDrawsItsFirstFramesWithoutAnyEventThenIdles) {
  test::FakeClock clock;
  RepaintScheduler s;
  for (int frame = 0; frame < RepaintScheduler::kFramesAfterStart; ++frame) {
    EXPECT_EQ(s.wait_time(clock.now()), Duration::zero()) << "start frame " << frame << " is drawn at once";
    s.begin_frame(clock.now());
    s.note_output(7);
  }
  EXPECT_EQ(s.wait_time(clock.now()), std::nullopt) << "an unchanged output lets the window idle";
}

TEST(Repaint, WaitsUntilTheEarliestRequestedRepaint) {
  test::FakeClock clock;
  RepaintScheduler s = idle(clock);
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
  RepaintScheduler s = idle(clock);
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
  RepaintScheduler s = idle(clock);
  s.note_input();
  EXPECT_EQ(draw_while_due(s, clock), RepaintScheduler::kFramesAfterInput);
  EXPECT_EQ(s.wait_time(clock.now()), std::nullopt);
}

// A dialog closed by a job's outcome or a click is still drawn in the frame that closed it: the
// frame after it differs, and the frames go on until the output no longer changes.
TEST(Repaint, AChangedOutputDrawsTheNextFrameUntilItSettles) {
  test::FakeClock clock;
  RepaintScheduler s = idle(clock);
  s.request_now();
  s.begin_frame(clock.now());
  s.note_output(1);  // the dialog drawn, then closed
  ASSERT_EQ(s.wait_time(clock.now()), Duration::zero()) << "the frame after a change is drawn unasked";
  s.begin_frame(clock.now());
  s.note_output(2);  // the dialog gone
  ASSERT_EQ(s.wait_time(clock.now()), Duration::zero());
  s.begin_frame(clock.now());
  s.note_output(2);
  EXPECT_EQ(s.wait_time(clock.now()), std::nullopt) << "settled";
}

TEST(Repaint, AnOutputThatNeverSettlesStopsAfterAFewUnaskedFrames) {
  test::FakeClock clock;
  RepaintScheduler s = idle(clock);
  s.note_input();
  EXPECT_EQ(draw_while_due(s, clock, Output::Changing),
            RepaintScheduler::kFramesAfterInput + RepaintScheduler::kMaxSettleFrames);
  EXPECT_EQ(s.wait_time(clock.now()), std::nullopt);
  // Input starts a new run of frames.
  s.note_input();
  EXPECT_EQ(s.wait_time(clock.now()), Duration::zero());
}

TEST(Repaint, RequestedFramesWithAChangingOutputGoOnAsLongAsTheyAreAsked) {
  test::FakeClock clock;
  RepaintScheduler s = idle(clock);
  for (uint64_t frame = 0; frame < 3 * RepaintScheduler::kMaxSettleFrames; ++frame) {
    s.request_now();
    s.begin_frame(clock.now());
    s.note_output(frame);
  }
  EXPECT_EQ(s.wait_time(clock.now()), Duration::zero()) << "the last change still earns its frame";
}

}  // namespace
}  // namespace quarrend::app::platform
