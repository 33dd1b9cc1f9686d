#include "core/worldgen/height_range.hpp"

#include <algorithm>

namespace quarrend::core::worldgen {
namespace {

int32_t floor16(int32_t v) { return (v >> 4) * 16; }
int32_t ceil16(int32_t v) { return -floor16(-v); }

}  // namespace

WorldRange clamp_height_range(int16_t lowest, int16_t highest) {
  const int32_t lo = floor16(lowest);
  const int32_t hi = ceil16(highest);
  const int32_t h16 = std::max(hi - lo, 16);
  const int32_t bottom = std::clamp(lo, kLowestBottom, kHighestBottom);
  const int32_t top = std::min(bottom + h16, kHighestTop);
  WorldRange r;
  r.bottom = bottom;
  r.height = top - bottom;
  r.clamped = bottom != lo || r.height != h16;
  return r;
}

}  // namespace quarrend::core::worldgen
