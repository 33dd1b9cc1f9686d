// Compaction of a project's layer stacks: every block of the six grids offered to
// `StackGrid::compact_uniform`, so that blocks that became 256 identical stacks after a whole-map
// paint or an undo take the uniform form again. Changes forms only, never content.
//
// Needs the project alone; the work runs on the data-parallel pool inside each grid.
#pragma once

namespace quarrend::core {

struct TerrainProject;

void compact_stacks(TerrainProject& project);

}  // namespace quarrend::core
