#include "app/panels/nodes_panel/canvas/canvas.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/panels/nodes_panel/canvas/ports.hpp"
#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/panel.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "canvas_host.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

// The canvas alone in a borderless window filling the display, driven by ImGui's input fields.
struct Canvas {
  test::ContextFixture f;
  AppContext& ctx = f.ctx;
  NodesUiState ui;
  InputFrame input;
  theme::Fonts* fonts = nullptr;
  int repaints = 0;

  uint32_t add(K kind, float x, float y) {
    core::Node n;
    n.kind = core::new_node_kind(kind);
    return *ctx.node_graph.add_node_copy(n, {x, y});
  }
  void frame(ImVec2 mouse, bool down = false, bool ctrl = false) {
    ImGuiIO& io = f.gui.io();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.KeyCtrl = ctrl;
    f.gui.new_frame();
    NodeCanvasDeps deps{.ctx = ctx,
                        .ui = ui,
                        .input = input,
                        .fonts = fonts,
                        .request_repaint = [this] { ++repaints; },
                        .spawn_bake = {},
                        .copy_graph_capture = {},
                        .set_clipboard_text = {},
                        .body_sources = {}};
    test::draw_in_canvas_host(deps);
    f.gui.end_frame();
  }
  void click(ImVec2 at, bool ctrl = false) {
    frame(at, false, ctrl);
    frame(at, true, ctrl);
    frame(at, false, ctrl);
  }
  void drag(ImVec2 from, ImVec2 by) {
    frame(from);
    frame(from, true);
    for (int i = 1; i <= 4; ++i) frame(ImVec2(from.x + by.x * i / 4, from.y + by.y * i / 4), true);
    frame(ImVec2(from.x + by.x, from.y + by.y), false);
  }
  ImVec2 screen(float gx, float gy) const {
    return ImVec2(gx * ui.zoom + ui.pan[0], gy * ui.zoom + ui.pan[1]);
  }
  const core::Node& node(uint32_t id) const {
    for (const core::Node& n : ctx.node_graph.nodes) {
      if (n.id == id) return n;
    }
    throw std::runtime_error("no such node");
  }
};

TEST(NodeCanvas, DrawScaleIsTheZoomToAQuarterWithinOneAndThree) {
  struct Case {
    float zoom, scale;
  };
  for (const Case& c : {Case{0.2f, 1.0f}, Case{0.6f, 1.0f}, Case{1.13f, 1.25f}, Case{2.5f, 2.5f}, Case{2.9f, 3.0f},
                        Case{3.0f, 3.0f}}) {
    EXPECT_FLOAT_EQ(draw_scale(c.zoom), c.scale) << c.zoom;
  }
}

// Units of `vertices`' space per atlas texel, vertically (the atlas is not oversampled that way),
// over the glyph quads among them (four corners with matching position and texture rectangles);
// the median, 0 when there is none.
float units_per_texel(const ImDrawVert* v, size_t count) {
  const float tex_h = static_cast<float>(ImGui::GetIO().Fonts->TexHeight);
  std::vector<float> ratios;
  for (size_t i = 0; i + 3 < count; ++i) {
    const ImDrawVert &a = v[i], &b = v[i + 1], &c = v[i + 2], &d = v[i + 3];
    const bool quad = b.pos.x == c.pos.x && b.pos.y == a.pos.y && d.pos.x == a.pos.x && d.pos.y == c.pos.y &&
                      b.uv.x == c.uv.x && b.uv.y == a.uv.y && d.uv.x == a.uv.x && d.uv.y == c.uv.y;
    if (!quad || c.uv.y <= a.uv.y || c.uv.x <= a.uv.x || c.pos.y <= a.pos.y) continue;
    ratios.push_back((c.pos.y - a.pos.y) / ((c.uv.y - a.uv.y) * tex_h));
    i += 3;
  }
  if (ratios.empty()) return 0.0f;
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  return ratios[ratios.size() / 2];
}

