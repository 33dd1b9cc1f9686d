#include "io/anvil/cave_pass.hpp"

namespace quarrend::io::anvil {

std::vector<FluidTick> apply_feature_layers(ChunkBlocks&, ColumnTops&, const WorldConfig&, const core::TerrainProject&,
                                            int32_t, int32_t, int32_t, int32_t, PerfAccum&) {
  return {};
}

}  // namespace quarrend::io::anvil
