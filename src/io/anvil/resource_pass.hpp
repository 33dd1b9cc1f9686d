// The resource pass of the export: ore veins and blobs carved into a filled chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "io/anvil/chunk_blocks.hpp"
#include "io/anvil/perf_accum.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::io::anvil {

struct WorldConfig;

// Places ores and stone blobs from the vanilla presets and the painted resource layers.
void apply_post_processing(ChunkBlocks& blocks, const ColumnTops& tops, const WorldConfig& config,
                           const core::TerrainProject& project, int32_t cx, int32_t cz, int32_t min_y, int32_t max_y,
                           PerfAccum& perf);

}  // namespace quarrend::io::anvil