float screen_units_per_texel() {
  const ImDrawData* data = ImGui::GetDrawData();
  std::vector<ImDrawVert> all;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImVector<ImDrawVert>& v = data->CmdLists[i]->VtxBuffer;
    all.insert(all.end(), v.begin(), v.end());
  }
  return units_per_texel(all.data(), all.size());
}

// Titles are drawn with a font baked at their size in drawing units from the frame after the
// size is first used: on the screen one texel is one pixel times the layer's residual scale
// (zoom / draw scale), not the default font stretched.
TEST(NodeCanvas, TitlesAreBakedAtTheirDrawScaleFromTheNextFrame) {
  for (float zoom : {1.0f, 1.5f, 2.6f}) {
    Canvas c;
    c.fonts = &c.f.gui.theme().fonts;
    c.ui.zoom = zoom;
    c.add(K::Constant, 20, 20);
    c.frame(ImVec2(-100, -100));
    EXPECT_GE(c.repaints, 1) << zoom;
    const float s = draw_scale(zoom);
    c.frame(ImVec2(-100, -100));
    const ImFont* baked = c.fonts->sized(theme::FontFamily::Proportional, 13.0f * s);
    ASSERT_NE(baked, nullptr) << zoom;
    EXPECT_FLOAT_EQ(baked->FontSize, 13.0f * s);
    EXPECT_NEAR(screen_units_per_texel(), zoom / s, 0.02) << zoom;
  }
}

// The capture pass waits one frame for a font baked at twice the title size times the screen's
// density, so the picture (drawn at that density) shows one texel per pixel.
TEST(NodeCanvas, ACapturePassWaitsForItsFontAndDrawsSharpText) {
  for (float density : {1.0f, 2.0f}) {
    Canvas c;
    c.f.gui.set_scale(density);
    c.fonts = &c.f.gui.theme().fonts;
    c.add(K::Constant, 20, 20);
    c.frame(ImVec2(-100, -100));
    c.ui.capture_next_frame = true;
    c.frame(ImVec2(-100, -100));
    EXPECT_FALSE(c.ui.capture_shapes) << density;
    EXPECT_TRUE(c.ui.capture_next_frame) << density;
    c.frame(ImVec2(-100, -100));
    ASSERT_TRUE(c.ui.capture_shapes) << density;
    EXPECT_FALSE(c.ui.capture_next_frame);
    const std::vector<ImDrawVert>& v = c.ui.capture_shapes->vertices;
    EXPECT_NEAR(units_per_texel(v.data(), v.size()), 1.0f / density, 0.01) << density;
  }
}

// Without baked fonts (a host that bakes nothing) the capture runs at once, with the default font.
TEST(NodeCanvas, WithoutFontsTheCaptureIsNotPostponed) {
  Canvas c;
  c.add(K::Constant, 20, 20);
  c.ui.capture_next_frame = true;
  c.frame(ImVec2(-100, -100));
  EXPECT_TRUE(c.ui.capture_shapes);
  EXPECT_FALSE(c.ui.capture_next_frame);
}

TEST(NodeCanvas, ZoomStopsAtThreeAndKeepsThePointUnderThePointer) {
  float zoom = 2.9f;
  ImVec2 origin(40, 30);
  const ImVec2 pointer(400, 300);
  const ImVec2 graph((pointer.x - origin.x) / zoom, (pointer.y - origin.y) / zoom);
  zoom_around(zoom, origin, pointer, 5000.0f);
  EXPECT_EQ(zoom, 3.0f);
  EXPECT_NEAR(graph.x * zoom + origin.x, pointer.x, 1e-3);
  EXPECT_NEAR(graph.y * zoom + origin.y, pointer.y, 1e-3);
  zoom_around(zoom, origin, pointer, -1e6f);
  EXPECT_FLOAT_EQ(zoom, 0.2f);
}

