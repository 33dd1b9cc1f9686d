// The animal pass of the export: passive mobs spawned on the terrain, written to entity files.
#pragma once

#include <cstdint>
#include <vector>

#include "io/anvil/chunk_blocks.hpp"
#include "io/anvil/mob_spawn.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::io::anvil {

struct WorldConfig;

// The animals of one chunk of a region.
struct MobChunk {
  int32_t cx = 0;
  int32_t cz = 0;
  std::vector<MobSpawn> mobs;
};

// The animals that spawn on the chunk's surface.
[[nodiscard]] std::vector<MobSpawn> apply_animals(const ChunkBlocks& blocks, const ColumnTops& tops,
                                                  const WorldConfig& config, const core::TerrainProject& project,
                                                  int32_t cx, int32_t cz, int32_t min_y, int32_t max_y,
                                                  uint32_t data_version);

// May turn one animal of the export into a named donkey; `chunks` are the region's chunks with
// animals, in the region's chunk order.
void name_one_donkey(std::vector<MobChunk>& chunks, uint64_t region_index, uint64_t region_count,
                     const core::TerrainProject& project, uint32_t data_version);

}  // namespace quarrend::io::anvil
