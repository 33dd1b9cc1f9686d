#include <gtest/gtest.h>

#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/canvas/ports.hpp"
#include "app/panels/nodes_panel/canvas/wire_edit.hpp"
#include "app/panels/nodes_panel/canvas/wires.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

uint32_t add(core::NodeGraph& g, K k, float x = 0, float y = 0) {
  return *append_node(g, core::new_node_kind(k), {x, y});
}

WireLayout fixed_layout(float s) {
  return WireLayout{.s = s, .node_size = [](const core::Node&) { return Vec2{100, 60}; }, .frame_rect = {}};
}

TEST(NodeWires, GeometryRunsFromOutputToInputAndSkipsTheRedraggedWire) {
  core::NodeGraph g;
  const uint32_t a = add(g, K::Everywhere, 0, 0);
  const uint32_t b = add(g, K::Invert, 300, 0);
  ASSERT_TRUE(g.connect(a, 0, b, 0));
  NodesUiState ui;
  std::vector<WireRecord> w = wire_geometry(g, ui, fixed_layout(2.0f));
  ASSERT_EQ(w.size(), 1u);
  const Vec2 out = output_pos(0, g.nodes[0].kind, 0, 0, 200, 120, 2.0f);
  const Vec2 in = input_pos(0, g.nodes[1].kind, 600, 0, 200, 120, 2.0f);
  EXPECT_EQ(w[0].start.x, out[0]);
  EXPECT_EQ(w[0].start.y, out[1]);
  EXPECT_EQ(w[0].end.x, in[0]);
  EXPECT_EQ(w[0].end.y, in[1]);
  ui.wire_from_input = std::pair{b, uint8_t{0}};
  EXPECT_TRUE(wire_geometry(g, ui, fixed_layout(2.0f)).empty());
}

TEST(NodeWires, FoldedNodesMeetAtEdgeMiddlesAndCollapsedFramesHideInnerWires) {
  core::NodeGraph g;
  const uint32_t a = add(g, K::Everywhere, 0, 0);
  const uint32_t b = add(g, K::Combine, 300, 0);
  ASSERT_TRUE(g.connect(a, 0, b, 1));
  g.nodes[1].collapsed = true;
  NodesUiState ui;
  const std::vector<WireRecord> w = wire_geometry(g, ui, fixed_layout(1.0f));
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].end.x, 300.0f);
  EXPECT_EQ(w[0].end.y, 30.0f);
  const uint32_t f = *g.add_frame("f", {0, 0}, {500, 100}, {a, b}, std::nullopt);
  g.frames.back().collapsed = true;
  (void)f;
  EXPECT_TRUE(wire_geometry(g, ui, fixed_layout(1.0f)).empty());
}

TEST(NodeWires, BackwardsWiresBendAtLeastFortyAndHitsUseEightPoints) {
  EXPECT_EQ(wire_control(ImVec2(100, 0), ImVec2(90, 0)), 40.0f);
  EXPECT_EQ(wire_control(ImVec2(0, 0), ImVec2(300, 0)), 150.0f);
  const std::vector<WireRecord> wires{{core::Connection{1, 0, 2, 0}, ImVec2(0, 0), ImVec2(200, 0)}};
  EXPECT_EQ(hit_wire(wires, ImVec2(100, 7.9f), 8.0f), std::optional<size_t>(0));
  EXPECT_FALSE(hit_wire(wires, ImVec2(100, 8.5f), 8.0f));
}

