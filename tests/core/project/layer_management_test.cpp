/*
 * Checks the operations that remove, clear or fold layers of a TerrainProject by writing a few
 * cells, running one operation and reading the cells back. A StackGrid per LayerKind holds lists
 * of id and alpha for its cells, while planes such as surface and biome hold one value per cell
 * and are split into tiles. The plane operations and the fold return a Status, because a paged
 * tile may fail to load.
 */
#include "core/project/layer_management.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "failing_tiles.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

std::vector<LayerInst> stack_of(const TerrainProject& p, LayerKind k, uint32_t cell) {
  const StackSpan s = p.stack_at(k, cell);
  return {s.begin(), s.end()};
}

// Gives the 256 cells of the first 16 × 16 block the same stack, then has compact_uniform bring
// the block into its uniform form. The grid must be at least 16 cells wide and deep, or the
// indices would run into other cells.
void fill_block_uniform(TerrainProject& p, LayerKind k, std::vector<LayerInst> stack) {
  StackGrid& g = p.stack_grid_mut(k);
  for (uint32_t z = 0; z < 16; ++z) {
    for (uint32_t x = 0; x < 16; ++x) g.insert(x + z * g.width(), LayerStack(StackSpan(stack)));
  }
  g.compact_uniform();
}

TEST(LayerManagement, RemovingADefinitionRenumbersLaterIds) {
  TerrainProject p = flat(40, 40);
  StackGrid& g = p.stack_grid_mut(LayerKind::Object);
  // Removing id 2 takes out the middle instance and lowers 3 to 2, while 1 stays and the alphas
  // are untouched: {3, 30}, {2, 20}, {1, 10} becomes {2, 30}, {1, 10}.
  g.insert(20 + 20 * 40, LayerStack{{3, 30}, {2, 20}, {1, 10}});
  g.insert(21 + 20 * 40, LayerStack{{2, 5}});
  g.insert(22 + 20 * 40, LayerStack{{1, 7}});
  const uint64_t entries = g.entries();
  remove_layer_def(p, LayerKind::Object, 2);
  EXPECT_EQ(stack_of(p, LayerKind::Object, 20 + 20 * 40), (std::vector<LayerInst>{{2, 30}, {1, 10}}));
  EXPECT_TRUE(stack_of(p, LayerKind::Object, 21 + 20 * 40).empty());
  EXPECT_EQ(stack_of(p, LayerKind::Object, 22 + 20 * 40), (std::vector<LayerInst>{{1, 7}}));
  // entries() counts cells that hold a stack, not the instances inside. Two instances of id 2
  // disappear, but just the middle cell ends empty, so the count goes from 3 to 2.
  EXPECT_EQ(p.stacks[index_of(LayerKind::Object)].entries(), entries - 1);
}

TEST(LayerManagement, UniformBlocksStayUniformThroughARewrite) {
  struct Case {
    bool renumber;
    uint8_t id;
    std::vector<LayerInst> after;  // empty: the block ends empty
  };
  // The block starts as {2, 9}, {3, 9}. Clearing 3 drops one instance, removing definition 1
  // lowers both ids although no cell uses 1, and clearing 7 finds nothing to change.
  for (const Case& c : {Case{false, 3, {{2, 9}}}, Case{true, 1, {{1, 9}, {2, 9}}}, Case{false, 7, {{2, 9}, {3, 9}}}}) {
    TerrainProject p = flat(32, 32);
    fill_block_uniform(p, LayerKind::Resource, {{2, 9}, {3, 9}});
    ASSERT_EQ(p.stacks[index_of(LayerKind::Resource)].blocks()[0].form(), Block::Form::Uniform);
    if (c.renumber) {
      remove_layer_def(p, LayerKind::Resource, c.id);
    } else {
      clear_stack_layer(p, LayerKind::Resource, c.id);
    }
    const StackGrid& g = p.stacks[index_of(LayerKind::Resource)];
    EXPECT_EQ(g.blocks()[0].form(), Block::Form::Uniform) << int(c.id);
    EXPECT_EQ(stack_of(p, LayerKind::Resource, 15 + 15 * 32), c.after) << int(c.id);
    EXPECT_EQ(g.entries(), 256u);
  }
  // Clearing the sole layer of a uniform block must turn its form to Empty; a uniform block of
  // empty stacks would fail the last check.
  TerrainProject p = flat(32, 32);
  fill_block_uniform(p, LayerKind::Feature, {{4, 1}});
  clear_stack_layer(p, LayerKind::Feature, 4);
  EXPECT_EQ(p.stacks[index_of(LayerKind::Feature)].entries(), 0u);
  EXPECT_EQ(p.stacks[index_of(LayerKind::Feature)].blocks()[0].form(), Block::Form::Empty);
}

