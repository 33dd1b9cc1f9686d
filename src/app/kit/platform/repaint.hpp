// When the next frame is drawn. An idle window draws nothing: the loop waits for events until
// the earliest repaint that someone asked for. A request for "now" draws the next frame at once
// (asked every frame, that is continuous drawing, as animations do), and each input event earns a
// couple of frames so that the interface settles (hover, release) without a request.
//
// Nothing else wakes an idle window, so whatever changes what it shows must ask for its frame. The
// schedule asks for the frames that no one in particular owes:
// - the first frames after start, drawn without waiting for any event (a window that the window
//   system showed before it sent anything would otherwise stay black until the pointer moves);
// - the frames after a change: a frame whose drawn output differs from the one before it earns the
//   next frame, since what changed it (a dialog that closed after it was drawn, a window the GUI
//   sizes over two frames, a finished job's outcome) shows only then. A display that changes every
//   frame without asking stops after a few such frames rather than keeping the loop busy.
//
// Plain state over a Clock's time points; UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "app/kit/platform/clock.hpp"

namespace quarrend::app::platform {

class RepaintScheduler {
 public:
  // Frames drawn after each input event.
  static constexpr int kFramesAfterInput = 2;
  // Frames drawn at start before the loop waits for anything: the GUI lays out new windows over
  // their first two frames, and the frame after them shows the settled layout.
  static constexpr int kFramesAfterStart = 3;
  // Frames in a row that a changed output earns by itself, without input or a request.
  static constexpr int kMaxSettleFrames = 8;

  // Draw the next frame without waiting.
  void request_now() { now_requested_ = true; }
  // Draw a frame no later than `delay` after `now`; the earliest of several requests wins.
  void request_after(TimePoint now, Duration delay);
  // An input event arrived (key, pointer, scroll, resize, maximize, focus, drop, close request, ...).
  void note_input() { frames_owed_ = kFramesAfterInput; }
  // The frame just drawn produced output with this fingerprint (a hash of what it drew).
  void note_output(uint64_t fingerprint);

  // How long the loop may wait for events before drawing: none means until an event comes,
  // zero means draw at once.
  std::optional<Duration> wait_time(TimePoint now) const;
  // A frame starts at `now`: the requests it satisfies are cleared.
  void begin_frame(TimePoint now);

 private:
  bool now_requested_ = false;
  int frames_owed_ = kFramesAfterStart;
  bool settle_owed_ = false;
  // Whether this frame was asked for by input or a request (else only by a changed output).
  bool frame_asked_ = false;
  int settle_run_ = 0;
  std::optional<uint64_t> last_output_;
  std::optional<TimePoint> deadline_;
};

}  // namespace quarrend::app::platform