TEST(NodePorts, ColoursFollowTheTypeSeenThroughRelays) {
  core::NodeGraph g;
  const uint32_t r = add(g, K::Reroute);
  const core::Node* rn = &g.nodes.back();
  PortLook out = output_port_look(g, *rn, 0);
  EXPECT_TRUE(out.unresolved);
  EXPECT_EQ(out.color, IM_COL32(160, 150, 245, 255));
  EXPECT_EQ(input_port_look(g, *rn, 0).color, IM_COL32(88, 83, 135, 140));
  const uint32_t m = add(g, K::Everywhere);
  ASSERT_TRUE(g.connect(m, 0, r, 0));
  rn = &g.nodes[0];
  EXPECT_EQ(output_port_look(g, *rn, 0).color, IM_COL32(210, 210, 210, 255));
  EXPECT_EQ(input_port_look(g, *rn, 0).color, IM_COL32(150, 170, 200, 255));
  // A Reroute fed by a Color output carries the Color wire colour.
  const uint32_t c = add(g, K::ConstantColor);
  const uint32_t r2 = add(g, K::Reroute);
  ASSERT_TRUE(g.connect(c, 0, r2, 0));
  EXPECT_EQ(type_colors(g.resolved_output_type(r2, 0)).wire, (Rgb{200, 110, 185}));
  // The dimmed column is the output colour at 55 %, halves up.
  EXPECT_EQ(dimmed_port(type_colors(core::PortType::Mask).output), IM_COL32(116, 116, 116, 140));
  EXPECT_EQ(dimmed_port(type_colors(core::PortType::Image).output), IM_COL32(52, 110, 127, 140));
  const uint32_t portal = add(g, K::Portal);
  EXPECT_TRUE(output_port_look(g, g.nodes.back(), 0).unresolved);
  (void)portal;
}

TEST(NodePorts, LabelsAndTooltips) {
  const core::localization::Locale l = core::localization::Locale::from_lang("en");
  core::NodeKind zone = core::new_node_kind(K::NoiseZone);
  zone.get<core::kinds::NoiseZone>()->thresholds = {0.2f, 0.5f, 0.8f};
  core::NodeKind post = core::new_node_kind(K::Posterize);
  struct Case {
    core::NodeKind kind;
    uint32_t k;
    bool output;
    std::optional<std::string> label;
  };
  const std::vector<Case> cases{
      {zone, 2, true, "Band 3"},       {post, 0, true, "Zone 1"},
      {post, 3, true, "Color 2"},      {core::new_node_kind(K::Combine), 1, false, "B"},
      {core::new_node_kind(K::Combine), 26, false, std::nullopt},
      {core::new_node_kind(K::Altitude), 0, true, std::nullopt},
      {core::new_node_kind(K::SplitRGB), 2, true, "B"},
      {core::new_node_kind(K::Remap), 3, false, "To min"}};
  for (const Case& c : cases) {
    const auto got = c.output ? output_port_label(c.kind, c.k, l) : input_port_label(c.kind, c.k, l);
    EXPECT_EQ(got, c.label) << c.kind.name() << " " << c.k;
  }
  EXPECT_EQ(zone.output_count(), 4u);
  EXPECT_EQ(port_tooltip(std::string("Band 3"), PortLook{core::PortType::Mask, false, 0}, l), "Band 3 \xE2\x80\x94 Mask");
  EXPECT_EQ(port_tooltip(std::nullopt, PortLook{core::PortType::Scalar, true, 0}, l), "Any type");
}

TEST(NodePorts, FoldedSummaryCountsWiresAndMixesColours) {
  core::NodeGraph g;
  const uint32_t math = add(g, K::Math, 300, 0);
  EXPECT_FALSE(folded_summary(g, g.nodes[0], true, 7));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(g.connect(add(g, K::HeightInput), 0, math, static_cast<uint8_t>(i)));
  const core::Node& m = g.nodes[0];
  const std::optional<FoldedSummary> in = folded_summary(g, m, false, 7);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->count, 3u);
  EXPECT_EQ(in->color, type_colors(m.kind.input_type(0)).output.u32());
  const uint32_t apply = add(g, K::ApplyMaterial);
  ASSERT_TRUE(g.connect(add(g, K::Everywhere), 0, apply, 0));
  ASSERT_TRUE(g.connect(add(g, K::ConstantMaterial), 0, apply, 1));
  const std::optional<FoldedSummary> mixed = folded_summary(g, g.nodes[4], false, 7);
  EXPECT_EQ(mixed->count, 2u);
  EXPECT_EQ(mixed->color, 7u);
}

