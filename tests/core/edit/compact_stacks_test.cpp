// Compaction turns blocks of identical stacks uniform in every grid and keeps every stack.
#include "core/edit/compact_stacks.hpp"

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"

namespace quarrend::core {
namespace {

TEST(CompactStacks, EveryGridsFullBlocksBecomeUniform) {
  TerrainProject p = TerrainProject::new_flat(32, 16).value();
  for (LayerKind kind : kLayerKinds) {
    StackGrid& g = p.stack_grid_mut(kind);
    for (uint32_t z = 0; z < 16; ++z) {
      for (uint32_t x = 0; x < 16; ++x) g.add_layer(x + z * 32, 2, 77);  // block 0 full
    }
    g.add_layer(20, 1, 5);  // block 1 holds one cell
  }
  compact_stacks(p);
  for (LayerKind kind : kLayerKinds) {
    const StackGrid& g = p.stacks[index_of(kind)];
    EXPECT_NE(g.blocks()[0].uniform(), nullptr) << name_of(kind);
    EXPECT_EQ(g.blocks()[1].uniform(), nullptr) << name_of(kind);
    EXPECT_EQ(g.entries(), 257u);
    EXPECT_EQ(g.get(15 + 15 * 32).size(), 1u);
    EXPECT_EQ(g.get(20)[0], (LayerInst{1, 5}));
  }
}

}  // namespace
}  // namespace quarrend::core
