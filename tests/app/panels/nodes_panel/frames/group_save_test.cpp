#include "app/panels/nodes_panel/frames/group_save.hpp"

#include <gtest/gtest.h>

#include "app/panels/nodes_panel/frames/group_insert.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "io/project_file/node_library.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;
using R = core::LayerRef;
namespace k = core::kinds;

// Two materials and one cover: covers count from 1, so Cover(0) and Cover(2) name nothing.
std::vector<std::pair<R, std::string>> choices(core::LayerCat c) {
  switch (c) {
    case core::LayerCat::Material: return {{R::Material(0), "Stone"}, {R::Material(1), "Sand"}};
    case core::LayerCat::Cover: return {{R::Cover(1), "Grass"}};
    default: return {};
  }
}

core::Node with(core::NodeKind kind) {
  core::Node n;
  n.kind = std::move(kind);
  return n;
}

TEST(GroupSave, LayerReferencesByKind) {
  k::NearLayer water;
  water.target = R::Cover(3);
  water.water = true;
  k::NearLayer near = water;
  near.water = false;
  k::Remove all;
  k::Remove one;
  one.target = core::remove_target::Layer{R::Feature(4)};
  k::LayerInput input;
  input.target = R::Object(2);
  struct Case {
    core::NodeKind kind;
    std::optional<R> want;
  };
  const std::vector<Case> cases{{k::MaterialZone{1}, R::Material(1)}, {k::ConstantMaterial{2}, R::Material(2)},
                                {k::ApplyCover{5}, R::Cover(5)},       {k::ApplyCombined{3}, R::Combined(3)},
                                {input, R::Object(2)},                 {near, R::Cover(3)},
                                {water, std::nullopt},                 {one, R::Feature(4)},
                                {all, std::nullopt},                   {core::new_node_kind(K::Slope), std::nullopt}};
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(node_layer_ref(with(cases[i].kind)), cases[i].want) << i;
}

TEST(GroupSave, GroupHoldsTheSubtreeRelativeWithNamedLayers) {
  core::NodeGraph g;
  const uint32_t outside = *append_node(g, core::new_node_kind(K::Slope), {0, 0});
  const uint32_t a = *append_node(g, k::MaterialZone{1}, {150, 250});
  const uint32_t b = *append_node(g, k::MaterialZone{1}, {150, 250});
  const uint32_t c = *append_node(g, k::CoverZone{0}, {0, 0});
  const uint32_t d = *append_node(g, k::ApplyCover{1}, {0, 0});
  const uint32_t e = *append_node(g, core::new_node_kind(K::Invert), {0, 0});
  const uint32_t parent = *g.add_frame("P", {0, 0}, {2000, 2000}, {outside}, {});
  const uint32_t f = *g.add_frame("Rocks", {100, 200}, {600, 400}, {a, b, c}, parent);
  g.frames.back().color = 3;
  const uint32_t nested = *g.add_frame("Inner", {120, 300}, {300, 200}, {d, e}, f);
  g.connections = {{outside, 0, e, 0}, {a, 0, e, 0}, {d, 0, e, 1}};
  const std::optional<core::NodeGroup> group = group_from_frame(g, f, choices);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->title, "Rocks");
  EXPECT_EQ(group->color, 3);
  ASSERT_EQ(group->nodes.size(), 5u);
  EXPECT_EQ(group->nodes[0].id, a);
  EXPECT_EQ(group->nodes[0].pos, (std::array<float, 2>{50, 50}));
  EXPECT_EQ(group->connections, (std::vector<core::Connection>{{a, 0, e, 0}, {d, 0, e, 1}}));
  ASSERT_EQ(group->frames.size(), 2u);
  EXPECT_EQ(group->frames[0].pos, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(group->frames[0].parent, parent);  // kept; only the insert decides
  EXPECT_EQ(group->frames[1].id, nested);
  EXPECT_EQ(group->frames[1].pos, (std::array<float, 2>{20, 100}));
  // One record for the shared material; none for Cover(0); Cover(1) named.
  EXPECT_EQ(group->layers, (std::vector<core::GroupLayer>{{R::Material(1), "Sand"}, {R::Cover(1), "Grass"}}));
  EXPECT_EQ(group_from_frame(g, 99, choices), std::nullopt);
}

