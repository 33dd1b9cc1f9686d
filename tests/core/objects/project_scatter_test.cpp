#include "core/objects/project_scatter.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "scatter_fixtures.hpp"

namespace quarrend::core::objects {
namespace {

TerrainProject project_with_objects(uint32_t w, uint32_t d) {
  TerrainProject p = TerrainProject::new_flat(w, d).value();
  p.object_layers = {testing::layer({testing::entry(testing::solid_box(3, 2, 3, {1, 0, 1}))}),
                     testing::layer({testing::entry(testing::tree(), 1.0f, true, 2)}, 0.7f, true)};
  CombinedLayer c;
  c.name = "forest";
  c.components = {combined_ref::Material{1}, combined_ref::Stack{LayerKind::Object, 2}};
  p.combined_layers = {c};
  return p;
}

TEST(ProjectScatter, CombinedLayersAddTheirObjectsToPlacementsOnly) {
  TerrainProject p = project_with_objects(64, 64);
  for (uint32_t i = 0; i < 64 * 64; i += 5) p.stack_grid_mut(LayerKind::Combined).add_layer(i, 1, 255);
  p.set_height_at(0, 80.4f);

  const ScatterResult plain = object_samples_with_slots(p, p.stacks[index_of(LayerKind::Object)]);
  EXPECT_TRUE(plain.samples.empty());
  EXPECT_EQ(plain.free_slots, (std::vector<uint64_t>{0, 0, 0}));

  const PlacementResult r = placements_with_slots(p);
  ASSERT_FALSE(r.placements.empty());
  EXPECT_EQ(r.free_slots[1], 0u);
  EXPECT_GT(r.free_slots[2], 0u);
  // The tree is anchored at its trunk's foot (origin y 0): corners sit at the rounded ground
  // height, 80 on the raised cell 0 (whose corner is (−1, −1)) and 64 elsewhere.
  for (const Placement& pl : r.placements) {
    EXPECT_EQ(pl.layer_id, 2);
    EXPECT_LE(pl.trunk, 2);
    EXPECT_EQ(pl.y, pl.x == -1 && pl.z == -1 ? 80 : 64);
  }
}

TEST(ProjectScatter, GroundHeightReadsTheNearestCellOnTheMap) {
  TerrainProject p = TerrainProject::new_flat(8, 4).value();
  p.set_height_at(7 + 3 * 8, 90.5f);
  p.set_height_at(0, -3.5f);
  struct Case {
    int32_t x, z, height;
  };
  for (Case c : {Case{7, 3, 91}, Case{100, 100, 91}, Case{-5, -9, -4}, Case{3, 1, 64}}) {
    PlacedObject o;
    o.x = c.x;
    o.z = c.z;
    EXPECT_EQ(ground_height(o, p), c.height) << c.x << "," << c.z;
  }
}

// Several object layers and a combined layer holding an object layer, painted all over a map
// wide enough for many bands: one worker and all workers place the same objects.
TEST(ProjectScatter, PlacementsDoNotDependOnTheThreadCount) {
  TerrainProject p = project_with_objects(512, 384);
  p.object_layers.push_back(testing::layer({testing::entry(testing::solid_box(1, 3, 1)), testing::entry(testing::tree(), 2.0f)}, 0.3f, true));
  StackGrid& objects = p.stack_grid_mut(LayerKind::Object);
  StackGrid& combined = p.stack_grid_mut(LayerKind::Combined);
  for (uint32_t i = 0; i < 512 * 384; ++i) {
    const uint32_t h = cell_hash(99, i, 1);
    if (h % 4 == 0) objects.add_layer(i, 1 + (h >> 4) % 3, static_cast<uint8_t>(h >> 12));
    if (h % 7 == 0) combined.add_layer(i, 1, static_cast<uint8_t>(h >> 20));
    p.set_height_at(i, static_cast<float>(h % 13));
  }
  PlacementResult one;
  tbb::task_arena(1).execute([&] { one = placements_with_slots(p); });
  const PlacementResult all = placements_with_slots(p);
  EXPECT_GT(one.placements.size(), 1000u);
  EXPECT_EQ(one.placements, all.placements);
  EXPECT_EQ(one.free_slots, all.free_slots);
}

}  // namespace
}  // namespace quarrend::core::objects
