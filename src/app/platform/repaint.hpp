// When the next frame is drawn. An idle window draws nothing: the loop waits for events until
// the earliest repaint that someone asked for. A request for "now" draws the next frame at once
// (asked every frame, that is continuous drawing, as animations do), and each input event earns a
// couple of frames so that the interface settles (hover, release) without a request.
//
// Plain state over a Clock's time points; UI thread only.
#pragma once

#include <optional>

#include "app/platform/clock.hpp"

namespace quarrend::platform {

class RepaintScheduler {
 public:
  // Frames drawn after each input event.
  static constexpr int kFramesAfterInput = 2;

  // Draw the next frame without waiting.
  void request_now() { now_requested_ = true; }
  // Draw a frame no later than `delay` after `now`; the earliest of several requests wins.
  void request_after(TimePoint now, Duration delay);
  // An input event arrived (key, pointer, scroll, resize, focus, drop, ...).
  void note_input() { frames_owed_ = kFramesAfterInput; }

  // How long the loop may wait for events before drawing: none means until an event comes,
  // zero means draw at once.
  std::optional<Duration> wait_time(TimePoint now) const;
  // A frame starts at `now`: the requests it satisfies are cleared.
  void begin_frame(TimePoint now);

 private:
  bool now_requested_ = true;  // the first frame is drawn at once
  int frames_owed_ = 0;
  std::optional<TimePoint> deadline_;
};

}  // namespace quarrend::platform
