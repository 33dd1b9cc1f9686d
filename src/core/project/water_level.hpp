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

#include <cstdint>

namespace quarrend::core {

struct TerrainProject;

// A local water value meaning "no local water".
inline constexpr int16_t kNoLocalWater = -32768;
// Drained marks: d = kDrainedBase - w for w in [kDrainedLow, kDrainedHigh].
inline constexpr int16_t kDrainedLow = -25000;
inline constexpr int16_t kDrainedHigh = -15000;
inline constexpr int32_t kDrainedBase = -20000;

// The level of cell `index` (x + z * width, inside the map).
int16_t cell_water_level(const TerrainProject& project, uint64_t index);

// True when the cell's block height lies strictly below its water level.
bool cell_under_water(const TerrainProject& project, uint64_t index);

}  // namespace quarrend::core