TEST(GroupSave, SavingWritesAFileEachTimeAndSaysSo) {
  test::ContextFixture fx;
  AppContext& app = fx.ctx;
  const uint32_t f = *app.node_graph.add_frame("Empty", {40, 40}, {150, 80}, {}, {});
  int saved = 0;
  EXPECT_TRUE(save_frame_to_library(app, f, choices, [&] { ++saved; }));
  EXPECT_TRUE(save_frame_to_library(app, f, choices, [&] { ++saved; }));
  EXPECT_EQ(saved, 2);
  const std::vector<io::node_library::GroupEntry> entries = io::node_library::scan_groups();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(save_frame_to_library(app, 77, choices, {}));
}

// ---- insert

core::Frame saved_frame(uint32_t id, std::optional<uint32_t> parent, std::vector<uint32_t> members) {
  core::Frame f;
  f.id = id;
  f.title = "F" + std::to_string(id);
  f.pos = {10, 20};
  f.size = {300, 200};
  f.parent = parent;
  f.members = std::move(members);
  f.color = 6;
  f.collapsed = id == 11;
  return f;
}

// A group as a hand-edited file may hold it: a wire into a port the node no longer has, a root
// frame whose parent lies outside, and two frames parented to each other.
core::NodeGroup odd_group() {
  core::NodeGroup g;
  g.title = "Odd";
  core::Node a = with(core::new_node_kind(K::Slope));
  a.id = 40;
  core::Node b = with(core::new_node_kind(K::Invert));
  b.id = 41;
  b.pos = {200, 0};
  g.nodes = {a, b};
  g.connections = {{40, 0, 41, 0}, {40, 0, 41, 9}, {40, 0, 77, 0}};
  g.frames = {saved_frame(12, 11, {41}), saved_frame(11, 500, {40}), saved_frame(20, 21, {}), saved_frame(21, 20, {})};
  return g;
}

TEST(GroupInsert, HandEditedGroupInsertsWithoutHangingAndDropsRefusedWires) {
  core::NodeGraph g;
  (void)append_node(g, core::new_node_kind(K::Slope), {0, 0});
  NodesUiState ui;
  ui.selected_nodes = {0};
  const std::vector<uint32_t> made = insert_group(g, ui, odd_group(), {100, 100});
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(g.connections, (std::vector<core::Connection>{{made[0], 0, made[1], 0}}));
  EXPECT_EQ(ui.selected_nodes, (std::set<uint32_t>(made.begin(), made.end())));
  EXPECT_EQ(ui.selected_node, made[0]);
  ASSERT_EQ(g.frames.size(), 4u);
  // Parents first: the root (its parent outside) is top-level, its child linked to it.
  const core::Frame& root = *std::find_if(g.frames.begin(), g.frames.end(), [](auto& f) { return f.title == "F11"; });
  const core::Frame& child = *std::find_if(g.frames.begin(), g.frames.end(), [](auto& f) { return f.title == "F12"; });
  EXPECT_EQ(root.parent, std::nullopt);
  EXPECT_EQ(child.parent, root.id);
  EXPECT_EQ(root.pos, (std::array<float, 2>{110, 120}));
  EXPECT_TRUE(root.collapsed);
  EXPECT_EQ(root.color, 6);
  EXPECT_EQ(g.frame_of(made[0]), root.id);
  EXPECT_EQ(g.frame_of(made[1]), child.id);
  // The looped pair: one of them comes first and is top-level; the tree has no cycle.
  for (const core::Frame& f : g.frames) EXPECT_LT(g.frame_ancestors(f.id).size(), g.frames.size());
  EXPECT_TRUE(ui.selected_frames.contains(root.id));
  EXPECT_FALSE(ui.selected_frames.contains(child.id));
}

