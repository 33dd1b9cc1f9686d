// Chunk filling: the project's cells under one chunk become a column-complete block buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/worldgen/chunk_blocks.hpp"


namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen {

struct WorldConfig;

// Fills the chunk (cx, cz) from the project: the buffer is resized to the configuration's sections and
// every block set; `tops` gets one more than the highest block written in each column (min_y + 1
// for columns outside the map, which get only the bedrock floor). Each column gets bedrock with
// random bedrock above it, deepslate up to y 0 and stone above, the surface material's ten top
// blocks (mixed, banded or smoothed), water or lava, ground covers, then the pasted objects; cover,
// smoothing and object blocks under water take their waterlogged twins. Never fails: a name the
// palette lacks gives stone.
//
// May be called from every pool worker at once: the project and configuration are only read, the
// buffer and tops belong to the caller, and each thread reuses its own scratch lists.
void fill_chunk(int32_t cx, int32_t cz, const core::TerrainProject& project, const WorldConfig& config,
                ChunkBlocks& blocks, ColumnTops& tops);

// fill_chunk into a reused buffer of which the sections from `air_from` up are known to hold only
// air (kAirUnknown: nothing is known): when the buffer already has the configuration's size,
// those sections are not cleared again. Returns the index of the first section from which the
// filled buffer holds only air (the section above the highest `tops`), for the passes and the
// encoder that come after. The blocks come out as fill_chunk makes them.
size_t fill_chunk_reusing(int32_t cx, int32_t cz, const core::TerrainProject& project, const WorldConfig& config,
                          ChunkBlocks& blocks, ColumnTops& tops, size_t air_from);

}  // namespace quarrend::core::worldgen
