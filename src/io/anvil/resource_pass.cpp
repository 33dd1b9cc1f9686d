/*
 * Defines the pass with an empty body, so a call leaves the blocks unchanged.
 */
#include "io/anvil/resource_pass.hpp"

namespace quarrend::io::anvil {

void apply_post_processing(ChunkBlocks&, const ColumnTops&, const WorldConfig&, const core::TerrainProject&, int32_t,
                           int32_t, int32_t, int32_t, PerfAccum&) {}

}  // namespace quarrend::io::anvil
