// The vegetation passes of the export: cactus, grass patches, flowers and sugar cane.
#pragma once

#include <cstdint>
#include <vector>

#include "io/anvil/chunk_blocks.hpp"


namespace quarrend::core {
// A declaration is enough here because the passes take the project by reference; a source that
// reads its members needs the full definition.
struct TerrainProject;
}

namespace quarrend::io::anvil {

struct WorldConfig;

// `blocks` is the one argument not const, and nothing is returned, so a pass can hand back its
// result only through it.
void apply_cactus(ChunkBlocks& blocks, const ColumnTops& tops, const WorldConfig& config,
                  const core::TerrainProject& project, int32_t cx, int32_t cz, int32_t min_y, int32_t max_y);
// The last four arguments share one type: swapping `cx` with `cz` still compiles.
void apply_grass_patches(ChunkBlocks& blocks, const ColumnTops& tops, const WorldConfig& config,
                         const core::TerrainProject& project, int32_t cx, int32_t cz, int32_t min_y, int32_t max_y);
void apply_flowers(ChunkBlocks& blocks, const ColumnTops& tops, const WorldConfig& config,
                   const core::TerrainProject& project, int32_t cx, int32_t cz, int32_t min_y, int32_t max_y);
void apply_sugar_cane(ChunkBlocks& blocks, const ColumnTops& tops, const WorldConfig& config,
                      const core::TerrainProject& project, int32_t cx, int32_t cz, int32_t min_y, int32_t max_y);

}  // namespace quarrend::io::anvil
