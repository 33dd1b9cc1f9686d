// The GPU quality governor in its first form: it stays at level 0 (full quality). Tests and the
// later measuring form drive it through `force_level`, which the next step reports as a change.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include <chrono>

namespace quarrend::render {

class Governor {
 public:
  struct Step {
    bool changed = false;
    uint8_t level = 0;
  };

  // One step with the video-memory usage (none: unknown), whether an allocation was refused and
  // the time.
  Step step(std::optional<float> usage_percent, bool refused, std::chrono::steady_clock::time_point now);
  uint8_t level() const { return level_; }
  // The next step moves to this level (0 to 5).
  void force_level(uint8_t level) { forced_ = level > 5 ? 5 : level; }

 private:
  uint8_t level_ = 0;
  std::optional<uint8_t> forced_;
};

}  // namespace quarrend::render
