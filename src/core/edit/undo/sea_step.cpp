/*
 * Builds a packed step without tile records, so applying it writes back just the sea level.
 */
#include "core/edit/undo/sea_step.hpp"

#include <memory>

#include "core/project/terrain_project.hpp"

namespace quarrend::core {

std::optional<UndoDiff> sea_level_step(const TerrainProject& project, int16_t before) {
  if (project.water_level == before) return std::nullopt;
  auto packed = std::make_unique<PackedPatch>();
  packed->water_changed = true;
  packed->water_before = before;
  packed->water_after = project.water_level;
  // Corners are inclusive: width 512 ends at 511, and a zero side stays 0.
  packed->rect = {0, 0, project.width == 0 ? 0 : project.width - 1, project.depth == 0 ? 0 : project.depth - 1};
  UndoDiff diff;
  // Read before the move below empties `packed`.
  diff.rect = packed->rect;
  diff.patch = std::move(packed);
  return diff;
}

}  // namespace quarrend::core