// The canvas layer maps the pointer back into drawing coordinates at every draw scale: a click on
// a drawn header selects, a drag moves by the pointer's delta over the zoom, and the resize
// handle is hit where it is drawn.
TEST(NodeCanvas, PointerMappingAtSeveralZoomsWithAPan) {
  for (float zoom : {0.6f, 1.13f, 2.5f}) {
    Canvas c;
    c.ui.zoom = zoom;
    c.ui.pan = {37.0f, -21.0f};
    const uint32_t a = c.add(K::Constant, 100, 60);
    const uint32_t b = c.add(K::Invert, 100, 200);
    c.frame(ImVec2(-100, -100));
    c.click(c.screen(100 + 120, 60 + 12));
    EXPECT_EQ(c.ui.selected_node, a) << zoom;
    c.click(c.screen(100 + 60, 200 + 10));
    EXPECT_EQ(c.ui.selected_node, b) << zoom;
    // A click just below the header band (in the body) selects nothing new.
    c.click(c.screen(100 + 60, 60 + 40));
    EXPECT_EQ(c.ui.selected_node, b) << zoom;

    c.drag(c.screen(100 + 100, 60 + 12), ImVec2(60, 30));
    EXPECT_NEAR(c.node(a).pos[0], 100 + 60 / zoom, 1e-3) << zoom;
    EXPECT_NEAR(c.node(a).pos[1], 60 + 30 / zoom, 1e-3) << zoom;
    EXPECT_EQ(c.ui.selected_node, a);
    EXPECT_FALSE(c.ui.dragged_node);

    // The handle: the corner's last few points of the box (184 × 60 graph units).
    const float x0 = c.node(a).pos[0], y0 = c.node(a).pos[1];
    const ImVec2 corner = c.screen(x0 + 184, y0 + 60);
    c.drag(ImVec2(corner.x - 3, corner.y - 3), ImVec2(80, 50));
    ASSERT_TRUE(c.node(a).custom_width) << zoom;
    // ImGui floors the pointer to whole points; the box follows the pointer's position.
    const float rx = std::floor(corner.x - 3 + 80), ry = std::floor(corner.y - 3 + 50);
    EXPECT_NEAR(*c.node(a).custom_width, (rx - c.ui.pan[0]) / zoom - x0, 1e-2) << zoom;
    EXPECT_NEAR(*c.node(a).custom_height, (ry - c.ui.pan[1]) / zoom - y0, 1e-2) << zoom;
    EXPECT_EQ(c.node(a).pos[0], x0);
  }
}

TEST(NodeCanvas, CtrlClickBuildsTheSelectionAndRemovesItsLastMember) {
  Canvas c;
  const uint32_t a = c.add(K::Constant, 0, 0);
  const uint32_t b = c.add(K::Constant, 0, 100);
  const uint32_t d = c.add(K::Constant, 0, 200);
  c.frame(ImVec2(-10, -10));
  c.click(c.screen(100, 12));
  c.click(c.screen(100, 112), true);
  c.click(c.screen(100, 212), true);
  EXPECT_EQ(c.ui.selected_nodes, (std::set<uint32_t>{a, b, d}));
  // A drag of a member moves the whole selection.
  c.drag(c.screen(100, 112), ImVec2(50, 0));
  EXPECT_FLOAT_EQ(c.node(a).pos[0], 50);
  EXPECT_FLOAT_EQ(c.node(d).pos[0], 50);
  c.click(c.screen(150, 12), true);
  c.click(c.screen(150, 112), true);
  c.click(c.screen(150, 212), true);
  EXPECT_TRUE(c.ui.selected_nodes.empty());
  EXPECT_FALSE(c.ui.selected_node);
}

