// Repaint scheduling.
#include "app/kit/platform/repaint.hpp"

namespace quarrend::app::platform {

void RepaintScheduler::request_after(TimePoint now, Duration delay) {
  const TimePoint at = now + (delay < Duration::zero() ? Duration::zero() : delay);
  if (!deadline_ || at < *deadline_) deadline_ = at;
}

void RepaintScheduler::note_output(uint64_t fingerprint) {
  const bool changed = last_output_ != fingerprint;
  last_output_ = fingerprint;
  if (!changed) {
    settle_run_ = 0;
    return;
  }
  // Frames that only a change asked for are counted, so that an output that never settles lets
  // the loop go idle after a few of them.
  settle_run_ = frame_asked_ ? 1 : settle_run_ + 1;
  if (settle_run_ <= kMaxSettleFrames) settle_owed_ = true;
}

std::optional<Duration> RepaintScheduler::wait_time(TimePoint now) const {
  if (now_requested_ || frames_owed_ > 0 || settle_owed_) return Duration::zero();
  if (!deadline_) return std::nullopt;
  return *deadline_ <= now ? Duration::zero() : *deadline_ - now;
}

void RepaintScheduler::begin_frame(TimePoint now) {
  const bool deadline_due = deadline_ && *deadline_ <= now;
  frame_asked_ = now_requested_ || frames_owed_ > 0 || deadline_due;
  now_requested_ = false;
  settle_owed_ = false;
  if (frames_owed_ > 0) --frames_owed_;
  if (deadline_due) deadline_.reset();
}

}  // namespace quarrend::app::platform
