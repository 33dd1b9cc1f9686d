#include "core/objects/usage.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

namespace quarrend::core::objects {
namespace {

// A 40 × 20 map (its right and bottom blocks are partly outside it): surfaces and biomes by a
// pattern, covers in sparse, dense and uniform blocks, stacks of several instances, and a few
// instances of other kinds.
TerrainProject mixed_project() {
  TerrainProject p = TerrainProject::new_flat(40, 20).value();
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_surface_at(i, static_cast<uint8_t>(i % 7));
    p.set_biome_at(i, static_cast<uint8_t>(200 + i % 3));
  }
  StackGrid& covers = p.stack_grid_mut(LayerKind::GroundCover);
  // The first block whole with one short stack, then made uniform.
  for (uint32_t z = 0; z < 16; ++z) {
    for (uint32_t x = 0; x < 16; ++x) {
      covers.add_layer(z * 40 + x, 3, 255);
      covers.add_layer(z * 40 + x, 9, 40);
    }
  }
  covers.compact_uniform();
  // A few cells of the edge block, one with a stack of four.
  for (uint32_t id : {1u, 2u, 5u, 250u}) covers.add_layer(19 * 40 + 39, static_cast<uint8_t>(id), 100);
  covers.add_layer(17 * 40 + 33, 2, 10);
  p.stack_grid_mut(LayerKind::Object).add_layer(5, 1, 255);
  p.stack_grid_mut(LayerKind::Annotation).add_layer(799, 4, 255);
  return p;
}

// The same counts, one cell at a time through the project's accessors.
Usage naive_usage(const TerrainProject& p) {
  Usage u;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    ++u.materials[p.surface_at(i)];
    ++u.biomes[p.biome_at(i)];
    for (LayerKind kind : kLayerKinds) {
      for (const LayerInst& inst : p.stack_at(kind, static_cast<uint32_t>(i))) ++u.layers[index_of(kind)][inst.id];
    }
  }
  return u;
}

TEST(Usage, CountsEveryCellAsTheCellByCellWalkDoesWhateverTheBlockForms) {
  const TerrainProject p = mixed_project();
  ASSERT_NE(p.stacks[index_of(LayerKind::GroundCover)].blocks()[0].uniform(), nullptr);
  const Usage got = usage(p);
  const Usage want = naive_usage(p);
  EXPECT_EQ(got.materials, want.materials);
  EXPECT_EQ(got.biomes, want.biomes);
  EXPECT_EQ(got.layers, want.layers);
  // The uniform block counts its 256 cells once each, beside the two edge-block cells.
  const Counts256& covers = got.layers[index_of(LayerKind::GroundCover)];
  EXPECT_EQ(covers[3], 256u);
  EXPECT_EQ(covers[9], 256u);
  EXPECT_EQ(covers[2], 2u);
  EXPECT_EQ(covers[250], 1u);
  EXPECT_EQ(got.materials[0], 115u);  // 800 cells, indices 0, 7, ..., 798
  EXPECT_EQ(got.layers[index_of(LayerKind::Annotation)][4], 1u);
}

TEST(Usage, GivesTheSameCountsOnOneThreadAndOnEight) {
  const TerrainProject p = mixed_project();
  Usage one, eight;
  tbb::task_arena(1).execute([&] { one = usage(p); });
  tbb::task_arena(8).execute([&] { eight = usage(p); });
  EXPECT_EQ(one.materials, eight.materials);
  EXPECT_EQ(one.biomes, eight.biomes);
  EXPECT_EQ(one.layers, eight.layers);
}

TEST(Usage, AMapWithoutStacksCountsOnlyItsPlanes) {
  const TerrainProject p = TerrainProject::new_flat(3, 5).value();
  const Usage got = usage(p);
  EXPECT_EQ(got.materials[p.surface_at(0)], 15u);
  for (const Counts256& kind : got.layers) EXPECT_EQ(kind, Counts256{});
}

}  // namespace
}  // namespace quarrend::core::objects