TEST(NodeCanvas, FoldButtonFoldsTheSelectionItBelongsTo) {
  Canvas c;
  const uint32_t a = c.add(K::Constant, 0, 0);
  const uint32_t b = c.add(K::Constant, 0, 100);
  const uint32_t d = c.add(K::Constant, 0, 200);
  c.ui.selected_nodes = {a, b};
  c.ctx.node_graph.nodes[1].collapsed = true;
  c.frame(ImVec2(-10, -10));
  c.click(c.screen(16, 212));  // d is not selected: only d folds
  EXPECT_TRUE(c.node(d).collapsed);
  EXPECT_FALSE(c.node(a).collapsed);
  c.click(c.screen(16, 12));  // a is: a and b take a's new state
  EXPECT_TRUE(c.node(a).collapsed);
  EXPECT_TRUE(c.node(b).collapsed);
  toggle_node_folded(c.ctx.node_graph, c.ui, 999);  // a vanished id changes nothing
  EXPECT_TRUE(c.node(a).collapsed);
}

TEST(NodeCanvas, ADraggedNodeOutsideTheViewStillFollowsAndEndsOnRelease) {
  Canvas c;
  const uint32_t a = c.add(K::Constant, 0, 0);
  c.frame(ImVec2(-10, -10));
  c.frame(c.screen(100, 12));
  c.frame(c.screen(100, 12), true);
  c.frame(ImVec2(100, 30), true);
  ASSERT_TRUE(c.ui.dragged_node);
  c.frame(ImVec2(2500, 30), true);  // the box is now far right of the canvas
  EXPECT_NEAR(c.node(a).pos[0], 2400, 1e-3);
  c.frame(ImVec2(2500, 30), false);
  EXPECT_FALSE(c.ui.dragged_node);
}

TEST(NodeCanvas, ADragFromAnOutputToAnInputConnectsAndAClickCutsIt) {
  Canvas c;
  const uint32_t a = c.add(K::Everywhere, 100, 100);
  const uint32_t b = c.add(K::Invert, 500, 100);
  c.frame(ImVec2(-10, -10));
  const Vec2 out = output_pos(0, c.node(a).kind, 100, 100, kMinNodeWidth, 0, 1.0f);
  // Released 15 points short of the input: the snap takes it.
  c.drag(c.screen(out[0], out[1]), ImVec2(500 - out[0] - 15, 0));
  ASSERT_EQ(c.ctx.node_graph.connections, (std::vector<core::Connection>{{a, 0, b, 0}}));
  EXPECT_FALSE(c.ui.wire_from_output);
  EXPECT_FALSE(c.ui.suggest_popup);
  c.click(c.screen(500, out[1]));  // the wired input
  EXPECT_TRUE(c.ctx.node_graph.connections.empty());
}

TEST(NodeCanvas, ASecondaryPressCancelsAWireDragWithoutAMenu) {
  Canvas c;
  const uint32_t a = c.add(K::Everywhere, 100, 100);
  c.frame(ImVec2(-10, -10));
  const Vec2 out = output_pos(0, c.node(a).kind, 100, 100, kMinNodeWidth, 0, 1.0f);
  c.frame(c.screen(out[0], out[1]));
  c.frame(c.screen(out[0], out[1]), true);
  c.frame(c.screen(out[0] + 60, out[1] + 40), true);
  ASSERT_TRUE(c.ui.wire_from_output);
  c.f.gui.io().MouseDown[1] = true;
  c.frame(c.screen(out[0] + 60, out[1] + 40), true);
  EXPECT_FALSE(c.ui.wire_from_output);
  EXPECT_TRUE(c.ui.panned_with_secondary);
  c.f.gui.io().MouseDown[1] = false;
  c.frame(c.screen(out[0] + 60, out[1] + 40), false);
  EXPECT_FALSE(c.ui.suggest_popup);
  EXPECT_FALSE(ImGui::IsPopupOpen("canvas_menu", ImGuiPopupFlags_AnyPopupId));
}

