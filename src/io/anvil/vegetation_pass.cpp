/*
 * The four passes defined here have empty bodies: each call returns at once with the blocks as
 * they were, so the order of the calls makes no difference.
 */
#include "io/anvil/vegetation_pass.hpp"

namespace quarrend::io::anvil {

// Parameters stay unnamed because the body reads none.
void apply_cactus(ChunkBlocks&, const ColumnTops&, const WorldConfig&, const core::TerrainProject&, int32_t, int32_t,
                  int32_t, int32_t) {}
void apply_grass_patches(ChunkBlocks&, const ColumnTops&, const WorldConfig&, const core::TerrainProject&, int32_t,
                         int32_t, int32_t, int32_t) {}
void apply_flowers(ChunkBlocks&, const ColumnTops&, const WorldConfig&, const core::TerrainProject&, int32_t, int32_t,
                   int32_t, int32_t) {}
void apply_sugar_cane(ChunkBlocks&, const ColumnTops&, const WorldConfig&, const core::TerrainProject&, int32_t,
                      int32_t, int32_t, int32_t) {}

}  // namespace quarrend::io::anvil
