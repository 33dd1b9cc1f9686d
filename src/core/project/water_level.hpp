// The water level of one cell: its local water value read against the project's sea level. The
// constraint test, the water edits and the water nodes all ask this, so the table lives once here.
//
//   local value w                         level
//   -32768 (no local water)               the project's water_level S
//   -25000..=-15000 (drained, d=-20000-w)  S when S > d, else the cell's floor height (dry)
//   > 0                                   max(w, S)
//   anything else                         w
//
// Reads only; safe from many threads at once (cell reads go through the project's accessors).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/numeric.hpp"

namespace quarrend::core {

struct TerrainProject;

// A local water value meaning "no local water".
inline constexpr int16_t kNoLocalWater = -32768;
// Drained marks: d = kDrainedBase - w for w in [kDrainedLow, kDrainedHigh].
inline constexpr int16_t kDrainedLow = -25000;
inline constexpr int16_t kDrainedHigh = -15000;
inline constexpr int32_t kDrainedBase = -20000;

// Whether a local water value is a drained mark.
constexpr bool is_drained(int16_t w) { return w >= kDrainedLow && w <= kDrainedHigh; }
// The sea level a drained mark was made at: the cell stays dry while the sea is at most this.
constexpr int32_t drained_level(int16_t w) { return kDrainedBase - int32_t{w}; }
// The mark a cell drained at sea level `level` stores (the level within -5000..5000, so the
// mark lands inside the drained range).
constexpr int16_t drained_mark(int16_t level) { return static_cast<int16_t>(kDrainedBase - int32_t{level}); }

// The table above on the values themselves, for callers that hold a cell's values rather than the
// project (the status bar's readout): `height` is the cell's terrain height.
inline int16_t water_level_of(int16_t w, int16_t sea, float height) {
  if (w == kNoLocalWater) return sea;
  if (is_drained(w)) {
    if (sea > drained_level(w)) return sea;
    return saturating_cast<int16_t>(std::floor(height));
  }
  if (w > 0) return std::max(w, sea);
  return w;
}

// The level of cell `index` (x + z * width, inside the map).
int16_t cell_water_level(const TerrainProject& project, uint64_t index);

// True when the cell's block height lies strictly below its water level.
bool cell_under_water(const TerrainProject& project, uint64_t index);

}  // namespace quarrend::core