TEST(NodeCanvas, ABandSelectsTheNodesItMeets) {
  Canvas c;
  const uint32_t a = c.add(K::Constant, 100, 100);
  const uint32_t b = c.add(K::Constant, 100, 300);
  c.add(K::Constant, 600, 100);
  c.frame(ImVec2(-10, -10));
  c.drag(c.screen(50, 50), ImVec2(100, 300));
  EXPECT_EQ(c.ui.selected_nodes, (std::set<uint32_t>{a, b}));
  EXPECT_FALSE(c.ui.box_select_start);
}

TEST(NodesPanel, ClearKeepsIdCountersAndAsksForANewPreview) {
  test::ContextFixture f;
  NodesUiState ui;
  core::Node n;
  f.ctx.node_graph.add_node_copy(n, {0, 0});
  f.ctx.node_graph.add_node_copy(n, {0, 0});
  ui.zoom = 2.0f;
  ui.noise_previews[0] = {"np_0", 1};
  f.ctx.node_inputs_changed = false;
  clear_graph(f.ctx, ui);
  EXPECT_TRUE(f.ctx.node_graph.nodes.empty());
  EXPECT_EQ(ui.zoom, 1.0f);
  EXPECT_EQ(ui.retired_textures, (std::vector<std::string>{"np_0"}));
  EXPECT_TRUE(f.ctx.node_inputs_changed);
  EXPECT_EQ(f.ctx.node_graph.add_node_copy(n, {0, 0}), 2u) << "a new node never takes a deleted node's id";
}

TEST(NodesPanel, TopLevelSwitchLeavesNodesInsideFramesAlone) {
  core::NodeGraph g;
  core::Node n;
  const uint32_t loose = *g.add_node_copy(n, {0, 0});
  const uint32_t inside = *g.add_node_copy(n, {0, 0});
  const uint32_t top = *g.add_frame("t", {0, 0}, {10, 10}, {inside}, std::nullopt);
  const uint32_t nested = *g.add_frame("n", {0, 0}, {10, 10}, {}, top);
  set_top_level_disabled(g, true);
  EXPECT_TRUE(g.nodes[loose].disabled);
  EXPECT_FALSE(g.nodes[inside].disabled);
  EXPECT_TRUE(g.frames[0].disabled);
  EXPECT_FALSE(g.frames[1].disabled);
  (void)nested;
  g.nodes[0].solo = true;
  g.frames[1].solo = true;
  release_solo(g);
  EXPECT_FALSE(g.nodes[0].solo);
  EXPECT_FALSE(g.frames[1].solo);
}

TEST(NodesPanel, PasteRefusesWhatIsNotAGraphAndKeepsTheGraph) {
  test::ContextFixture f;
  NodesUiState ui;
  core::Node n;
  f.ctx.node_graph.add_node_copy(n, {0, 0});
  const core::NodeGraph before = f.ctx.node_graph;
  for (std::string_view text : {"", "{\"a\":1}", "[1,2]"}) {
    EXPECT_FALSE(import_graph_from_text(f.ctx, ui, text));
    EXPECT_EQ(f.ctx.status, "Clipboard does not contain a valid node graph");
    EXPECT_TRUE(f.ctx.node_graph.same_structure(before));
  }
  const std::string text = before.serialize();
  EXPECT_FALSE(import_graph_from_text(f.ctx, ui, text + " x"));
  EXPECT_TRUE(import_graph_from_text(f.ctx, ui, text));
  EXPECT_EQ(f.ctx.status, "Node graph pasted from clipboard");
}

// The screen point of output `port` of a node drawn at zoom 1 (draw scale 1).
ImVec2 output_point(const Canvas& c, uint32_t id, uint32_t port) {
  const core::Node& n = c.node(id);
  const Vec2 size = node_size(n.kind, 0, std::nullopt, std::nullopt);
  const Vec2 p = output_pos(port, n.kind, n.pos[0], n.pos[1], size[0], size[1], 1.0f);
  return c.screen(p[0], p[1]);
}
ImVec2 input_point(const Canvas& c, uint32_t id, uint32_t port) {
  const core::Node& n = c.node(id);
  const Vec2 size = node_size(n.kind, 0, std::nullopt, std::nullopt);
  const Vec2 p = input_pos(port, n.kind, n.pos[0], n.pos[1], size[0], size[1], 1.0f);
  return c.screen(p[0], p[1]);
}

