// Small schematics, object layers and painted grids for the scatter tests.
#pragma once

#include <memory>
#include <vector>

#include "core/layers/objects.hpp"
#include "core/schematic/schematic.hpp"
#include "core/store/stack_grid.hpp"

namespace quarrend::core::objects::testing {

// A box of sx × sy × sz solid blocks, anchored at `origin`.
inline std::shared_ptr<const Schematic> solid_box(uint16_t sx, uint16_t sy, uint16_t sz,
                                                  std::array<int32_t, 3> origin = {0, 0, 0}) {
  auto s = std::make_shared<Schematic>();
  s->palette = {"minecraft:air", "minecraft:stone"};
  s->air_mask = schematic::compute_air_mask(s->palette);
  s->size = {sx, sy, sz};
  s->origin = origin;
  s->blocks.assign(size_t{sx} * sy * sz, 1);
  return s;
}

// A 3 × 4 × 3 tree: a two-block trunk in the middle column under two full layers of leaves,
// anchored at the trunk's foot.
inline std::shared_ptr<const Schematic> tree() {
  auto s = std::make_shared<Schematic>();
  s->palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:oak_leaves"};
  s->air_mask = schematic::compute_air_mask(s->palette);
  s->size = {3, 4, 3};
  s->origin = {1, 0, 1};
  s->blocks.assign(36, 0);
  for (size_t y = 0; y < 2; ++y) s->blocks[s->index(1, y, 1)] = 1;
  for (size_t y = 2; y < 4; ++y) {
    for (size_t i = 0; i < 9; ++i) s->blocks[y * 9 + i] = 2;
  }
  return s;
}

inline SchematicEntry entry(std::shared_ptr<const Schematic> s, float weight = 1.0f, bool trunk = false,
                            uint8_t max_extra = 3) {
  SchematicEntry e;
  e.name = std::string(1, 'e');  // not a literal: GCC 12 at -O3 warns falsely (-Wrestrict) on one
  e.weight = weight;
  e.trunk_variation = {trunk, max_extra};
  e.schematic = std::move(s);
  return e;
}

inline ObjectLayer layer(std::vector<SchematicEntry> entries, float density = 1.0f, bool rotate = false) {
  ObjectLayer l;
  l.name = "objects";
  l.density = density;
  l.random_rotation = rotate;
  l.schematics = std::move(entries);
  return l;
}

inline StackGrid grid(uint32_t w, uint32_t d) {
  StackGrid g;
  g.fit(w, d);
  return g;
}

}  // namespace quarrend::core::objects::testing
