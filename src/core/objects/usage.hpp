// How a project's map is used: cells per surface material, per biome and per layer id of each
// layer kind, and the span of its heights and water. The agent's project description and
// statistics and the export's report share it.
//
// The cell planes are read in bulk, in parallel: dense planes straight from their arrays, paged
// planes tile by tile, a tile whose stored form was never written counted once per extent from the
// blank tile the store shares for it (without loading or building it) and that count reused for
// every such tile. A 65536² map of which a few tiles were ever painted is thus counted in moments.
//
// Concurrency: reads the project only, on the calling thread and the TBB pool; the caller keeps
// the project unchanged for the duration of a call. Results never depend on the thread count.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/layers/layer_kind.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::objects {

using Counts256 = std::array<uint64_t, 256>;
// By LayerKind value, then by layer id: the cells whose stack holds an instance of that id (every
// instance of a stack counts once).
using LayerCounts = std::array<Counts256, kLayerKindCount>;

struct Usage {
  Counts256 materials{};  // cells by surface material index
  Counts256 biomes{};     // cells by biome index
  LayerCounts layers{};
};

// Walks every cell's surface and biome, and every kind's stack grid block by block: a block held as
// one uniform stack counts that stack once for each of its cells inside the map.
Usage usage(const TerrainProject& project);

// Only the layer counts of `usage`, from the stack grids; the cell planes are not read.
LayerCounts layer_usage(const TerrainProject& project);

// The heights' range and the cells under water, split by whether their water surface
// (`cell_water_level`) lies at or below the sea level or above it (a local lake).
struct HeightWaterSpan {
  std::optional<float> lowest;   // NaN heights skipped; none when every height is NaN
  std::optional<float> highest;
  uint64_t sea_cells = 0;    // water surface above the height, at or below the sea level
  uint64_t local_cells = 0;  // water surface above the height and above the sea level
};
HeightWaterSpan height_water_span(const TerrainProject& project);

// Both, reading each cell plane once: for a paged map, each stored tile is loaded once.
struct MapFigures {
  Usage usage;
  HeightWaterSpan span;
};
MapFigures map_figures(const TerrainProject& project);

}  // namespace quarrend::core::objects
