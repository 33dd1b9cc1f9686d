#include "app/panels/nodes_panel/editing/node_history.hpp"

#include <gtest/gtest.h>

#include <random>

#include "app/panels/nodes_panel/editing/clipboard.hpp"
#include "app/panels/nodes_panel/canvas/wire_edit.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

uint32_t add(core::NodeGraph& g, K kind, float x = 0) {
  core::Node n;
  n.id = g.next_id++;
  n.kind = core::new_node_kind(kind);
  n.pos = {x, 0};
  g.nodes.push_back(n);
  return n.id;
}

struct History {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  NodesUiState& ui = f.app->nodes_ui;
  double now = 10.0;
  // One panel frame: the edit, then the recording step after it.
  template <class Edit>
  void frame(double gap, Edit edit, bool pointer_down = false) {
    now += gap;
    const core::NodeGraph start = app.node_graph;
    edit(app.node_graph);
    record_node_history(app, ui, start, now, pointer_down);
  }
  void idle(double gap = 0.0) {
    frame(gap, [](core::NodeGraph&) {});
  }
};

TEST(NodeHistory, DragsMergeWithinTheWindowAndWaitForTheRelease) {
  History h;
  uint32_t id = 0;
  h.frame(0, [&](core::NodeGraph& g) { id = add(g, K::Invert); });  // the first frame takes the baseline
  h.idle();
  EXPECT_EQ(h.ui.undo.size(), 0u);
  h.frame(0.1, [&](core::NodeGraph& g) { g.nodes[0].pos[0] = 50; }, true);
  EXPECT_EQ(h.ui.undo.size(), 0u);  // button held
  h.idle(0.1);
  EXPECT_EQ(h.ui.undo.size(), 1u);
  h.frame(0.5, [&](core::NodeGraph& g) { g.nodes[0].pos[0] = 80; });
  EXPECT_EQ(h.ui.undo.size(), 1u);  // 0.5 s after the last: merged
  h.frame(1.0, [&](core::NodeGraph& g) { g.nodes[0].pos[0] = 90; });
  EXPECT_EQ(h.ui.undo.size(), 2u);
  // A structural edit always starts a step, and the parameter edit after it does not merge into it.
  h.frame(0.1, [&](core::NodeGraph& g) { add(g, K::Constant); });
  h.frame(0.1, [&](core::NodeGraph& g) { g.nodes[1].pos[1] = 7; });
  EXPECT_EQ(h.ui.undo.size(), 4u);
  // A gesture holds the recording back.
  h.ui.wire_from_output = std::pair<uint32_t, uint8_t>{id, 0};
  h.frame(2, [&](core::NodeGraph& g) { g.nodes[1].pos[1] = 9; });
  EXPECT_EQ(h.ui.undo.size(), 4u);
  h.ui.wire_from_output.reset();
  h.idle(2);
  EXPECT_EQ(h.ui.undo.size(), 5u);
  EXPECT_TRUE(h.app.dirty);
}

TEST(NodeHistory, SeededEditsUndoToTheFirstGraphAndRedoToTheLast) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    History h;
    std::mt19937 rng(seed);
    h.frame(0, [](core::NodeGraph& g) { add(g, K::Constant); });
    const core::NodeGraph first = h.app.node_graph;
    for (int i = 0; i < 60; ++i) {
      const double gap = std::uniform_real_distribution<double>(0.05, 1.2)(rng);
      const int what = std::uniform_int_distribution<int>(0, 3)(rng);
      h.frame(gap, [&](core::NodeGraph& g) {
        if (what == 0 || g.nodes.empty()) {
          add(g, K::Invert, static_cast<float>(i));
        } else if (what == 1) {
          g.nodes[rng() % g.nodes.size()].pos[1] += 10;
        } else if (what == 2 && g.nodes.size() > 1) {
          g.remove_node(g.nodes[rng() % g.nodes.size()].id);
        } else {
          g.nodes[rng() % g.nodes.size()].disabled ^= true;
        }
      });
    }
    const core::NodeGraph last = h.app.node_graph;
    const uint32_t top_id = h.app.node_graph.next_id;
    const size_t steps = h.ui.undo.size();
    ASSERT_GT(steps, 5u);
    for (size_t i = 0; i < steps; ++i) h.app.nodes_undo();
    EXPECT_TRUE(h.app.node_graph.same_structure(first)) << seed;
    EXPECT_EQ(h.app.node_graph.next_id, top_id) << "ids already handed out stay used";
    h.app.nodes_undo();
    EXPECT_EQ(h.app.status, "Nothing to undo in the node editor");
    for (size_t i = 0; i < steps; ++i) h.app.nodes_redo();
    EXPECT_TRUE(h.app.node_graph.same_structure(last)) << seed;
    h.app.nodes_redo();
    EXPECT_EQ(h.app.status, "Nothing to redo in the node editor");
  }
}

