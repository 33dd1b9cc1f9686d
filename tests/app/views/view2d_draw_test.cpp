// The 2D map view and the minimap drawn in the view harness, frame by frame: the popup click guard,
// the minimap steering the 2D view, the wheel zoom around the pointer, the world export's hold.
#include <gtest/gtest.h>

#include <cmath>

#include "app/quarrend_app.hpp"
#include "app/views/view2d.hpp"
#include "view_harness.hpp"

namespace quarrend::app {
namespace {

// The 2D view on the left of the harness window and the minimap on the right, each remembering
// the rectangle it was given.
struct TwoViews {
  test::ViewHarness h;
  ImVec2 view_min{}, view_max{}, map_min{}, map_avail{};

  TwoViews() {
    h.draw = [this] {
      ImGui::BeginChild("left", ImVec2(500, 560));
      view_min = ImGui::GetCursorScreenPos();
      const ImVec2 avail = ImGui::GetContentRegionAvail();
      view_max = ImVec2(view_min.x + avail.x, view_min.y + avail.y);
      h.f.app->draw_2d_viewport();
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginChild("right", ImVec2(256, 256));
      map_min = ImGui::GetCursorScreenPos();
      map_avail = ImGui::GetContentRegionAvail();
      h.f.app->draw_minimap();
      ImGui::EndChild();
    };
    h.frame();
  }
  QuarrendApp& app() { return *h.f.app; }
  // The 2D view as it was drawn in the last frame (its widget's own rectangle).
  view2d::Geometry geometry() {
    const auto drawn = h.find("view2d");
    EXPECT_TRUE(drawn);
    if (drawn) {
      view_min = drawn->min;
      view_max = drawn->max;
    }
    return view2d::geometry(view_min, view_max, app().project->width, app().project->depth, app().view2d_zoom,
                            app().view2d_pan);
  }
  float minimap_scale() {
    if (const auto drawn = h.find("minimap")) {
      map_min = drawn->min;
      return (drawn->max.x - drawn->min.x) / static_cast<float>(app().project->width);
    }
    return view2d::minimap_scale(app().project->width, app().project->depth, map_avail);
  }
  void wheel_at(ImVec2 p, float turns) {
    h.move_to(p);
    h.f.gui.io().MouseWheel = turns;
    h.frame();
    h.f.gui.io().MouseWheel = 0;
    h.frame();
  }
};

TEST(View2dDraw, PublishesItsGeometryAndTheHoveredCell) {
  TwoViews v;
  ASSERT_TRUE(v.app().view2d_visible_cells);
  const view2d::Geometry g = v.geometry();
  EXPECT_EQ(v.app().view2d_scale, g.scale);
  EXPECT_EQ(*v.app().view2d_visible_cells, g.visible);
  const ImVec2 p(std::floor(v.view_min.x + 120), std::floor(v.view_min.y + 140));
  v.h.move_to(p);
  const std::array<float, 2> c = v.geometry().transform().cell_at(p.x, p.y);
  EXPECT_EQ(v.app().hovered_cell, (std::pair<int64_t, int64_t>{static_cast<int64_t>(std::floor(c[0])),
                                                               static_cast<int64_t>(std::floor(c[1]))}))
      << "view " << v.view_min.x << "," << v.view_min.y << " to " << v.view_max.x << "," << v.view_max.y;
  EXPECT_EQ(v.app().hovered_view, 0);
}

TEST(View2dDraw, WheelZoomsAroundThePointer) {
  TwoViews v;
  v.h.frame();  // past the first frame's layout
  v.geometry();
  const ImVec2 p(std::floor(v.view_min.x + 300), std::floor(v.view_min.y + 150));
  v.h.move_to(p);
  const std::array<float, 2> before = v.geometry().transform().cell_at(p.x, p.y);
  v.wheel_at(p, 1.0f);
  EXPECT_GT(v.app().view2d_zoom, 1.0f);
  const std::array<float, 2> after = v.geometry().transform().cell_at(p.x, p.y);
  EXPECT_NEAR(after[0], before[0], 0.01);
  EXPECT_NEAR(after[1], before[1], 0.01);
}

TEST(View2dDraw, OpeningClickKeepsThePickListTheNextClosesBothAndReachesNoTool) {
  TwoViews v;
  v.app().tool = 11;  // the ruler: a click that reaches it makes a measurement
  v.app().eyedropper_pick = EyedropperPick{1, 1, 10, 10};
  v.app().eyedropper_guard = true;  // what the eyedropper dab sets with the list
  const ImVec2 p(v.view_min.x + 200, v.view_min.y + 200);
  v.h.click_at(p);
  EXPECT_TRUE(v.app().eyedropper_pick);
  EXPECT_FALSE(v.app().eyedropper_guard);
  const size_t measured = v.app().ruler.measurements.size();
  v.app().clipboard_popup = ClipboardState{};
  v.h.click_at(ImVec2(p.x + 40, p.y));
  EXPECT_FALSE(v.app().eyedropper_pick);
  EXPECT_FALSE(v.app().clipboard_popup);
  EXPECT_EQ(v.app().ruler.measurements.size(), measured) << "the closing click reached the ruler";
}

TEST(View2dDraw, MinimapClickCentresTheTwoDViewFromTheNextFrame) {
  TwoViews v;
  v.app().view2d_zoom = 4.0f;
  v.h.frame();
  const float s = v.minimap_scale();
  const std::array<float, 2> cell{static_cast<float>(v.app().project->width) * 0.6f,
                                  static_cast<float>(v.app().project->depth) * 0.4f};
  const ImVec2 at(std::floor(v.map_min.x + cell[0] * s), std::floor(v.map_min.y + cell[1] * s));
  const std::array<float, 2> clicked{(at.x - v.map_min.x) / s, (at.y - v.map_min.y) / s};
  v.h.click_at(at);
  v.h.frame();
  const std::array<float, 4> vis = *v.app().view2d_visible_cells;
  EXPECT_NEAR((vis[0] + vis[2]) * 0.5f, clicked[0], 0.05f);
  EXPECT_NEAR((vis[1] + vis[3]) * 0.5f, clicked[1], 0.05f);
}

TEST(View2dDraw, ZoomOverTheMinimapKeepsThePointedCellInPlaceInTheTwoDView) {
  TwoViews v;
  v.app().view2d_zoom = 2.0f;
  v.h.frame();
  const float s = v.minimap_scale();
  const ImVec2 p(v.map_min.x + 100, v.map_min.y + 70);
  const std::array<float, 2> cell{100 / s, 70 / s};
  const auto screen = [&] {
    const view2d::Geometry g = v.geometry();
    return std::array<float, 2>{g.origin.x + cell[0] * g.scale, g.origin.y + cell[1] * g.scale};
  };
  const std::array<float, 2> before = screen();
  v.wheel_at(p, 1.0f);
  EXPECT_GT(v.app().view2d_zoom, 2.0f);
  const std::array<float, 2> after = screen();
  EXPECT_NEAR(after[0], before[0], 0.05);
  EXPECT_NEAR(after[1], before[1], 0.05);
}

TEST(View2dDraw, AWorldExportEmptiesBothTabsAndTakesNoInput) {
  TwoViews v;
  v.app().jobs.world_export = ExportJob{};
  v.app().view2d_visible_cells.reset();
  v.wheel_at(ImVec2(v.view_min.x + 100, v.view_min.y + 100), 3.0f);
  v.wheel_at(ImVec2(v.map_min.x + 50, v.map_min.y + 50), 3.0f);
  EXPECT_EQ(v.app().view2d_zoom, 1.0f);
  EXPECT_FALSE(v.app().view2d_visible_cells);
  v.app().jobs.world_export.reset();
}

TEST(View2dDraw, HeldBrushDabsAndTheStrokeEndsOnTheSecondReleasedFrame) {
  TwoViews v;
  v.app().tool = 0;
  const ImVec2 p(v.view_min.x + 250, v.view_min.y + 250);
  v.h.move_to(p);
  v.h.f.gui.io().MouseDown[0] = true;
  for (int i = 0; i < 30; ++i) v.h.frame();
  EXPECT_TRUE(v.app().stroke_active);
  EXPECT_EQ(v.app().stroke_view, 0);
  v.h.f.gui.io().MouseDown[0] = false;
  v.h.frame();
  EXPECT_TRUE(v.app().stroke_active);
  v.h.frame();
  EXPECT_FALSE(v.app().stroke_active);
}

TEST(View2dDraw, CursorTextureIsKeptUnderHalfADegreeAndRebuiltAcrossIt) {
  TwoViews v;
  v.app().tool = 0;
  v.app().options.brush_radius = 20;
  v.app().options.brush_rotation = 10.0f;
  v.h.move_to(ImVec2(v.view_min.x + 250, v.view_min.y + 250));
  ASSERT_TRUE(v.app().brush_cursor);
  const view2d::BrushCursorKey first = v.app().brush_cursor->key;
  EXPECT_EQ(first.degrees, 10);
  v.app().options.brush_rotation = 10.3f;
  v.h.frame();
  EXPECT_EQ(v.app().brush_cursor->key, first);
  v.app().options.brush_rotation = 10.6f;
  v.h.frame();
  EXPECT_EQ(v.app().brush_cursor->key.degrees, 11);
}

}  // namespace
}  // namespace quarrend::app
