#include "app/kit/view_kit/view2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quarrend::app::view2d {
namespace {

TEST(View2dGeometry, MatrixAndLevelForTabSizesZoomsAndPans) {
  struct Case {
    ImVec2 min, max;
    uint64_t w, d;
    float zoom;
    std::array<float, 2> pan;
    float m0, m9, m12, m13, lod;
  };
  const Case cases[] = {
      // 800 × 600 tab, 1024² map: fit 600 / 1024, centred horizontally.
      {{0, 0}, {800, 600}, 1024, 1024, 1, {0, 0}, 2 * 0.5859375f / 800, -2 * 0.5859375f / 600, 2 * 100.0f / 800 - 1, 1, 0},
      // Zoom 4 with a pan: s = 2.34375 points per cell.
      {{10, 20}, {810, 620}, 1024, 1024, 4, {30, -40}, 2 * 2.34375f / 800, -2 * 2.34375f / 600,
       2 * (400 - 1200 + 30.0f) / 800 - 1, 1 - 2 * (300 - 1200 - 40.0f) / 600, 0},
      // A 4096 × 1024 map in a 512 × 512 tab: s = 0.125, level 3.
      {{0, 0}, {512, 512}, 4096, 1024, 1, {0, 0}, 2 * 0.125f / 512, -2 * 0.125f / 512, -1, 1 - 2 * 192.0f / 512, 3},
      // 65536² in 100 × 100: s = 1/655.36, level 9.
      {{0, 0}, {100, 100}, 65536, 65536, 1, {0, 0}, 2 * (100.0f / 65536) / 100, -2 * (100.0f / 65536) / 100, -1, 1, 9},
  };
  for (const Case& c : cases) {
    const Geometry g = geometry(c.min, c.max, c.w, c.d, c.zoom, c.pan);
    const render::math::Mat4 m = map_matrix(g, c.min, c.max);
    EXPECT_NEAR(m[0], c.m0, 1e-6) << c.w << " zoom " << c.zoom;
    EXPECT_NEAR(m[9], c.m9, 1e-6);
    EXPECT_NEAR(m[12], c.m12, 1e-5);
    EXPECT_NEAR(m[13], c.m13, 1e-5);
    EXPECT_EQ(m[14], 0.5f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[5], 0.0f);  // heights never count
    EXPECT_EQ(lod_2d(g.scale), c.lod);
  }
  EXPECT_EQ(lod_2d(2048.0f), 0.0f);
  EXPECT_EQ(lod_2d(1.0f / 5000.0f), 10.0f);
}

TEST(View2dGeometry, OneCellInAWideTabIsCentredAndVisibleCellsClamp) {
  const Geometry one = geometry({0, 0}, {400, 100}, 1, 1, 1, {0, 0});
  EXPECT_EQ(one.scale, 100.0f);
  EXPECT_EQ(one.origin.x, 150.0f);
  EXPECT_EQ(one.origin.y, 0.0f);
  EXPECT_EQ(one.visible, (std::array<float, 4>{0, 0, 1, 1}));
  // Zoomed 4× on a 100² map in 100 × 100: a quarter of the map in each direction shows.
  const Geometry z = geometry({0, 0}, {100, 100}, 100, 100, 4, {0, 0});
  EXPECT_EQ(z.visible, (std::array<float, 4>{37.5f, 37.5f, 62.5f, 62.5f}));
  // Panned far off: clamped to the map.
  const Geometry off = geometry({0, 0}, {100, 100}, 100, 100, 1, {500, 0});
  EXPECT_EQ(off.visible[0], 0.0f);
  EXPECT_EQ(off.visible[2], 0.0f);
}

TEST(View2dZoom, StaysWithinLimitsAndAtOneRecentres) {
  float zoom = 1.0f;
  std::array<float, 2> pan{0, 0};
  for (int i = 0; i < 200; ++i) {
    const ZoomResult r = wheel_zoom({0, 0}, {800, 600}, 256, 256, zoom, pan, 120, ImVec2(700, 100));
    zoom = r.zoom;
    pan = r.pan;
    ASSERT_LE(zoom, MAX_ZOOM);
  }
  EXPECT_EQ(zoom, MAX_ZOOM);
  for (int i = 0; i < 200; ++i) {
    const ZoomResult r = wheel_zoom({0, 0}, {800, 600}, 256, 256, zoom, pan, -120, ImVec2(700, 100));
    zoom = r.zoom;
    pan = r.pan;
    ASSERT_GE(zoom, MIN_ZOOM);
  }
  EXPECT_EQ(zoom, MIN_ZOOM);
  EXPECT_EQ(pan, (std::array<float, 2>{0, 0}));  // the step at 1.0 after reaching it
}

TEST(View2dZoom, PointUnderThePointerStaysInPlace) {
  const ImVec2 min(20, 30), max(820, 630), p(611, 217);
  const Geometry before = geometry(min, max, 300, 200, 2.5f, {40, -25});
  const auto cell = before.transform().cell_at(p.x, p.y);
  const ZoomResult r = wheel_zoom(min, max, 300, 200, 2.5f, {40, -25}, 240, p);
  EXPECT_GT(r.zoom, 2.5f);
  const Geometry after = geometry(min, max, 300, 200, r.zoom, r.pan);
  const auto again = after.transform().cell_at(p.x, p.y);
  EXPECT_NEAR(again[0], cell[0], 1e-3);
  EXPECT_NEAR(again[1], cell[1], 1e-3);
  EXPECT_EQ(wheel_zoom(min, max, 300, 200, 2.5f, {40, -25}, 0, p).pan, (std::array<float, 2>{40, -25}));
}

TEST(View2dHover, CellsUpToOneMapOutsideCount) {
  const Geometry g = geometry({0, 0}, {100, 100}, 10, 10, 1, {0, 0});  // 10 points per cell from (0, 0)
  struct Case {
    ImVec2 p;
    std::optional<Cell> cell;
  };
  const Case cases[] = {{{5, 5}, Cell{0, 0}},          {{99.9f, 0}, Cell{9, 0}},   {{-0.1f, 50}, Cell{-1, 5}},
                        {{-100, -100}, Cell{-10, -10}}, {{-100.1f, 0}, std::nullopt}, {{199.9f, 199.9f}, Cell{19, 19}},
                        {{200, 5}, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(hovered_cell(g, 10, 10, c.p), c.cell) << c.p.x << "," << c.p.y;
}

TEST(StrokeTiming, HeldStillGivesADabEveryTenthOfASecond) {
  StrokeState s;
  size_t dabs = 0;
  StrokeInput held{.primary = true, .pressed_on_view = true, .any_down = true, .hovered = Cell{5, 5}};
  for (int frame = 0; frame < 30; ++frame) {
    const StrokeActions a = stroke_frame(s, held, ViewKind::TwoD);
    dabs += a.dabs.size();
    EXPECT_TRUE(a.repaint_soon);
    if (frame == 0) {
      ASSERT_EQ(a.dabs.size(), 1u) << "the press dab";
    }
  }
  EXPECT_GE(dabs, 1u + 4u);
  EXPECT_LE(dabs, 1u + 5u);
  StrokeInput up{.hovered = Cell{5, 5}};
  const StrokeActions first_up = stroke_frame(s, up, ViewKind::TwoD);
  EXPECT_FALSE(first_up.finish);
  EXPECT_TRUE(s.active);
  const StrokeActions second_up = stroke_frame(s, up, ViewKind::TwoD);
  EXPECT_TRUE(second_up.finish) << "the second frame without a button down";
  EXPECT_FALSE(s.active);
  EXPECT_FALSE(second_up.repaint_soon);
}

TEST(StrokeTiming, APressInTheFrameAfterAReleaseEndsTheStrokeBeforeItsOwnDab) {
  StrokeState s;
  const StrokeInput press{.primary = true, .pressed_on_view = true, .any_down = true, .hovered = Cell{1, 1}};
  const StrokeInput up{.hovered = Cell{1, 1}};
  stroke_frame(s, press, ViewKind::TwoD);
  EXPECT_FALSE(stroke_frame(s, up, ViewKind::TwoD).finish);
  const StrokeActions again = stroke_frame(s, press, ViewKind::TwoD);
  EXPECT_TRUE(again.finish_before) << "the first stroke is its own step";
  EXPECT_FALSE(again.finish);
  ASSERT_EQ(again.dabs.size(), 1u) << "the new stroke's press dab";
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.view, ViewKind::TwoD);
  // Held without a frame up between, the stroke goes on; the new one ends on its own release.
  EXPECT_FALSE(stroke_frame(s, press, ViewKind::TwoD).finish_before);
  stroke_frame(s, up, ViewKind::TwoD);
  const StrokeActions end = stroke_frame(s, up, ViewKind::TwoD);
  EXPECT_TRUE(end.finish);
  EXPECT_FALSE(end.finish_before);
}

TEST(StrokeTiming, ALongFrameGivesOneHeldDabAndADragOneEveryFrame) {
  StrokeState s;
  StrokeInput held{.primary = true, .pressed_on_view = true, .any_down = true, .hovered = Cell{1, 2}, .dt = 0.5};
  EXPECT_EQ(stroke_frame(s, held, ViewKind::TwoD).dabs.size(), 2u);  // the press dab and one held dab
  EXPECT_EQ(stroke_frame(s, held, ViewKind::TwoD).dabs.size(), 1u);
  StrokeState d;
  StrokeInput drag{.primary = true, .pressed_on_view = true, .dragged = true, .any_down = true, .hovered = Cell{1, 2}};
  size_t dabs = 0;
  for (int i = 0; i < 10; ++i) dabs += stroke_frame(d, drag, ViewKind::TwoD).dabs.size();
  EXPECT_EQ(dabs, 10u);
}

TEST(StrokeTiming, SecondaryOnlyWithoutPrimaryAndStrokesOfTheOtherView) {
  StrokeState s;
  StrokeInput both{.primary = true, .secondary = true, .pressed_on_view = true, .any_down = true, .hovered = Cell{0, 0}};
  EXPECT_FALSE(stroke_frame(s, both, ViewKind::TwoD).dabs[0].secondary);
  StrokeState t;
  StrokeInput q{.secondary = true, .pressed_on_view = true, .any_down = true, .hovered = Cell{0, 0}};
  EXPECT_TRUE(stroke_frame(t, q, ViewKind::TwoD).dabs[0].secondary);
  // A stroke of the 3D view is not ended by the 2D view's frames.
  StrokeState other{.active = true, .view = ViewKind::ThreeD};
  StrokeInput up{};
  EXPECT_FALSE(stroke_frame(other, up, ViewKind::TwoD).finish);
  EXPECT_FALSE(stroke_frame(other, up, ViewKind::TwoD).finish);
  EXPECT_TRUE(other.active);
  // A press beside the map with no cell still belongs to this view and ends on release.
  StrokeState off;
  StrokeInput press{.primary = true, .pressed_on_view = true, .any_down = true, .hovered = std::nullopt};
  EXPECT_TRUE(stroke_frame(off, press, ViewKind::TwoD).dabs.empty());
  stroke_frame(off, up, ViewKind::TwoD);
  EXPECT_TRUE(stroke_frame(off, up, ViewKind::TwoD).finish);
}

TEST(PopupGuard, TheOpeningClickIsSpentTheNextCloses) {
  bool guard = true;
  EXPECT_FALSE(popup_click_closes(true, true, guard));
  EXPECT_FALSE(guard);
  EXPECT_FALSE(popup_click_closes(true, false, guard));
  EXPECT_TRUE(popup_click_closes(true, true, guard));
  EXPECT_FALSE(popup_click_closes(false, true, guard));
}

TEST(Minimap, ScaleMatrixAndCells) {
  EXPECT_EQ(minimap_scale(4096, 1024, ImVec2(2000, 2000)), 0.25f);
  EXPECT_EQ(minimap_scale(100, 50, ImVec2(300, 2000)), 3.0f);
  EXPECT_EQ(minimap_scale(100, 50, ImVec2(300, NAN)), 3.0f);
  const render::math::Mat4 m = minimap_matrix(4096, 1024);
  EXPECT_EQ(m[0], 2.0f / 4096);
  EXPECT_EQ(m[9], -2.0f / 1024);
  EXPECT_EQ(m[12], -1.0f);
  EXPECT_EQ(m[13], 1.0f);
  EXPECT_EQ(minimap_cell(ImVec2(10, 10), 0.5f, 100, 50, ImVec2(10, 10)), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(minimap_cell(ImVec2(10, 10), 0.5f, 100, 50, ImVec2(200, 300)), (std::array<float, 2>{100, 50}));
}

TEST(Minimap, ClickCentresAndZoomKeepsThePointedCell) {
  const ImVec2 min(0, 0), max(600, 400);
  const Geometry g = geometry(min, max, 300, 200, 3, {20, 10});
  const std::array<float, 2> c{140, 110};  // far enough from the edges that the visible cells do not clamp
  const std::array<float, 2> pan = centre_on({20, 10}, g.scale, g.visible, c);
  const Geometry after = geometry(min, max, 300, 200, 3, pan);
  EXPECT_NEAR((after.visible[0] + after.visible[2]) / 2, c[0], 1e-3);
  EXPECT_NEAR((after.visible[1] + after.visible[3]) / 2, c[1], 1e-3);

  const std::array<float, 2> p{120, 70};
  const auto screen = [&](const Geometry& geo) { return geo.transform().cell_centre(120, 70); };
  const ZoomResult z = minimap_zoom(3, {20, 10}, g.scale, 300, 200, 300, {p[0] + 0.5f, p[1] + 0.5f});
  const Geometry zoomed = geometry(min, max, 300, 200, z.zoom, z.pan);
  EXPECT_NEAR(screen(zoomed)[0], screen(g)[0], 1e-2);
  EXPECT_NEAR(screen(zoomed)[1], screen(g)[1], 1e-2);
  // Back to 1.0: the pan resets at once.
  EXPECT_EQ(minimap_zoom(1.1f, {20, 10}, g.scale, 300, 200, -1000, p).pan, (std::array<float, 2>{0, 0}));
}

TEST(BrushCursor2d, TheSquareFollowsTheReachOfTheRotation) {
  const std::vector<core::brush::Brush> brushes = core::brush::default_brushes();
  const core::brush::Brush& square = brushes[3];
  ASSERT_EQ(square.name, "Hard square");
  const auto alpha = [](const std::vector<uint8_t>& px, uint32_t i, uint32_t j) { return px[(j * kBrushCursorSide + i) * 4 + 3]; };
  const std::vector<uint8_t> flat = brush_cursor_pixels(square, 0.0f, IM_COL32(10, 20, 30, 255));
  EXPECT_EQ(alpha(flat, 0, 0), 127);  // reach 1: the mask fills the texture
  EXPECT_EQ(flat[0], 10);
  EXPECT_EQ(flat[2], 30);
  const std::vector<uint8_t> turned = brush_cursor_pixels(square, std::numbers::pi_v<float> / 4, IM_COL32(10, 20, 30, 255));
  EXPECT_EQ(alpha(turned, 0, 0), 0);     // reach sqrt 2: a diamond, its corners empty
  EXPECT_EQ(alpha(turned, 64, 1), 127);  // its tips touch the edges
  EXPECT_EQ(alpha(turned, 64, 64), 127);
}

}  // namespace
}  // namespace quarrend::app::view2d