TEST(GroupInsert, TwiceGivesIndependentCopiesAndFramesOnlyGroupsSelectFrames) {
  core::NodeGraph g;
  NodesUiState ui;
  const core::NodeGroup group = odd_group();
  const std::vector<uint32_t> first = insert_group(g, ui, group, {0, 0});
  const std::vector<uint32_t> second = insert_group(g, ui, group, {0, 0});
  EXPECT_EQ(g.nodes.size(), 4u);
  EXPECT_EQ(g.frames.size(), 8u);
  EXPECT_NE(first, second);
  EXPECT_EQ(ui.selected_nodes, (std::set<uint32_t>(second.begin(), second.end())));
  core::NodeGroup frames_only;
  frames_only.frames = {saved_frame(1, std::nullopt, {5})};
  EXPECT_TRUE(insert_group(g, ui, frames_only, {0, 0}).empty());
  EXPECT_EQ(ui.selected_node, std::nullopt);
  EXPECT_EQ(ui.selected_frames.size(), 1u);
  EXPECT_TRUE(g.frames.back().members.empty());
  const size_t before = g.frames.size();
  EXPECT_TRUE(insert_group(g, ui, core::NodeGroup{}, {0, 0}).empty());
  EXPECT_EQ(g.frames.size(), before);
}

TEST(GroupInsert, RebindingFollowsTheKindsCategory) {
  std::vector<core::Node> nodes{with(k::ApplyCover{2}), with(core::NodeKind(k::LayerInput{})), with(k::MaterialZone{0})};
  for (uint32_t i = 0; i < nodes.size(); ++i) nodes[i].id = i;
  k::NearLayer water;
  water.water = true;
  nodes.push_back(with(water));
  nodes.back().id = 3;
  set_node_layer_ref(nodes, 0, R::Biome(4));  // a cover node takes no biome
  set_node_layer_ref(nodes, 1, R::Biome(4));
  set_node_layer_ref(nodes, 2, R::Material(3));
  set_node_layer_ref(nodes, 3, R::Cover(1));
  set_node_layer_ref(nodes, 99, R::Cover(1));
  EXPECT_EQ(node_layer_ref(nodes[0]), R::Cover(2));
  EXPECT_EQ(node_layer_ref(nodes[1]), R::Biome(4));
  EXPECT_EQ(node_layer_ref(nodes[2]), R::Material(3));
  EXPECT_EQ(node_layer_ref(nodes[3]), R::Cover(1));  // measures the layer now, not water
}

TEST(GroupInsert, SavedGroupComesBackThroughTheLibrary) {
  test::ContextFixture fx;
  AppContext& app = fx.ctx;
  core::NodeGraph& g = app.node_graph;
  const uint32_t a = *append_node(g, k::MaterialZone{1}, {150, 250});
  const uint32_t b = *append_node(g, k::ApplyMaterial{1}, {400, 250});
  ASSERT_TRUE(g.connect(a, 0, b, 0));
  const uint32_t f = *g.add_frame("Sand", {100, 200}, {600, 300}, {a}, {});
  (void)g.add_frame("Inner", {380, 230}, {250, 150}, {b}, f);
  ASSERT_TRUE(save_frame_to_library(app, f, choices, {}));
  const std::vector<io::node_library::GroupEntry> entries = io::node_library::scan_groups();
  ASSERT_EQ(entries.size(), 1u);
  core::NodeGraph other;
  NodesUiState ui;
  const std::vector<uint32_t> made = insert_group(other, ui, entries[0].group, {0, 0});
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(other.connections.size(), 1u);
  ASSERT_EQ(other.frames.size(), 2u);
  EXPECT_EQ(other.frames[1].parent, other.frames[0].id);
  EXPECT_EQ(entries[0].group.layers, (std::vector<core::GroupLayer>{{R::Material(1), "Sand"}}));
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
