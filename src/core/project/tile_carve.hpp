// Moving one 512 × 512-cell square of a project between the project and a `Tile`: cutting its
// planes (and stacks) out, and writing a tile back over it. The undo history snapshots and
// restores the tiles an edit touches with these, and compares projects tile by tile.
//
// A tile of paged planes that cannot be loaded is an error of these operations (after the usual
// once-per-process report as "carve" or "blit"): a snapshot of blank stand-in cells must never be
// taken for terrain, and a restore that did not happen must not look as if it did.
//
// Concurrency: carving only reads the project and may run on many threads at once for different
// tiles of one shared project (no writer may change the stack grids meanwhile). `blit_into` needs
// the project alone. Neither holds a tile lock while the caller encodes or decodes the tile.
#pragma once

#include <cstdint>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "core/store/tile.hpp"

namespace quarrend::core {

// The five planes of tile (col, row) of the project, stacks empty, range computed, not dirty.
// col and row name a tile of the map.
[[nodiscard]] Result<Tile> carve_planes(const TerrainProject& project, uint64_t col, uint64_t row);

// The planes and the six layer-stack maps of tile (col, row).
[[nodiscard]] Result<Tile> carve(const TerrainProject& project, uint64_t col, uint64_t row);

// Writes the tile's planes over the square of tile (col, row) (its valid area when dense, the
// whole plane arrays when paged), then replaces every layer stack of the square by the tile's.
// The geometry comes from the project's size, not from the tile. When the paged planes cannot be
// loaded the stacks are still written and the plane error is returned.
[[nodiscard]] Status blit_into(const Tile& tile, TerrainProject& project, uint64_t col, uint64_t row);
// The two halves of `blit_into`. The planes of different tiles may be written on many threads at
// once (the paged store and disjoint dense squares allow it); the stacks take the project alone.
[[nodiscard]] Status blit_planes_into(const Tile& tile, TerrainProject& project, uint64_t col, uint64_t row);
void blit_stacks_into(const Tile& tile, TerrainProject& project, uint64_t col, uint64_t row);

}  // namespace quarrend::core
