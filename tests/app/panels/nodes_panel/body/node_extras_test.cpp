#include "app/panels/nodes_panel/body/node_extras.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/nodes/kinds/node_kind_editor.hpp"
#include "support/gui_harness.hpp"

namespace quarrend::app::nodes_panel {
namespace {

namespace kn = core::kinds;
using Pts = std::vector<std::array<float, 2>>;

// One node's box at (20, 20)–(280, 320), s = 1, no rows: the bar spans x 30 to 270 (240 wide)
// at y 56 to 86; the curve area x 30 to 270, y 56 to 314.
struct Extras {
  quarrend::test::HeadlessGui gui;
  NodesUiState ui;
  core::NodeGraph graph;
  uint32_t id = 0;
  bool changed = false;

  explicit Extras(core::NodeKind kind) {
    core::Node n;
    n.kind = std::move(kind);
    id = *graph.add_node_copy(n, {0.0f, 0.0f});
  }
  core::NodeKind& kind() { return graph.nodes.front().kind; }
  static float bar_x(float v) { return 30.0f + v * 240.0f; }
  static ImVec2 curve_at(float x, float y) { return ImVec2(30.0f + 240.0f * x, 314.0f - 258.0f * y); }

  void frame(ImVec2 mouse, bool down = false, bool secondary = false) {
    ImGuiIO& io = gui.io();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.MouseDown[1] = secondary;
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("extras_host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ExtrasDeps d{.ui = ui, .graph = graph, .layer = nullptr, .tk = theme::tk()};
    const bool bar = kind().kind() == core::NodeKindIndex::NoiseZone;
    changed = bar ? threshold_bar(d, id, ImVec2(20, 20), ImVec2(280, 320), 1.0f, extras_top(0))
                  : curve_editor(d, id, ImVec2(20, 20), ImVec2(280, 320), 1.0f, extras_top(0));
    ImGui::End();
    gui.end_frame();
  }
  void rest() {
    for (int i = 0; i < 30; ++i) frame(ImVec2(-100, -100));
  }
  void drag(ImVec2 from, ImVec2 to) {
    rest();
    frame(from);
    frame(from, true);
    frame(ImVec2(from.x + 10, from.y), true);
    frame(to, true);
    frame(to);
  }
  void secondary_click(ImVec2 at) {
    rest();
    frame(at);
    frame(at, false, true);
    frame(at);
  }
  void double_click(ImVec2 at) {
    rest();
    frame(at);
    frame(at, true);
    frame(at);
    frame(at, true);
    frame(at);
  }
  std::vector<float> thresholds() { return kind().get<kn::NoiseZone>()->thresholds; }
  Pts points() { return kind().get<kn::Curve>()->points; }
};

kn::NoiseZone zone(std::vector<float> t) { return kn::NoiseZone{core::NoiseType::Simplex, 0.05f, std::move(t), 1, 1, 0}; }

TEST(ThresholdBar, BandsRunFromBlackToWhite) {
  EXPECT_EQ(band_grey(0, 0), 255);
  EXPECT_EQ(band_grey(0, 1), 0);
  EXPECT_EQ(band_grey(1, 1), 255);
  EXPECT_EQ(band_grey(0, 2), 0);
  EXPECT_EQ(band_grey(1, 2), 128);
  EXPECT_EQ(band_grey(2, 2), 255);
  EXPECT_FLOAT_EQ(extras_top(0), 30);
  EXPECT_FLOAT_EQ(extras_top(3), 24 + 78 + 14);
}

TEST(ThresholdBar, DraggedHandleStopsBeforeItsNeighboursAndTheEnds) {
  struct Case {
    float to_x;
    float first;
  };
  for (const Case& c : {Case{2000, 0.599f}, Case{-2000, 0.001f}, Case{Extras::bar_x(0.45f), 0.45f}}) {
    Extras e(zone({0.3f, 0.6f}));
    e.drag(ImVec2(Extras::bar_x(0.3f), 70), ImVec2(c.to_x, 70));
    ASSERT_EQ(e.thresholds().size(), 2u);
    EXPECT_NEAR(e.thresholds()[0], c.first, 1e-5) << c.to_x;
    EXPECT_FLOAT_EQ(e.thresholds()[1], 0.6f);
    EXPECT_FALSE(e.ui.dragged_threshold.has_value());
  }
}

TEST(ThresholdBar, SecondaryClickDeletesAHandleButNeverTheLastAndPrunesTheBandOutput) {
  Extras e(zone({0.3f, 0.6f}));
  core::Node sink;
  sink.kind = core::new_node_kind(core::NodeKindIndex::Preview);
  const uint32_t s0 = *e.graph.add_node_copy(sink, {300, 0});
  const uint32_t s2 = *e.graph.add_node_copy(sink, {300, 60});
  e.graph.connections = {core::Connection{e.id, 0, s0, 0}, core::Connection{e.id, 2, s2, 0}};
  e.secondary_click(ImVec2(Extras::bar_x(0.6f), 70));
  EXPECT_EQ(e.thresholds(), (std::vector<float>{0.3f}));
  EXPECT_EQ(e.graph.connections, (std::vector<core::Connection>{core::Connection{e.id, 0, s0, 0}}));
  e.secondary_click(ImVec2(Extras::bar_x(0.3f), 70));
  EXPECT_EQ(e.thresholds(), (std::vector<float>{0.3f}));
}

TEST(ThresholdBar, DoubleClickAddsAHandleUpToSeven) {
  struct Case {
    std::vector<float> start;
    float at;
    size_t count;
  };
  const std::vector<float> six = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  std::vector<float> seven = six;
  seven.push_back(0.7f);
  for (const Case& c : {Case{six, 0.9f, 7}, Case{seven, 0.9f, 7}, Case{{0.5f}, 0.5f + 8.0f / 240.0f, 1},
                        Case{{0.5f}, 0.8f, 2}, Case{{}, 0.0f, 1}}) {
    Extras e(zone(c.start));
    e.double_click(ImVec2(Extras::bar_x(c.at), 70));
    EXPECT_EQ(e.thresholds().size(), c.count) << c.at;
    const std::vector<float> t = e.thresholds();
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    if (c.start.empty()) {
      EXPECT_FLOAT_EQ(t[0], 0.001f);
    }
  }
}

TEST(CurveEditor, DeletesAboveTwoPointsAndAddsBelowNine) {
  Extras two(kn::Curve{{{0, 0}, {1, 1}}});
  two.secondary_click(Extras::curve_at(1, 1));
  EXPECT_EQ(two.points().size(), 2u);
  Extras three(kn::Curve{{{0, 0}, {0.5f, 0.2f}, {1, 1}}});
  three.secondary_click(Extras::curve_at(0.5f, 0.2f));
  EXPECT_EQ(three.points(), (Pts{{0, 0}, {1, 1}}));
  Pts eight;
  for (int i = 0; i < 8; ++i) eight.push_back({i / 7.0f, 0.0f});
  Extras full(kn::Curve{eight});
  full.double_click(Extras::curve_at(0.5f, 0.9f));
  EXPECT_EQ(full.points().size(), 8u);
}

TEST(CurveEditor, DoubleClickAddsAtThePointerSortedAndNotNextToAPoint) {
  Extras e(kn::Curve{{{0.2f, 0.2f}, {0.8f, 0.8f}}});
  e.double_click(Extras::curve_at(0.5f, 0.25f));
  ASSERT_EQ(e.points().size(), 3u);
  EXPECT_NEAR(e.points()[1][0], 0.5f, 1e-3);
  EXPECT_NEAR(e.points()[1][1], 0.25f, 5e-3);  // the pointer is kept on whole pixels
  e.double_click(ImVec2(Extras::curve_at(0.8f, 0.8f).x + 10, Extras::curve_at(0.8f, 0.8f).y));
  EXPECT_EQ(e.points().size(), 3u);
}

TEST(CurveEditor, PointDraggedPastItsNeighbourIsResorted) {
  Extras e(kn::Curve{{{0.2f, 0.2f}, {0.8f, 0.8f}}});
  e.rest();
  const ImVec2 from = Extras::curve_at(0.2f, 0.2f), to = Extras::curve_at(0.9f, 0.5f);
  e.frame(from);
  e.frame(from, true);
  e.frame(ImVec2(from.x + 10, from.y), true);
  ASSERT_TRUE(e.ui.dragged_curve_point.has_value());
  e.frame(to, true);
  EXPECT_TRUE(e.changed);
  const Pts p = e.points();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_FLOAT_EQ(p[0][0], 0.8f);
  EXPECT_NEAR(p[1][0], 0.9f, 1e-3);
  EXPECT_NEAR(p[1][1], 0.5f, 1e-3);
}

TEST(CurveEditor, APendingDragWritesNothingIntoANodeOfAnotherKind) {
  Extras e(kn::Curve{{{0.2f, 0.2f}, {0.8f, 0.8f}}});
  e.ui.dragged_curve_point = std::pair<uint32_t, size_t>{e.id, 0};
  e.kind() = core::new_node_kind(core::NodeKindIndex::Constant);
  const std::string before = core::node_kind_to_text(e.kind());
  e.frame(Extras::curve_at(0.5f, 0.5f), true);
  EXPECT_FALSE(e.changed);
  EXPECT_EQ(core::node_kind_to_text(e.kind()), before);
  // An undo that shortened the list ends the drag at once.
  Extras f(kn::Curve{{{0.2f, 0.2f}, {0.8f, 0.8f}}});
  f.ui.dragged_curve_point = std::pair<uint32_t, size_t>{f.id, 5};
  f.frame(Extras::curve_at(0.5f, 0.5f), true);
  EXPECT_FALSE(f.ui.dragged_curve_point.has_value());
  EXPECT_FALSE(f.changed);
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
