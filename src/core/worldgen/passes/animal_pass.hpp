// The animal pass of the export: passive mobs spawned on the terrain, written to entity files.
// Groups of one species are drawn from the spawn table of the biome under the chunk's corner and
// placed on their ground blocks; every choice is a hash of the chunk coordinates, so the animals
// of a chunk do not depend on thread count or chunk order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/worldgen/chunk_job.hpp"
#include "core/worldgen/mob_spawn.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen {

// The animals of one chunk of a region.
struct MobChunk {
  int32_t cx = 0;
  int32_t cz = 0;
  std::vector<MobSpawn> mobs;
};

// The custom name of the one tame donkey an export may hold.
inline constexpr std::string_view kDonkeyName = "Bramble";

// The animals that spawn on the chunk's surface (none when the animals step is off or the chunk
// lies outside the map), for the configuration's target. Reads only; called from chunk workers in
// parallel. An animal stands at its column's top, at most the configuration's max_y.
[[nodiscard]] std::vector<MobSpawn> apply_animals(const ChunkJob& job);

// May turn one animal of the export into a named donkey; `chunks` are the region's chunks with
// animals, in the region's chunk order. Only the region the map size hashes to (of
// `region_count`) names one, so an export holds at most one; at most one record changes.
void name_one_donkey(std::vector<MobChunk>& chunks, uint64_t region_index, uint64_t region_count,
                     const core::TerrainProject& project, uint32_t data_version);

}  // namespace quarrend::core::worldgen
