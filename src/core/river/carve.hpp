// Carving a river path set into a project (`river::apply_river`): the terrain along the river is
// lowered into a bed shaped by the set's riverbed profile, the banks are blended down toward the
// river, the bed is filled with water up to a surface derived from the bank levels
// (core/river/levels.hpp), and dry cells bordering the water are raised so that it stays
// contained (`river::contain_water`). Carving only lowers terrain and only adds or raises water;
// containment only raises dry border cells.
//
// The per-cell records cover only the work box around the samples; the containment maps hold only
// cells near the carved area (open-addressing maps, core/river/cell_map.hpp).
//
// Runs on the caller's thread without inner parallelism, on a project the caller owns alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/edit/undo/undo_redo.hpp"
#include "core/river/levels.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::river {

// Carves `branches` (anchor points already prepended) into the project. Returns the inclusive
// rectangle that bounds every cell the call changed, or nothing when fewer than two samples
// result, the work box is empty or no cell changed (the height range is then not marked stale).
// The map has at least one cell in each direction.
std::optional<CellRect> apply_river(TerrainProject& project, std::span<const Branch> branches,
                                    const PathDefaults& defaults);

// The containment pass over `expanded` (the carved box grown by one cell, clamped into the map):
// `changed` holds one flag per cell of `box` (row-major) for the cells the carve changed. Raises
// every dry border cell of the water within 8 cells of a change to the water surface it borders,
// and one block higher within 7 steps of a place where the surface steps down. Returns
// `expanded` grown to include every raised cell.
CellRect contain_water(TerrainProject& project, const CellRect& box, std::span<const uint8_t> changed,
                       const CellRect& expanded);

// The 4-neighbours of (x, z) inside a width × depth map, in the order (x − 1, z), (x + 1, z),
// (x, z − 1), (x, z + 1), written to `out`; returns how many.
size_t neighbors(uint64_t x, uint64_t z, uint64_t width, uint64_t depth, std::array<std::array<uint64_t, 2>, 4>& out);

}  // namespace quarrend::core::river
