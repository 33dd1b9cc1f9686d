// How a project's map is used: cells per surface material, per biome and per layer id of each
// layer kind. The agent's project description and statistics and the export's report share it.
//
// Concurrency: reads the project only, on the calling thread and the TBB pool; the caller keeps
// the project unchanged for the duration of a call. Results never depend on the thread count.
#pragma once

#include <array>
#include <cstdint>

#include "core/layers/layer_kind.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::objects {

using Counts256 = std::array<uint64_t, 256>;

struct Usage {
  Counts256 materials{};  // cells by surface material index
  Counts256 biomes{};     // cells by biome index
  // By LayerKind value, then by layer id: the cells whose stack holds an instance of that id
  // (every instance of a stack counts once).
  std::array<Counts256, kLayerKindCount> layers{};
};

// Walks every cell's surface and biome, and every kind's stack grid block by block: a block held as
// one uniform stack counts that stack once for each of its cells inside the map.
Usage usage(const TerrainProject& project);

}  // namespace quarrend::core::objects
