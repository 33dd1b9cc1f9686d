#include "core/project/water_level.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core {

int16_t cell_water_level(const TerrainProject& project, uint64_t index) {
  const int16_t w = project.tile_water_at(index);
  const int16_t sea = project.water_level;
  if (w == kNoLocalWater) return sea;
  if (w >= kDrainedLow && w <= kDrainedHigh) {
    const int32_t mark = kDrainedBase - w;
    if (sea > mark) return sea;
    // Drained: the cell's own floor, so it never counts as under water until the sea rises
    // above the mark.
    return saturating_cast<int16_t>(std::floor(project.height_at(index)));
  }
  if (w > 0) return std::max(w, sea);
  return w;
}

bool cell_under_water(const TerrainProject& project, uint64_t index) {
  const int16_t block = round_saturating<int16_t>(project.height_at(index));
  return block < cell_water_level(project, index);
}

}  // namespace quarrend::core