// Clearing a whole kind releases the grid's storage but keeps its width, which cell indices depend
// on when the grid is written again.
TEST(LayerManagement, ClearStackKindEmptiesTheGrid) {
  TerrainProject p = flat(20, 20);
  p.stack_grid_mut(LayerKind::GroundCover).add_layer(5, 1, 1);
  clear_stack_kind(p, LayerKind::GroundCover);
  EXPECT_EQ(p.stacks[0].entries(), 0u);
  EXPECT_FALSE(p.stacks[0].allocated());
  EXPECT_EQ(p.stacks[0].width(), 20u);
}

TEST(LayerManagement, PlaneClearsResetOnlyWhatTheyName) {
  TerrainProject p = flat(600, 3);  // two tile columns
  p.set_biome_at(1, 5);
  p.set_biome_at(2, 6);
  p.set_surface_at(599, 5);
  p.set_tile_water_at(550, 70);
  p.set_fluid_at(550, 1);
  // clear_local_water takes the sea level down to min_height, which is where the -10 expected
  // below comes from.
  p.min_height = -10;
  ASSERT_THAT(clear_biome_from_map(p, 5), test::IsOk());
  EXPECT_EQ(p.biome_at(1), 0);
  EXPECT_EQ(p.biome_at(2), 6);
  ASSERT_THAT(clear_biome_from_map(p, std::nullopt), test::IsOk());
  EXPECT_EQ(p.biome_at(2), 0);
  // Material 0 is already the blank value, so clearing it must leave the 5 at cell 599 alone;
  // nullopt then clears whatever index is there.
  ASSERT_THAT(clear_material_from_map(p, 0), test::IsOk());
  EXPECT_EQ(p.surface_at(599), 5);
  ASSERT_THAT(clear_material_from_map(p, std::nullopt), test::IsOk());
  EXPECT_EQ(p.surface_at(599), 0);
  ASSERT_THAT(clear_local_water(p), test::IsOk());
  EXPECT_EQ(p.water_level, -10);
  EXPECT_EQ(p.tile_water_at(550), Tile::kNoWater);
  EXPECT_EQ(p.fluid_at(550), 0);
}

TEST(LayerManagement, FoldingCombinedLayersGivesTheirComponents) {
  TerrainProject p = flat(16, 16);
  ASSERT_GE(p.materials.size(), 4u);
  p.ground_covers.resize(2);
  ASSERT_GE(p.biome_defs.size(), 3u);
  CombinedLayer c1, c2;
  c1.components = {combined_ref::Material{3}, combined_ref::Stack{LayerKind::GroundCover, 2}};
  // The last three components must be skipped. Stack ids count from 1, so with two covers id 200
  // names nothing; a combined layer nested in another is not expanded, or cell 2 would get cover 2
  // at alpha 255 and not 128; and material 250 must not override material 2.
  c2.components = {combined_ref::Biome{2}, combined_ref::Material{1}, combined_ref::Material{2},
                   combined_ref::Stack{LayerKind::GroundCover, 200}, combined_ref::Stack{LayerKind::Combined, 1},
                   combined_ref::Material{250}};
  p.combined_layers = {c1, c2};
  StackGrid& cg = p.stack_grid_mut(LayerKind::Combined);
  cg.insert(0, LayerStack{{1, 128}});
  cg.insert(1, LayerStack{{1, 0}});             // alpha 0: covers still added, no material
  cg.insert(2, LayerStack{{1, 128}, {2, 255}});  // the later material wins
  cg.insert(3, LayerStack{{0, 255}, {9, 255}});  // no such combined layers
  p.stack_grid_mut(LayerKind::GroundCover).insert(0, LayerStack{{2, 200}});

  ASSERT_THAT(fold_combined_into_components(p), test::IsOk());
  EXPECT_EQ(p.surface_at(0), 3);
  EXPECT_EQ(stack_of(p, LayerKind::GroundCover, 0), (std::vector<LayerInst>{{2, 200}}));  // larger alpha kept
  EXPECT_EQ(p.surface_at(1), 0);
  EXPECT_EQ(stack_of(p, LayerKind::GroundCover, 1), (std::vector<LayerInst>{{2, 0}}));
  EXPECT_EQ(p.surface_at(2), 2);
  EXPECT_EQ(p.biome_at(2), 2);
  EXPECT_EQ(stack_of(p, LayerKind::GroundCover, 2), (std::vector<LayerInst>{{2, 128}}));
  EXPECT_EQ(p.surface_at(3), 0);
  EXPECT_EQ(p.stacks[index_of(LayerKind::Combined)].entries(), 0u);
  EXPECT_EQ(p.combined_layers.size(), 2u);
}