// A port's tooltip stands beside the pointer on the screen, wherever the canvas is panned: the
// layer's drawing coordinates are not where ImGui must place it.
TEST(NodeCanvas, APortsTooltipStandsAtThePointer) {
  Canvas c;
  c.ui.pan = {320.0f, 210.0f};
  const uint32_t id = c.add(K::HeightInput, 100, 100);
  c.frame(ImVec2(-100, -100));
  const ImVec2 at = output_point(c, id, 0);
  c.frame(at);
  c.frame(at);
  const ImGuiWindow* tip = nullptr;
  for (const ImGuiWindow* w : GImGui->Windows) {
    if (w->Active && std::string_view(w->Name).starts_with("##Tooltip")) tip = w;
  }
  ASSERT_NE(tip, nullptr) << "no tooltip over the port";
  EXPECT_LT(std::fabs(tip->Pos.x - at.x), 40.0f) << tip->Pos.x << " for a pointer at " << at.x;
  EXPECT_LT(std::fabs(tip->Pos.y - at.y), 40.0f) << tip->Pos.y << " for a pointer at " << at.y;
}

// A wire dropped on a port whose type does not fit is refused with a word on the status line.
TEST(NodeCanvas, ARefusedWireSaysWhy) {
  Canvas c;
  const uint32_t scalar = c.add(K::HeightInput, 100, 100);
  const uint32_t mask_in = c.add(K::Invert, 420, 100);
  c.frame(ImVec2(-100, -100));
  const ImVec2 from = output_point(c, scalar, 0), to = input_point(c, mask_in, 0);
  c.drag(from, ImVec2(to.x - from.x, to.y - from.y));
  EXPECT_TRUE(c.ctx.node_graph.connections.empty());
  EXPECT_EQ(c.ctx.status, "Cannot connect: a Scalar field output does not fit a Mask input.");
}

// The position, in drawing order, of the first triangle with a corner of colour `col` within
// `radius` of `near`; -1 when none.
long first_drawn(ImU32 col, ImVec2 near, float radius) {
  const ImDrawData* data = ImGui::GetDrawData();
  long order = 0;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i, ++order) {
        const ImDrawVert& v = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i)])];
        if (v.col == col && std::hypot(v.pos.x - near.x, v.pos.y - near.y) <= radius) return order;
      }
    }
  }
  return -1;
}

// The node's ports are drawn over its resize handle: Split RGB's lowest output dot, which the
// handle's corner reaches, stays visible.
TEST(NodeCanvas, PortsAreDrawnOverTheResizeHandle) {
  Canvas c;
  const uint32_t id = c.add(K::SplitRGB, 100, 100);
  c.frame(ImVec2(-100, -100));
  c.frame(ImVec2(-100, -100));
  const core::Node& n = c.node(id);
  const Vec2 size = node_size(n.kind, 0, std::nullopt, std::nullopt);
  const ImVec2 corner = c.screen(n.pos[0] + size[0], n.pos[1] + size[1]);
  const ImVec2 dot = output_point(c, id, 2);
  ASSERT_LT(std::hypot(dot.x - corner.x, dot.y - corner.y), 17.0f) << "the handle does not reach the dot";
  const long handle = first_drawn(theme::tk().text_muted.u32(), corner, 2.0f);
  const long port = first_drawn(output_port_look(c.ctx.node_graph, n, 2).color, dot, 5.5f);
  ASSERT_GE(handle, 0);
  ASSERT_GE(port, 0);
  EXPECT_GT(port, handle) << "the dot is drawn under the handle";
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
