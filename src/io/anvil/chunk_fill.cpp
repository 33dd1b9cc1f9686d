#include "io/anvil/chunk_fill.hpp"

#include "io/anvil/world_config.hpp"

namespace quarrend::io::anvil {

// Placeholder until filling lands: an all-air buffer of the right size.
void fill_chunk(int32_t, int32_t, const core::TerrainProject&, const WorldConfig& config, ChunkBlocks& blocks,
                ColumnTops& tops) {
  blocks.assign(section_count(config.min_y, config.max_y) * kSectionBlocks, 0);
  tops.fill(static_cast<int16_t>(config.min_y + 1));
}

}  // namespace quarrend::io::anvil