TEST(NodeHistory, AtMost128Steps) {
  History h;
  h.idle();
  for (int i = 0; i < 130; ++i) h.frame(1, [&](core::NodeGraph& g) { add(g, K::Invert); });
  EXPECT_EQ(h.ui.undo.size(), NodeUndo::kMaxSnapshots);
  for (int i = 0; i < 128; ++i) h.app.nodes_undo();
  EXPECT_EQ(h.app.node_graph.nodes.size(), 2u);
}

TEST(NodeHistory, NewStepEmptiesRedoButAMergedEditDoesNot) {
  History h;
  h.frame(0, [](core::NodeGraph& g) { add(g, K::Invert); });
  h.frame(1, [](core::NodeGraph& g) { g.nodes[0].pos[0] = 1; });
  h.frame(0.1, [](core::NodeGraph& g) { add(g, K::Invert); });
  h.frame(0.1, [](core::NodeGraph& g) { g.nodes[0].pos[0] = 2; });
  ASSERT_EQ(h.ui.undo.size(), 3u);
  h.app.nodes_undo();
  EXPECT_EQ(h.ui.undo.redo_stack.size(), 1u);
  h.frame(0.1, [](core::NodeGraph& g) { g.nodes[0].pos[0] = 3; });  // merges (kind 1, within 0.6 s)
  EXPECT_EQ(h.ui.undo.redo_stack.size(), 1u);
  h.frame(1, [](core::NodeGraph& g) { g.nodes[0].pos[0] = 4; });
  EXPECT_TRUE(h.ui.undo.redo_stack.empty());
}

TEST(NodeHistory, UndoRepairsSelectionAndDropsTexturesOfVanishedNodes) {
  History h;
  h.idle();
  uint32_t id = 0;
  h.frame(1, [&](core::NodeGraph& g) { id = add(g, K::NoiseField); });
  h.ui.selected_node = id;
  h.ui.selected_nodes = {id, 77};
  h.ui.selected_wires = {{id, 0, 5, 0}};
  h.ui.editing_frame = 3;
  h.ui.noise_previews[id] = {"np_0", 1};
  h.ui.preview_textures[id] = "pv";
  h.ui.field_stats[id] = FieldStats{};
  h.ui.export_ranges[id] = {0, 1};
  h.app.node_inputs_changed = false;
  h.app.nodes_undo();
  EXPECT_FALSE(h.ui.selected_node);
  EXPECT_TRUE(h.ui.selected_nodes.empty());
  EXPECT_TRUE(h.ui.selected_wires.empty());
  EXPECT_FALSE(h.ui.editing_frame);
  EXPECT_TRUE(h.ui.noise_previews.empty());
  EXPECT_TRUE(h.ui.export_ranges.empty());
  EXPECT_EQ(h.ui.field_stats.size(), 1u);  // not swept
  EXPECT_EQ(h.ui.retired_textures, (std::vector<std::string>{"np_0", "pv"}));
  EXPECT_TRUE(h.app.node_inputs_changed);
  EXPECT_EQ(h.app.status, "Node action undone");
}

