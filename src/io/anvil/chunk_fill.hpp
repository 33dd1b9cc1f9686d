// Chunk filling: the project's cells under one chunk become a column-complete block buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "io/anvil/chunk_blocks.hpp"


namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::io::anvil {

struct WorldConfig;

// Fills the chunk (cx, cz) from the project: the buffer is resized to the configuration's sections and
// every block set; `tops` gets one more than the highest block written in each column.
void fill_chunk(int32_t cx, int32_t cz, const core::TerrainProject& project, const WorldConfig& config,
                ChunkBlocks& blocks, ColumnTops& tops);

}  // namespace quarrend::io::anvil
