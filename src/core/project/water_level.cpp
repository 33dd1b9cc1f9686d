#include "core/project/water_level.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core {

int16_t cell_water_level(const TerrainProject& project, uint64_t index) {
  // A drained cell's level is its own floor, so it never counts as under water until the sea
  // rises above the mark.
  return water_level_of(project.tile_water_at(index), project.water_level, project.height_at(index));
}

bool cell_under_water(const TerrainProject& project, uint64_t index) {
  const int16_t block = round_saturating<int16_t>(project.height_at(index));
  return block < cell_water_level(project, index);
}

}  // namespace quarrend::core
