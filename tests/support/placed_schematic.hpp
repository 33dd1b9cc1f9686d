// A small two-colour schematic and its placement on a project through an object layer: what the
// tests of billboards start from. Red wool below blue wool, so every view of it, from the side or
// from above, shows both colours and nothing else.
#pragma once

#include <cstdint>
#include <memory>

#include "core/project/terrain_project.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::test {

// 2 × 4 × 2 blocks: two levels of red wool under two levels of blue wool, anchored at its foot.
inline std::shared_ptr<const core::Schematic> red_under_blue() {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:air", "minecraft:red_wool", "minecraft:blue_wool"};
  s->air_mask = core::schematic::compute_air_mask(s->palette);
  s->size = {2, 4, 2};
  s->origin = {1, 0, 1};
  s->blocks.assign(2 * 4 * 2, 0);
  for (size_t y = 0; y < 4; ++y) {
    for (size_t z = 0; z < 2; ++z) {
      for (size_t x = 0; x < 2; ++x) s->blocks[s->index(x, y, z)] = y < 2 ? 1 : 2;
    }
  }
  return s;
}

// Appends an object layer holding `schematic` at full density and paints it over the square of
// `side` cells from (x, z); the layer's id is its position in the list, from 1.
inline uint8_t place_objects(core::TerrainProject& project, std::shared_ptr<const core::Schematic> schematic,
                             uint32_t x, uint32_t z, uint32_t side = 1) {
  core::ObjectLayer layer;
  layer.name = "test objects";
  layer.color = {200, 30, 30};
  layer.density = 1.0f;
  core::SchematicEntry entry;
  entry.name = "red under blue";
  entry.schematic = std::move(schematic);
  layer.schematics = {entry};
  project.object_layers.push_back(layer);
  const auto id = static_cast<uint8_t>(project.object_layers.size());
  core::StackGrid& grid = project.stack_grid_mut(core::LayerKind::Object);
  for (uint32_t dz = 0; dz < side; ++dz) {
    for (uint32_t dx = 0; dx < side; ++dx) {
      grid.add_layer(static_cast<uint32_t>((x + dx) + uint64_t{z + dz} * project.width), id, 255);
    }
  }
  return id;
}

}  // namespace quarrend::test
