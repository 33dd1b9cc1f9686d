// The vertical range of the exported world: the project's lowest and highest heights widened to
// whole 16-block sections and clamped to what the game accepts. Every buffer and section of an
// export is laid out on this range, never on the project's raw one.
#pragma once

#include <cstdint>

namespace quarrend::core::worldgen {

// The game's limits on a world's build range.
inline constexpr int32_t kLowestBottom = -2032;
inline constexpr int32_t kHighestBottom = 2016;
inline constexpr int32_t kHighestTop = 2032;

struct WorldRange {
  int32_t bottom = 0;  // lowest block y, a multiple of 16
  int32_t height = 0;  // number of layers, a multiple of 16, at least 16
  // Whether the limits moved the range (rounding to sections alone does not count).
  bool clamped = false;

  int32_t top() const { return bottom + height; }  // one above the highest block y
  int32_t max_y() const { return top() - 1; }       // highest block y
};

// lo = floor(lowest / 16) × 16, hi = ceil(highest / 16) × 16, height at least 16; the bottom is
// clamped to -2032..2016 and the top to at most 2032. -64..320 gives bottom -64, height 384.
WorldRange clamp_height_range(int16_t lowest, int16_t highest);

}  // namespace quarrend::core::worldgen
