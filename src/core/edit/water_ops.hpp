// The water edits behind the flood-fill and sponge tools: fill a basin with water or lava, lower a
// body of water by one block, drain a connected body, rewet drained cells and clear every drained
// mark. Each returns the journal of the cells it changed (in change order, with their old values)
// for one undo step; no journal means nothing was done.
//
// The connected edits walk breadth-first from the clicked cell (neighbours left, right, up, down;
// a cell is marked when queued, so it is examined once) with one visited bit per map cell. The
// journal's rectangle bounds every cell taken from the queue, changed or not. A cell whose tile
// cannot be loaded is neither examined nor walked through; it is counted in `faulted_cells`.
//
// Block height r of a cell: its height rounded half away from zero, saturated to 16 bits. Its
// water level L is cell_water_level. Clicked cells lie inside the map (a caller's limit).
//
// Concurrency: the caller holds the project alone; everything runs on its thread.
#pragma once

#include <cstdint>

#include "core/edit/edit_changes.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::water_ops {

// The level a flood fill at the cell uses: r on dry ground (L < r), else one block above L.
int16_t next_fill_level(const TerrainProject& project, uint64_t x, uint64_t z);

// Writes `level` (limited to the project's height bounds) and `fluid` into the cells connected to
// the clicked one whose r is at most the level; the clicked cell is examined whatever its r.
[[nodiscard]] WaterResult flood_fill_journaled(TerrainProject& project, uint64_t x, uint64_t z, int16_t level,
                                               uint8_t fluid);
// Lowers the connected local water one block, dropping cells that reach the sea or their ground.
// At a cell that follows the sea, the sea level itself drops one block: the journal then spans the
// map and holds no cell.
[[nodiscard]] WaterResult lower_water_journaled(TerrainProject& project, uint64_t x, uint64_t z);
// Dries the connected water of the clicked cell's fluid: cells below the sea get a drained mark
// holding the sea level of now, the others lose their local water.
[[nodiscard]] WaterResult drain_water_journaled(TerrainProject& project, uint64_t x, uint64_t z);
// The connected drained cells follow the sea level again.
[[nodiscard]] WaterResult rewet_water_journaled(TerrainProject& project, uint64_t x, uint64_t z);
// Every drained cell of the map follows the sea level again (rows of increasing z, then x).
[[nodiscard]] WaterResult clear_dry_water_journaled(TerrainProject& project);

}  // namespace quarrend::core::water_ops
