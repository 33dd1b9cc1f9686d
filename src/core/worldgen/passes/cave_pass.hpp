// The cave pass of the export.
#pragma once

#include <cstdint>
#include <vector>

#include "core/worldgen/chunk_blocks.hpp"
#include "core/worldgen/perf_accum.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen {

struct WorldConfig;

// Carves the vanilla caves and the painted feature layers into the chunk; returns the fluid
// updates of the springs it placed.
[[nodiscard]] std::vector<FluidTick> apply_feature_layers(ChunkBlocks& blocks, ColumnTops& tops,
                                                          const WorldConfig& config,
                                                          const core::TerrainProject& project, int32_t cx, int32_t cz,
                                                          int32_t min_y, int32_t max_y, PerfAccum& perf);

}  // namespace quarrend::core::worldgen
