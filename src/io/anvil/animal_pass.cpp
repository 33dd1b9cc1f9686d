#include "io/anvil/animal_pass.hpp"

namespace quarrend::io::anvil {

std::vector<MobSpawn> apply_animals(const ChunkBlocks&, const ColumnTops&, const WorldConfig&,
                                    const core::TerrainProject&, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  return {};
}

void name_one_donkey(std::vector<MobChunk>&, uint64_t, uint64_t, const core::TerrainProject&, uint32_t) {}

}  // namespace quarrend::io::anvil
