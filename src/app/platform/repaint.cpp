// Repaint scheduling.
#include "app/platform/repaint.hpp"

namespace quarrend::platform {

void RepaintScheduler::request_after(TimePoint now, Duration delay) {
  // A negative delay counts as zero, so a new deadline is never before `now`.
  const TimePoint at = now + (delay < Duration::zero() ? Duration::zero() : delay);
  if (!deadline_ || at < *deadline_) deadline_ = at;
}

std::optional<Duration> RepaintScheduler::wait_time(TimePoint now) const {
  if (now_requested_ || frames_owed_ > 0) return Duration::zero();
  if (!deadline_) return std::nullopt;
  return *deadline_ <= now ? Duration::zero() : *deadline_ - now;
}

void RepaintScheduler::begin_frame(TimePoint now) {
  now_requested_ = false;
  // One input event gives two frames: the count goes 2, 1, 0.
  if (frames_owed_ > 0) --frames_owed_;
  // A deadline still ahead outlasts a frame drawn earlier for another reason.
  if (deadline_ && *deadline_ <= now) deadline_.reset();
}

}  // namespace quarrend::platform