TEST(LayerManagement, PlaneClearsFailWhenATileCannotBeLoaded) {
  // Tile 1, x 512 to 519, cannot be loaded; cells 3 and 5 lie in tile 0. The three runs share this
  // project, so each must report the failure anew.
  TerrainProject p = testing::paged_project(520, 2, {1});
  p.set_biome_at(3, 7);
  p.set_surface_at(5, 2);
  struct Case {
    const char* name;
    Status (*run)(TerrainProject&);
  };
  for (Case c : {Case{"clear_local_water", [](TerrainProject& q) { return clear_local_water(q); }},
                 Case{"clear_biome_from_map", [](TerrainProject& q) { return clear_biome_from_map(q, std::nullopt); }},
                 Case{"clear_material_from_map", [](TerrainProject& q) { return clear_material_from_map(q, 2); }}}) {
    const Status st = c.run(p);
    ASSERT_FALSE(st.has_value()) << c.name;
    EXPECT_EQ(st.error().message().rfind(c.name, 0), 0u) << st.error().message();
  }
  // The readable tile was still cleaned.
  EXPECT_EQ(p.biome_at(3), 0);
  EXPECT_EQ(p.surface_at(5), 0);
}

TEST(LayerManagement, FoldingWithoutCombinedCellsLeavesTheGridAlone) {
  TerrainProject p = flat(16, 16);
  ASSERT_THAT(fold_combined_into_components(p), test::IsOk());
  EXPECT_FALSE(p.stacks[index_of(LayerKind::Combined)].allocated());
}

TEST(LayerManagement, RemovingAPlaneIndexRenumbersCellsDenseAndPaged) {
  struct Case {
    const char* name;
    Status (*run)(TerrainProject&);
    void (*write)(TerrainProject&, uint64_t, uint8_t);
    uint8_t (*read)(const TerrainProject&, uint64_t);
  };
  const Case cases[] = {
      {"material", [](TerrainProject& q) { return remove_material_index(q, 1); },
       [](TerrainProject& q, uint64_t c, uint8_t v) { q.set_surface_at(c, v); },
       [](const TerrainProject& q, uint64_t c) { return q.surface_at(c); }},
      {"biome", [](TerrainProject& q) { return remove_biome_index(q, 1); },
       [](TerrainProject& q, uint64_t c, uint8_t v) { q.set_biome_at(c, v); },
       [](const TerrainProject& q, uint64_t c) { return q.biome_at(c); }},
  };
  const uint64_t w = 600, d = 520;  // four tiles
  // Tiles are 512 cells a side, so this map has two columns and two rows of them. Cell 599 lies in
  // the second column, and the last cell, (599, 519), in the far corner tile.
  const std::vector<uint64_t> cells{0, 1, 2, 599, 300 * w + 10, w * d - 1};
  for (const Case& c : cases) {
    TerrainProject dense = flat(w, d);
    TerrainProject paged = testing::paged_project(w, d, {}, 1);  // below one tile: every walk reloads
    for (TerrainProject* p : {&dense, &paged}) {
      for (size_t i = 0; i < cells.size(); ++i) {
        c.write(*p, cells[i], static_cast<uint8_t>(i % 3));  // 0, 1, 2, 0, 1, 2
      }
      ASSERT_THAT(c.run(*p), test::IsOk()) << c.name;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
      // Index 1 is the one removed: 0 stays 0, 1 falls back to 0 and 2 moves down to 1.
      const uint8_t want = std::array<uint8_t, 3>{0, 0, 1}[i % 3];
      EXPECT_EQ(c.read(dense, cells[i]), want) << c.name << ' ' << cells[i];
      EXPECT_EQ(c.read(paged, cells[i]), want) << c.name << ' ' << cells[i];
    }
  }
}

TEST(LayerManagement, RemovingAPlaneIndexFailsWhenATileCannotBeLoaded) {
  TerrainProject p = testing::paged_project(520, 2, {1});
  p.set_surface_at(5, 2);
  const Status st = remove_material_index(p, 1);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message().rfind("remove_material_index", 0), 0u) << st.error().message();
  // The failure does not undo the work on the readable tile: its 2 has become 1.
  EXPECT_EQ(p.surface_at(5), 1);
}

}  // namespace
}  // namespace quarrend::core
