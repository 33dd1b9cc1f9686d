// Objects of the export: every schematic variant translated into export block ids
// (`ResolvedSchematic`), the world position of every pasted object (`Placement`), and the index
// from each chunk to the placements whose footprint touches it. Rotated and trunk-extended
// variants are made on demand and shared through two caches, so a forest of one tree schematic
// holds only a few resolved copies.
//
// Built on the thread that builds the world configuration; afterwards read-only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "core/worldgen/palette.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen {

struct ResolvedSchematic {
  std::vector<uint16_t> blocks;  // export ids in the schematic's cell order; air is 0
  uint32_t size_x = 0;
  uint32_t size_y = 0;
  uint32_t size_z = 0;
  // The schematic cell that lands on the target cell, one block above the ground.
  int32_t anchor_x = 0;
  int32_t anchor_y = 0;
  int32_t anchor_z = 0;

  bool operator==(const ResolvedSchematic&) const = default;
};

// One pasted object: the world position of its corner cell (smallest x, y, z) and its variant.
struct Placement {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint32_t schematic = 0;  // index into the resolved list

  bool operator==(const Placement&) const = default;
};

// (cx, cz) to the indices of the placements touching that chunk, in creation order.
using ChunkPlacements = std::map<std::pair<int32_t, int32_t>, std::vector<uint32_t>>;

// One object scattered by an object layer.
struct ScatteredObject {
  uint64_t slot = 0;   // position among the loaded schematics of its layer
  int32_t x = 0;       // cell inside the map
  int32_t z = 0;
  uint8_t layer = 0;   // 1-based object layer; 0 for none
  uint8_t turns = 0;   // quarter turns; only the two low bits count
  uint8_t trunk = 0;   // extra trunk blocks

  bool operator==(const ScatteredObject&) const = default;
};

// Appends the schematic translated into export ids and returns its index: every non-air palette
// entry is interned with its waterlogged twin; air entries, and cells whose palette index lies
// past the palette, become 0. Fails only when the palette would overflow.
[[nodiscard]] Result<uint32_t> resolve_schematic(std::vector<ResolvedSchematic>& resolved, Palette& palette,
                                                 WaterloggedMap& waterlogged, const core::Schematic& schematic);

struct ObjectPlacements {
  std::vector<ResolvedSchematic> schematics;
  std::vector<Placement> placements;
  ChunkPlacements chunk_placements;
};

// Resolves the layer schematics, the placed schematics, then places the scattered objects and the
// hand-placed objects (in this order), skipping what refers to nothing. Ground heights come from
// the project.
[[nodiscard]] Result<ObjectPlacements> build_object_placements(const core::TerrainProject& project,
                                                               std::span<const ScatteredObject> scattered,
                                                               Palette& palette, WaterloggedMap& waterlogged);

}  // namespace quarrend::core::worldgen
