/*
 * Checks how a decoded meta is copied onto a project that already has content. Each test starts
 * from a small flat project, adjusts the meta built by one shared helper, applies it and reads the
 * project back. Besides plain copying, the tests fix the repairs made on the way: built-in lists
 * for empty ones, order lists and smoothing lists fitted to what they describe, spawn defaults and
 * port counts.
 */
#include "io/project_file/apply_meta.hpp"

#include <gtest/gtest.h>

#include "core/layers/defaults.hpp"

namespace quarrend::io {
namespace {

using core::TerrainProject;

// A meta with one entry in each definition list and matching orders.
Meta small_meta() {
  Meta m;
  m.name = "Meta";
  // The size differs from the 4 or 8 cells of the projects below, so a test can tell which of the
  // two was used. The odd depth shows rounding: half of 801 is 400.
  m.width = 1000;
  m.depth = 801;
  m.min_height = -10;
  m.max_height = 100;
  m.water_level = 5;
  m.materials = {core::Material::solid("Rock", {1, 1, 1}, "minecraft:stone")};
  // One smoothing entry for one block, so fitting changes nothing and the material lists can be
  // compared whole.
  m.materials[0].smooth_blocks = {"minecraft:stone_slab"};
  m.ground_covers = {core::layers::default_ground_covers()[0]};
  m.biome_defs = {{"Plains", "minecraft:plains", {0, 200, 0}}};
  m.material_order = {0};
  m.cover_order = {0};
  m.biome_order = {0};
  // Neither coordinate is 0, because 0 counts as unset and would be replaced.
  m.spawn_x = 3;
  m.spawn_z = 4;
  return m;
}

TEST(ApplyMeta, TakesEveryStoredPropertyAndDropsWhatTheProjectHeld) {
  TerrainProject p = TerrainProject::new_flat(8, 8).value();
  // These entries have no counterpart in the meta. They must be gone afterwards, which proves that
  // applying replaces content and does not merge it.
  p.object_layers.push_back({"Old", {}, 1.0f, false, {}});
  p.node_graph.next_id = 99;
  p.export_steps = core::ExportSteps{};
  p.annotation_order = {5};
  Meta m = small_meta();
  m.seed = 42;
  m.stand_points[4] = core::StandPoint{1, 2, 3, 4, 5, true};
  m.river_paths.defaults.width = 9.0f;
  apply_meta(p, m);
  EXPECT_EQ(p.name, "Meta");
  EXPECT_EQ(p.min_height, -10);
  EXPECT_EQ(p.max_height, 100);
  EXPECT_EQ(p.water_level, 5);
  EXPECT_EQ(p.materials, m.materials);
  EXPECT_TRUE(p.object_layers.empty());
  EXPECT_TRUE(p.resource_layers.empty());
  EXPECT_TRUE(p.feature_layers.empty());
  EXPECT_EQ(p.node_graph, core::NodeGraph{});
  EXPECT_FALSE(p.export_steps.has_value());
  EXPECT_EQ(p.stand_points, m.stand_points);
  EXPECT_EQ(p.seed, 42);
  EXPECT_EQ(p.river_paths.defaults.width, 9.0f);
  // Not carried by the meta: kept.
  EXPECT_EQ(p.width, 8u);
  EXPECT_EQ(p.annotation_order, std::vector<uint64_t>{5});
}

TEST(ApplyMeta, EmptyMaterialCoverAndBiomeListsBecomeTheBuiltInOnes) {
  TerrainProject p = TerrainProject::new_flat(4, 4).value();
  Meta m = small_meta();
  m.materials.clear();
  m.ground_covers.clear();
  m.biome_defs.clear();
  // The biome order keeps its single entry, yet must end up as long as the built-in list. The
  // orders therefore have to be fitted after the built-in lists are in place.
  m.material_order.clear();
  apply_meta(p, m);
  EXPECT_EQ(p.materials.size(), core::layers::default_materials().size());
  EXPECT_EQ(p.ground_covers, core::layers::default_ground_covers());
  EXPECT_EQ(p.biome_defs, core::layers::default_biomes());
  // Their orders are the identity over the built-in lists, as in a new project.
  std::vector<uint64_t> identity(p.materials.size());
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = i;
  EXPECT_EQ(p.material_order, identity);
  EXPECT_EQ(p.biome_order.size(), p.biome_defs.size());
}

TEST(ApplyMeta, SmoothingListsAreFittedToTheBlockLists) {
  TerrainProject p = TerrainProject::new_flat(4, 4).value();
  Meta m = small_meta();
  core::Material three = core::Material::solid("Three", {}, "a");
  // Three blocks with one smoothing entry: the list is padded with empty strings to three. The
  // other material has one block and three entries, so its list is cut to the first.
  three.blocks = {{"a", 1.0f, {}}, {"b", 1.0f, {}}, {"c", 1.0f, {}}};
  three.smooth_blocks = {"x"};
  core::Material one = core::Material::solid("One", {}, "a");
  one.smooth_blocks = {"x", "y", "z"};
  m.materials = {three, one};
  m.material_order = {1, 0};
  apply_meta(p, m);
  EXPECT_EQ(p.materials[0].smooth_blocks, (std::vector<std::string>{"x", "", ""}));
  EXPECT_EQ(p.materials[1].smooth_blocks, (std::vector<std::string>{"x"}));
  EXPECT_EQ(p.material_order, (std::vector<uint64_t>{1, 0}));
}

TEST(ApplyMeta, OrderListsOfTheWrongLengthBecomeTheIdentity) {
  struct Case {
    std::vector<uint64_t> order;
    std::vector<uint64_t> expected;
  };
  const Case cases[] = {
      {{3, 2, 1, 0}, {3, 2, 1, 0}},
      {{2, 1, 0}, {0, 1, 2, 3}},
      {{}, {0, 1, 2, 3}},
      {{9, 9, 9, 9}, {9, 9, 9, 9}},  // only the length is compared
  };
  for (const Case& c : cases) {
    TerrainProject p = TerrainProject::new_flat(4, 4).value();
    Meta m = small_meta();
    // Four covers, so an order is kept when it has four entries and is otherwise replaced by 0, 1,
    // 2, 3.
    m.ground_covers.assign(4, m.ground_covers[0]);
    m.cover_order = c.order;
    m.resource_order = {0};  // no resource layers
    apply_meta(p, m);
    EXPECT_EQ(p.cover_order, c.expected);
    EXPECT_TRUE(p.resource_order.empty());
  }
}

TEST(ApplyMeta, UnsetSpawnCoordinatesGoToTheMiddleOfTheMap) {
  struct Case {
    uint64_t x, z, want_x, want_z;
  };
  // Each axis is decided separately: with x 0 and z 7, x becomes 1000 / 2 = 500 while z stays 7.
  const Case cases[] = {{0, 0, 500, 400}, {0, 7, 500, 7}, {3, 0, 3, 400}, {3, 7, 3, 7}};
  for (const Case& c : cases) {
    TerrainProject p = TerrainProject::new_flat(4, 4).value();
    Meta m = small_meta();
    m.spawn_x = c.x;
    m.spawn_z = c.z;
    apply_meta(p, m);
    EXPECT_EQ(p.spawn_x, c.want_x);
    EXPECT_EQ(p.spawn_z, c.want_z);
  }
}

TEST(ApplyMeta, VariadicPortCountsFollowTheStoredWires) {
  TerrainProject p = TerrainProject::new_flat(4, 4).value();
  Meta m = small_meta();
  core::Node source;
  source.id = 1;
  source.kind = core::kinds::Everywhere{};
  core::Node combine;
  combine.id = 2;
  combine.kind = core::kinds::Combine{core::BoolOp::Union, 9};
  m.node_graph.nodes = {source, combine};
  // Both wires run from node 1 into node 2, at inputs 0 and 3. Inputs 0 to 3 make four, and the
  // expected count is one more, 5, whatever count was stored (here 9).
  m.node_graph.connections = {{1, 0, 2, 0}, {1, 0, 2, 3}};
  m.node_graph.next_id = 3;
  apply_meta(p, m);
  EXPECT_EQ(p.node_graph.nodes[1].kind.get<core::kinds::Combine>()->ports, 5);
  EXPECT_EQ(p.node_graph.connections, m.node_graph.connections);
}

}  // namespace
}  // namespace quarrend::io
