// The GPU quality governor: when the GPU refuses memory it lowers the terrain quality one level at
// a time (0 full quality … 5 lowest), at most once a second, and raises it again one level after
// each calm back-off. The back-off starts at 10 s and doubles, up to 300 s, whenever the quality
// has to drop again soon after a recovery, so a card that cannot hold a level stops oscillating.
// What each level does is the frame pass's business (setters on the terrain renderer).
//
// Concurrency: a Governor is touched by the UI thread only; MAX_REACHED is read by the usage
// reports from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace quarrend::render {

namespace governor {

using Clock = std::chrono::steady_clock;

// The highest level reached in this run (only ever raised).
extern std::atomic<uint8_t> MAX_REACHED;
// Raises MAX_REACHED to at least `level`.
void note_level(uint8_t level);

inline constexpr uint8_t kMaxLevel = 5;
inline constexpr Clock::duration kFirstBackoff = std::chrono::seconds(10);
inline constexpr Clock::duration kLongestBackoff = std::chrono::seconds(300);

}  // namespace governor

struct Governor {
  std::optional<governor::Clock::time_point> last_change;
  // Since when the load has stayed calm (below 0.7).
  std::optional<governor::Clock::time_point> calm_since;
  std::optional<governor::Clock::time_point> last_recovery;
  // None: the first back-off, 10 s.
  std::optional<governor::Clock::duration> backoff;
  uint8_t level = 0;

  // One step with the fraction of video memory in use (none: unknown, taken as 0), whether an
  // allocation was refused since the last step, and the time. Returns the new level when it
  // changed.
  std::optional<uint8_t> step(std::optional<float> usage, bool pressure, governor::Clock::time_point now);

  // The next step moves straight to this level (0 to 5) and reports it if it differs; for tests of
  // what the levels do.
  void force_level(uint8_t next) { forced = next > governor::kMaxLevel ? governor::kMaxLevel : next; }
  std::optional<uint8_t> forced;

  governor::Clock::duration current_backoff() const { return backoff.value_or(governor::kFirstBackoff); }
};

}  // namespace quarrend::render
