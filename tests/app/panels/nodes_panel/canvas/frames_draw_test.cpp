#include "app/panels/nodes_panel/canvas/frames_draw.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/panels/nodes_panel/canvas/canvas.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "canvas_host.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;
using Ids = std::vector<uint32_t>;

FrameMetrics boxes() {
  return FrameMetrics{.node_size = [](const core::NodeGraph&, const core::Node&) { return Vec2{100.0f, 50.0f}; },
                      .label_width = [](std::string_view t) { return 7.0f * static_cast<float>(t.size()); }};
}

// ---- rules without drawing

TEST(FrameDrawing, ColoursComeFromThePaletteOrTheInertGrey) {
  core::NodeGraph g;
  const uint32_t plain = *g.add_frame("a", {0, 0}, {10, 10}, {}, {});
  const uint32_t high = *g.add_frame("b", {0, 0}, {10, 10}, {}, {});
  const uint32_t off = *g.add_frame("c", {0, 0}, {10, 10}, {}, {});
  const uint32_t inside_off = *g.add_frame("d", {0, 0}, {10, 10}, {}, off);
  g.frame(plain)->color = 2;
  g.frame(high)->color = 12;
  g.frame(off)->disabled = true;
  EXPECT_EQ(frame_colour(g, plain), (Rgb{59, 125, 99}));
  EXPECT_EQ(frame_colour(g, high), (Rgb{132, 69, 99}));
  EXPECT_EQ(frame_colour(g, off), kInertFrame);
  EXPECT_EQ(frame_colour(g, inside_off), kInertFrame);
  // A solo elsewhere leaves a frame with no solo in or around it inert.
  g.frame(off)->disabled = false;
  g.frame(high)->solo = true;
  EXPECT_EQ(frame_colour(g, plain), kInertFrame);
  EXPECT_EQ(frame_colour(g, high), (Rgb{132, 69, 99}));
}

TEST(FrameDrawing, MenuEntriesFollowTheFrameState) {
  using A = FrameMenuAction;
  core::Frame f;
  auto actions = [](const std::vector<FrameMenuEntry>& es) {
    std::vector<A> out;
    for (const FrameMenuEntry& e : es) out.push_back(e.action);
    return out;
  };
  const std::vector<FrameMenuEntry> open = frame_menu_entries(f, true);
  EXPECT_EQ(actions(open), (std::vector<A>{A::Rename, A::Collapse, A::Fit, A::Colour, A::Separator, A::Disable, A::Solo,
                                           A::Apply, A::Separator, A::FrameSelection, A::Separator, A::SaveToLibrary,
                                           A::Separator, A::Delete, A::DeleteWithNodes}));
  EXPECT_STREQ(open[1].key, "nodes.collapse");
  EXPECT_STREQ(open[5].key, "nodes.disable");
  f.collapsed = true;
  f.disabled = true;
  const std::vector<FrameMenuEntry> folded = frame_menu_entries(f, false);
  EXPECT_EQ(std::count_if(folded.begin(), folded.end(), [](const FrameMenuEntry& e) { return e.action == A::Separator; }),
            4);
  EXPECT_TRUE(std::none_of(folded.begin(), folded.end(), [](const FrameMenuEntry& e) { return e.action == A::Fit; }));
  EXPECT_STREQ(folded[1].key, "nodes.expand");
  const auto apply = std::find_if(folded.begin(), folded.end(), [](const FrameMenuEntry& e) { return e.action == A::Apply; });
  EXPECT_FALSE(apply->enabled);
  const auto enable =
      std::find_if(folded.begin(), folded.end(), [](const FrameMenuEntry& e) { return e.action == A::Disable; });
  EXPECT_STREQ(enable->key, "nodes.enable");
}

TEST(FrameDrawing, HighlightsTheDropTargetTheBandAndThePendingCapture) {
  core::NodeGraph g;
  const uint32_t a = *g.add_frame("a", {0, 0}, {400, 400}, {}, {});
  const uint32_t b = *g.add_frame("b", {1000, 0}, {400, 400}, {}, {});
  const uint32_t c = *g.add_frame("c", {2000, 0}, {400, 400}, {}, {});
  const uint32_t n = *append_node(g, core::new_node_kind(K::Slope), {100, 100});
  NodesUiState ui;
  EXPECT_TRUE(highlighted_frames(g, ui, {}, {}, boxes()).empty());
  ui.dragged_node = std::pair{n, std::array<float, 2>{0, 0}};
  PendingCapture pc;
  pc.frames = {c};
  EXPECT_EQ(highlighted_frames(g, ui, {b}, pc, boxes()), (std::set<uint32_t>{a, b, c}));
}

TEST(FrameDrawing, GhostHoldsTheExpandedFrameAndItsContent) {
  core::NodeGraph g;
  const uint32_t n = *append_node(g, core::new_node_kind(K::Slope), {50, 60});
  const uint32_t f = *g.add_frame("a", {0, 0}, {400, 300}, {n}, {});
  g.add_frame("b", {200, 100}, {150, 80}, {}, f);
  g.frame(f)->collapsed = true;
  const FrameGhost ghost = frame_ghost(g, f, boxes(), 2.0f);
  EXPECT_EQ(ghost.frame, (FrameRect{0, 0, 800, 600}));
  ASSERT_EQ(ghost.inner.size(), 2u);
  EXPECT_EQ(ghost.inner[0], (FrameRect{100, 120, 300, 220}));
  EXPECT_EQ(ghost.inner[1], (FrameRect{400, 200, 700, 360}));
}

