#include "core/worldgen/chunk_fill_rules.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace quarrend::core::worldgen {

size_t band_index(const BandTable& bands, int32_t y) {
  if (bands.widths.empty()) return 0;
  const int64_t period = bands.sum;
  if (period <= 0) return 0;
  int64_t t = (-static_cast<int64_t>(y)) % period;
  if (t < 0) t += period;
  int64_t running = 0;
  for (size_t i = 0; i < bands.widths.size(); ++i) {
    running += bands.widths[i];
    if (t < running) return i;
  }
  return bands.widths.size() - 1;
}

float smooth_fraction(float height) { return height - std::round(height) + 0.5f; }

int32_t smooth_step(float height, int32_t steps) {
  const int64_t k = core::saturating_cast<int64_t>(std::floor(static_cast<float>(steps) * smooth_fraction(height)));
  if (k < 0) return 1;
  return static_cast<int32_t>(std::min<int64_t>(k + 1, steps));
}

}  // namespace quarrend::core::worldgen