TEST(NodeWireEdit, SnapsWithinTwentyScreenPointsAtEveryZoom) {
  for (float zoom : {0.6f, 2.0f}) {
    const float s = std::clamp(std::round(zoom * 4.0f) * 0.25f, 1.0f, 3.0f);
    const float unit = s / zoom;  // drawing units per screen point
    const std::vector<PortPoint> inputs{{7, 0, ImVec2(100, 100)}};
    EXPECT_TRUE(nearest_port(inputs, ImVec2(100 + 19 * unit, 100), kSnapPoints * unit)) << zoom;
    EXPECT_FALSE(nearest_port(inputs, ImVec2(100 + 21 * unit, 100), kSnapPoints * unit)) << zoom;
  }
  const std::vector<PortPoint> tie{{1, 2, ImVec2(0, 0)}, {2, 0, ImVec2(20, 0)}};
  EXPECT_EQ(nearest_port(tie, ImVec2(10, 0), 20)->node, 1u);
}

TEST(NodeWireEdit, ReleaseConnectsOrOpensThePopupAndCancelKeepsMenusShut) {
  NodesUiState ui;
  PortLists lists;
  lists.inputs = {{5, 1, ImVec2(0, 0)}};
  ui.wire_from_output = std::pair{3u, uint8_t{0}};
  EXPECT_EQ(release_wire_drag(ui, lists, ImVec2(5, 5), 20), (core::Connection{3, 0, 5, 1}));
  EXPECT_FALSE(ui.wire_from_output);
  ui.wire_from_input = std::pair{5u, uint8_t{1}};
  EXPECT_FALSE(release_wire_drag(ui, lists, ImVec2(500, 5), 20));
  ASSERT_TRUE(ui.suggest_popup);
  EXPECT_EQ(ui.suggest_popup->target, (std::pair{5u, uint8_t{1}}));
  EXPECT_FALSE(ui.suggest_popup->source);
  ui.wire_from_output = std::pair{3u, uint8_t{0}};
  cancel_wire_drag(ui, true, false);
  EXPECT_FALSE(ui.wire_from_output);
  EXPECT_TRUE(ui.panned_with_secondary);
  ui.wire_from_input = std::pair{3u, uint8_t{0}};
  cancel_wire_drag(ui, false, true);
  EXPECT_FALSE(ui.wire_from_input);
  EXPECT_FALSE(ui.panned_with_secondary);
}

TEST(NodeWireEdit, PendingConnectionsFollowTheAcceptanceRule) {
  core::NodeGraph g;
  const uint32_t mask = add(g, K::Everywhere), scalar = add(g, K::HeightInput), alt = add(g, K::Altitude);
  const uint32_t inv = add(g, K::Invert), remap = add(g, K::Remap);
  NodesUiState ui;
  ui.selected_wires = {core::Connection{9, 0, 9, 0}};
  EXPECT_FALSE(apply_pending_connection(g, ui, core::Connection{scalar, 0, inv, 0}));  // Scalar into a Mask input
  EXPECT_FALSE(apply_pending_connection(g, ui, core::Connection{inv, 0, inv, 0}));     // its own input
  EXPECT_FALSE(apply_pending_connection(g, ui, core::Connection{mask, 0, alt, 0}));
  EXPECT_EQ(ui.selected_wires.size(), 1u);
  EXPECT_TRUE(apply_pending_connection(g, ui, core::Connection{mask, 0, remap, 0}));  // Mask into Scalar
  EXPECT_TRUE(ui.selected_wires.empty());
  // A second source onto the same input replaces the wire.
  EXPECT_TRUE(apply_pending_connection(g, ui, core::Connection{scalar, 0, remap, 0}));
  EXPECT_EQ(g.connections, (std::vector<core::Connection>{{scalar, 0, remap, 0}}));
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