// Wires into nodes hidden in a collapsed frame end on the frame's edges; none joins two hidden
// nodes of the same frame.
TEST(FrameDrawing, WiresOfHiddenNodesEndOnTheCollapsedFrame) {
  core::NodeGraph g;
  auto add = [&](K k, float x) { return *append_node(g, core::new_node_kind(k), {x, 0}); };
  const uint32_t outside = add(K::Slope, -500);
  const uint32_t in1 = add(K::Invert, 0);
  const uint32_t in2 = add(K::Invert, 300);
  const uint32_t after = add(K::Invert, 1000);
  ASSERT_TRUE(g.connect(outside, 0, in1, 0));
  ASSERT_TRUE(g.connect(in1, 0, in2, 0));
  ASSERT_TRUE(g.connect(in2, 0, after, 0));
  const uint32_t f = *g.add_frame("a", {-20, -50}, {600, 300}, {in1, in2}, {});
  g.frame(f)->collapsed = true;
  const float s = 2.0f;
  const std::vector<FrameLayout> layouts = frame_layouts(g, boxes(), s);
  ASSERT_EQ(layouts.size(), 1u);
  const FrameRect r = layouts[0].rect;
  const NodesUiState ui;
  const WireLayout wl{.s = s,
                      .node_size = [](const core::Node&) { return Vec2{100.0f, 50.0f}; },
                      .frame_rect = [&](uint32_t id) -> std::optional<std::pair<ImVec2, ImVec2>> {
                        if (id != f) return std::nullopt;
                        return std::pair{ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1)};
                      }};
  const std::vector<WireRecord> wires = wire_geometry(g, ui, wl);
  ASSERT_EQ(wires.size(), 2u);
  const float mid = (r.y0 + r.y1) * 0.5f;
  EXPECT_EQ(wires[0].c.to, in1);
  EXPECT_FLOAT_EQ(wires[0].end.x, r.x0);
  EXPECT_FLOAT_EQ(wires[0].end.y, mid);
  EXPECT_EQ(wires[1].c.from, in2);
  EXPECT_FLOAT_EQ(wires[1].start.x, r.x1);
  EXPECT_FLOAT_EQ(wires[1].start.y, mid);
}

// ---- through the canvas

struct Canvas {
  test::ContextFixture f;
  AppContext& ctx = f.ctx;
  NodesUiState ui;
  InputFrame input;
  ImDrawList* last = nullptr;
  std::vector<ImU32> colours;  // every vertex colour the canvas drew last frame

  void frame(ImVec2 mouse, bool down = false) {
    ImGuiIO& io = f.gui.io();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    f.gui.new_frame();
    NodeCanvasDeps deps{.ctx = ctx,
                        .ui = ui,
                        .input = input,
                        .request_repaint = {},
                        .spawn_bake = {},
                        .copy_graph_capture = {},
                        .set_clipboard_text = {},
                        .body_sources = {}};
    test::draw_in_canvas_host(deps);
    colours.clear();
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find("nodes_scene") == std::string_view::npos) continue;
      for (const ImDrawVert& v : w->DrawList->VtxBuffer) colours.push_back(v.col);
    }
    f.gui.end_frame();
  }
  bool drew(ImU32 c) const { return std::find(colours.begin(), colours.end(), c) != colours.end(); }
  void drag(ImVec2 from, ImVec2 by) {
    frame(from);
    frame(from, true);
    for (int i = 1; i <= 4; ++i) frame(ImVec2(from.x + by.x * i / 4, from.y + by.y * i / 4), true);
    frame(ImVec2(from.x + by.x, from.y + by.y), false);
    frame(ImVec2(from.x + by.x, from.y + by.y), false);
  }
};

TEST(FrameCanvas, BodiesUseThePaletteAndHighlightsTheStrongerFill) {
  Canvas c;
  core::NodeGraph& g = c.ctx.node_graph;
  const uint32_t f = *g.add_frame("Caves", {100, 100}, {300, 200}, {}, {});
  g.frame(f)->color = 12;
  c.frame(ImVec2(900, 650));
  EXPECT_TRUE(c.drew(IM_COL32(132, 69, 99, 38)));
  EXPECT_TRUE(c.drew(IM_COL32(132, 69, 99, 255)));  // the title band
  EXPECT_FALSE(c.drew(IM_COL32(132, 69, 99, 90)));
  // A node dragged over the frame makes it the drop target.
  const uint32_t n = *append_node(g, core::new_node_kind(K::Slope), {600, 400});
  c.ui.dragged_node = std::pair{n, std::array<float, 2>{0, 0}};
  g.nodes.back().pos = {150, 150};
  c.frame(ImVec2(900, 650), true);
  EXPECT_TRUE(c.drew(IM_COL32(132, 69, 99, 90)));
}

TEST(FrameCanvas, DraggingTheTitleBandCarriesTheContentAndFoldingHidesIt) {
  Canvas c;
  core::NodeGraph& g = c.ctx.node_graph;
  const uint32_t n = *append_node(g, core::new_node_kind(K::Slope), {150, 200});
  const uint32_t f = *g.add_frame("Group", {100, 100}, {400, 300}, {n}, {});
  c.frame(ImVec2(900, 650));
  c.drag(ImVec2(300, 110), ImVec2(100, 50));
  EXPECT_EQ(g.frame(f)->pos, (Vec2{200, 150}));
  EXPECT_EQ(g.nodes[0].pos, (Vec2{250, 250}));
  EXPECT_EQ(g.frame_of(n), f);
  EXPECT_EQ(c.ui.selected_frames, std::set<uint32_t>{f});
  // The fold button sits 4 units in from the corner.
  c.frame(ImVec2(212, 162));
  c.frame(ImVec2(212, 162), true);
  c.frame(ImVec2(212, 162));
  EXPECT_TRUE(g.frame(f)->collapsed);
  c.frame(ImVec2(900, 650));
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
