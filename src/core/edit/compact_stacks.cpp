/*
 * Goes through the project's stack grids in turn and has each compact itself.
 */
#include "core/edit/compact_stacks.hpp"

#include "core/project/terrain_project.hpp"

namespace quarrend::core {

void compact_stacks(TerrainProject& project) {
  for (StackGrid& grid : project.stacks) grid.compact_uniform();
}

}  // namespace quarrend::core