TEST(NodeHistory, AnAgentCallIsOneStepApartFromTheUsersEditsBeforeIt) {
  History h;
  h.idle();
  h.frame(1, [](core::NodeGraph& g) { add(g, K::Invert); });
  ASSERT_EQ(h.ui.undo.size(), 1u);
  h.now += 0.1;
  h.app.node_graph.nodes[0].pos[0] = 40;  // not yet recorded
  capture_node_undo(h.ui, h.app.node_graph);
  add(h.app.node_graph, K::Constant);  // the call
  add(h.app.node_graph, K::Constant);
  capture_node_undo(h.ui, h.app.node_graph);
  h.idle(0.1);  // the next frame's parameter edit cannot merge into the agent's step
  EXPECT_EQ(h.ui.undo.size(), 3u);
  h.app.nodes_undo();
  EXPECT_EQ(h.app.node_graph.nodes.size(), 1u);
  EXPECT_FLOAT_EQ(h.app.node_graph.nodes[0].pos[0], 40);
  h.app.nodes_undo();
  EXPECT_FLOAT_EQ(h.app.node_graph.nodes[0].pos[0], 0);
}

TEST(NodeHistory, EachConnectDisconnectAndPasteIsOneStepEvenInQuickSuccession) {
  History h;
  uint32_t alt = 0, inv = 0;
  h.frame(0, [&](core::NodeGraph& g) {
    alt = add(g, K::Altitude);
    inv = add(g, K::Invert, 200);
  });
  h.idle();
  ASSERT_EQ(h.ui.undo.size(), 0u);
  PortLists lists;
  lists.inputs = {{inv, 0, ImVec2(200, 10)}};
  // The drag holds the recording back until its release connects.
  h.ui.wire_from_output = std::pair{alt, uint8_t{0}};
  h.idle(0.1);
  EXPECT_EQ(h.ui.undo.size(), 0u);
  h.frame(0.1, [&](core::NodeGraph& g) {
    EXPECT_TRUE(apply_pending_connection(g, h.ui, release_wire_drag(h.ui, lists, ImVec2(205, 12), 20)));
  });
  ASSERT_EQ(h.app.node_graph.connections.size(), 1u);
  EXPECT_EQ(h.ui.undo.size(), 1u);
  // Cutting the wire a tenth of a second later is a step of its own, not merged into the connect.
  lists.disconnect_requests = {{inv, 0}};
  h.frame(0.1, [&](core::NodeGraph& g) { EXPECT_TRUE(carry_out_disconnects(g, h.ui, lists)); });
  EXPECT_TRUE(h.app.node_graph.connections.empty());
  EXPECT_EQ(h.ui.undo.size(), 2u);
  // Two pastes in a row: two steps.
  h.ui.selected_nodes = {alt, inv};
  const std::optional<NodeClip> clip = selection_clip(h.app.node_graph, h.ui);
  ASSERT_TRUE(clip);
  h.frame(0.1, [&](core::NodeGraph& g) { EXPECT_TRUE(paste_clip(g, h.ui, *clip, PasteAnchor{})); });
  h.frame(0.1, [&](core::NodeGraph& g) { EXPECT_TRUE(paste_clip(g, h.ui, *clip, PasteAnchor{})); });
  EXPECT_EQ(h.app.node_graph.nodes.size(), 6u);
  EXPECT_EQ(h.ui.undo.size(), 4u);
  // Each undo takes back exactly one of them.
  const std::vector<std::pair<size_t, size_t>> after_undo{{4, 0}, {2, 0}, {2, 1}, {2, 0}};
  for (const auto& [nodes, wires] : after_undo) {
    h.app.nodes_undo();
    EXPECT_EQ(h.app.node_graph.nodes.size(), nodes);
    EXPECT_EQ(h.app.node_graph.connections.size(), wires);
  }
}

TEST(NodeHistory, DropNodeTexturesTakesOneNodesEntriesInOrder) {
  NodesUiState ui;
  ui.noise_previews[1] = {"n1", 0};
  ui.noise_previews[2] = {"n2", 0};
  ui.image_thumbs[1] = {"i1", 0};
  ui.preview_textures[1] = "p1";
  ui.posterize_textures[1] = "q1";
  ui.posterize_colors[1] = {{1, 2, 3}};
  ui.field_stats[1] = {};
  drop_node_textures(ui, 1);
  EXPECT_EQ(ui.retired_textures, (std::vector<std::string>{"n1", "i1", "p1", "q1"}));
  EXPECT_EQ(ui.noise_previews.size(), 1u);
  EXPECT_TRUE(ui.posterize_colors.empty());
  EXPECT_EQ(ui.field_stats.size(), 1u);
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
