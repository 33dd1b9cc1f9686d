// The 2D map view and the minimap drawn in the view harness, frame by frame: the popup click guard,
// the minimap steering the 2D view, the wheel zoom around the pointer, the world export's hold.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/kit/commands/tool_def.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/views/map2d/map2d_view.hpp"
#include "core/layers/annotations.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "support/recording_painter.hpp"
#include "support/small_map.hpp"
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
    return view2d::geometry(view_min, view_max, app().project->width, app().project->depth, app().map2d.zoom,
                            app().map2d.pan);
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
  ASSERT_TRUE(v.app().map2d.visible_cells);
  const view2d::Geometry g = v.geometry();
  EXPECT_EQ(v.app().map2d.scale, g.scale);
  EXPECT_EQ(*v.app().map2d.visible_cells, g.visible);
  // Right of the floating tool palette, which covers the view's top-left corner.
  const ImVec2 p(std::floor(v.view_min.x + 260), std::floor(v.view_min.y + 140));
  v.h.move_to(p);
  const std::array<float, 2> c = v.geometry().transform().cell_at(p.x, p.y);
  EXPECT_EQ(v.app().hovered_cell, (std::pair<int64_t, int64_t>{static_cast<int64_t>(std::floor(c[0])),
                                                               static_cast<int64_t>(std::floor(c[1]))}))
      << "view " << v.view_min.x << "," << v.view_min.y << " to " << v.view_max.x << "," << v.view_max.y;
  EXPECT_EQ(v.app().hovered_view, ViewKind::TwoD);
}

TEST(View2dDraw, WheelZoomsAroundThePointer) {
  TwoViews v;
  v.h.frame();  // past the first frame's layout
  v.geometry();
  const ImVec2 p(std::floor(v.view_min.x + 300), std::floor(v.view_min.y + 150));
  v.h.move_to(p);
  const std::array<float, 2> before = v.geometry().transform().cell_at(p.x, p.y);
  v.wheel_at(p, 1.0f);
  EXPECT_GT(v.app().map2d.zoom, 1.0f);
  const std::array<float, 2> after = v.geometry().transform().cell_at(p.x, p.y);
  EXPECT_NEAR(after[0], before[0], 0.01);
  EXPECT_NEAR(after[1], before[1], 0.01);
}

TEST(View2dDraw, OpeningClickKeepsThePickListTheNextClosesBothAndReachesNoTool) {
  TwoViews v;
  v.app().tools.tool = Tool::Ruler;  // a click that reaches it makes a measurement
  v.app().tools.eyedropper_pick = EyedropperPick{1, 1, 10, 10};
  v.app().tools.eyedropper_guard = true;  // what the eyedropper dab sets with the list
  const ImVec2 p(v.view_min.x + 200, v.view_min.y + 200);
  v.h.click_at(p);
  EXPECT_TRUE(v.app().tools.eyedropper_pick);
  EXPECT_FALSE(v.app().tools.eyedropper_guard);
  const size_t measured = v.app().tools.ruler.measurements.size();
  v.app().tools.clipboard_popup = ClipboardState{};
  v.h.click_at(ImVec2(p.x + 40, p.y));
  EXPECT_FALSE(v.app().tools.eyedropper_pick);
  EXPECT_FALSE(v.app().tools.clipboard_popup);
  EXPECT_EQ(v.app().tools.ruler.measurements.size(), measured) << "the closing click reached the ruler";
}

TEST(View2dDraw, MinimapClickCentresTheTwoDViewFromTheNextFrame) {
  TwoViews v;
  v.app().map2d.zoom = 4.0f;
  v.h.frame();
  const float s = v.minimap_scale();
  const std::array<float, 2> cell{static_cast<float>(v.app().project->width) * 0.6f,
                                  static_cast<float>(v.app().project->depth) * 0.4f};
  const ImVec2 at(std::floor(v.map_min.x + cell[0] * s), std::floor(v.map_min.y + cell[1] * s));
  const std::array<float, 2> clicked{(at.x - v.map_min.x) / s, (at.y - v.map_min.y) / s};
  v.h.click_at(at);
  v.h.frame();
  const std::array<float, 4> vis = *v.app().map2d.visible_cells;
  EXPECT_NEAR((vis[0] + vis[2]) * 0.5f, clicked[0], 0.05f);
  EXPECT_NEAR((vis[1] + vis[3]) * 0.5f, clicked[1], 0.05f);
}

TEST(View2dDraw, ZoomOverTheMinimapKeepsThePointedCellInPlaceInTheTwoDView) {
  TwoViews v;
  v.app().map2d.zoom = 2.0f;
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
  EXPECT_GT(v.app().map2d.zoom, 2.0f);
  const std::array<float, 2> after = screen();
  EXPECT_NEAR(after[0], before[0], 0.05);
  EXPECT_NEAR(after[1], before[1], 0.05);
}

TEST(View2dDraw, TheMinimapsViewFrameStaysOnTheMap) {
  // The 2D view's frame is the one it published when last drawn: a view left behind a tab while a
  // smaller map came in still names cells of the larger one.
  test::ViewHarness h;
  h.draw = [&] { h.f.app->draw_minimap(); };
  h.f.app->adopt_new_project(test::flat_project(512, 256, 40.0f));
  h.f.app->map2d.visible_cells = std::array<float, 4>{-300.0f, -200.0f, 1800.0f, 1500.0f};
  h.frame();
  const auto map = h.find("minimap");
  ASSERT_TRUE(map);
  // Every white stroke (the frame), as far as its clip lets it show, lies on the map.
  size_t strokes = 0;
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    const ImDrawList& list = *window->DrawList;
    unsigned offset = 0;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& vert = list.VtxBuffer[list.IdxBuffer[offset + i] + cmd.VtxOffset];
        if (vert.col != IM_COL32_WHITE) continue;
        const float x = std::clamp(vert.pos.x, cmd.ClipRect.x, cmd.ClipRect.z);
        const float y = std::clamp(vert.pos.y, cmd.ClipRect.y, cmd.ClipRect.w);
        ++strokes;
        EXPECT_TRUE(x >= map->min.x - 1 && x <= map->max.x + 1 && y >= map->min.y - 1 && y <= map->max.y + 1)
            << "white at " << x << "," << y << " in " << window->Name;
      }
      offset += cmd.ElemCount;
    }
  }
  EXPECT_GT(strokes, 0u) << "the frame is drawn";
}

TEST(View2dDraw, AWorldExportEmptiesBothTabsAndTakesNoInput) {
  TwoViews v;
  v.app().jobs.world_export = ExportJob{};
  v.app().map2d.visible_cells.reset();
  v.wheel_at(ImVec2(v.view_min.x + 100, v.view_min.y + 100), 3.0f);
  v.wheel_at(ImVec2(v.map_min.x + 50, v.map_min.y + 50), 3.0f);
  EXPECT_EQ(v.app().map2d.zoom, 1.0f);
  EXPECT_FALSE(v.app().map2d.visible_cells);
  v.app().jobs.world_export.reset();
}

TEST(View2dDraw, HeldBrushDabsAndTheStrokeEndsOnTheSecondReleasedFrame) {
  TwoViews v;
  v.app().tools.tool = Tool::Raise;
  const ImVec2 p(v.view_min.x + 250, v.view_min.y + 250);
  v.h.move_to(p);
  v.h.f.gui.io().MouseDown[0] = true;
  for (int i = 0; i < 30; ++i) v.h.frame();
  EXPECT_TRUE(v.app().tools.stroke.active);
  EXPECT_EQ(v.app().tools.stroke.view, ViewKind::TwoD);
  v.h.f.gui.io().MouseDown[0] = false;
  v.h.frame();
  EXPECT_TRUE(v.app().tools.stroke.active);
  v.h.frame();
  EXPECT_FALSE(v.app().tools.stroke.active);
}

TEST(View2dDraw, CursorTextureIsKeptUnderHalfADegreeAndRebuiltAcrossIt) {
  TwoViews v;
  v.app().tools.tool = Tool::Raise;
  v.app().options.brush_radius = 20;
  v.app().options.brush_rotation = 10.0f;
  v.h.move_to(ImVec2(v.view_min.x + 250, v.view_min.y + 250));
  ASSERT_TRUE(v.app().map2d.brush_cursor);
  const view2d::BrushCursorKey first = v.app().map2d.brush_cursor->key;
  EXPECT_EQ(first.degrees, 10);
  v.app().options.brush_rotation = 10.3f;
  v.h.frame();
  EXPECT_EQ(v.app().map2d.brush_cursor->key, first);
  v.app().options.brush_rotation = 10.6f;
  v.h.frame();
  EXPECT_EQ(v.app().map2d.brush_cursor->key.degrees, 11);
}

TEST(View2dDraw, AWheelTurnTheBrushSettingsTakeDoesNotZoom) {
  TwoViews v;
  v.h.frame();
  const ImVec2 p(std::floor(v.view_min.x + 300), std::floor(v.view_min.y + 150));
  int asked = 0;
  v.app().tools.brush_wheel_hook = [&] {
    ++asked;
    return true;
  };
  v.wheel_at(p, 2.0f);
  EXPECT_GT(asked, 0);
  EXPECT_EQ(v.app().map2d.zoom, 1.0f);
  EXPECT_EQ(v.app().map2d.pan, (std::array<float, 2>{0.0f, 0.0f}));
  // The same turn left to the view zooms.
  v.app().tools.brush_wheel_hook = [] { return false; };
  v.wheel_at(p, 2.0f);
  EXPECT_GT(v.app().map2d.zoom, 1.0f);
}

// Each view tab drawn into a scrolling region exactly its size: the view and the panels pinned
// over it (view bar, view points, sliders) stay inside, so the region never scrolls.
TEST(ViewTabs, FillTheirRegionWithoutOverflow) {
  struct Case {
    const char* name;
    std::function<void(test::ViewHarness&, ImVec2, ImVec2)> draw;
  };
  const Case cases[] = {
      {"2D view", [](test::ViewHarness& h, ImVec2, ImVec2) { h.f.app->draw_2d_viewport(); }},
      {"first-person view",
       [](test::ViewHarness& h, ImVec2 min, ImVec2 max) { h.f.app->draw_fov_viewport(h.f.host, min, max); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ViewHarness h;
    h.f.app->fov.placed = true;
    h.f.app->options.show_view_points = true;
    h.f.app->options.show_fov_slider = true;
    float scroll_x = -1.0f, scroll_y = -1.0f;
    h.draw = [&] {
      ImGui::BeginChild("tab body", ImVec2(0, 0), false);
      const ImVec2 min = ImGui::GetCursorScreenPos();
      const ImVec2 avail = ImGui::GetContentRegionAvail();
      c.draw(h, min, ImVec2(min.x + avail.x, min.y + avail.y));
      scroll_x = ImGui::GetScrollMaxX();
      scroll_y = ImGui::GetScrollMaxY();
      ImGui::EndChild();
    };
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_EQ(scroll_x, 0.0f);
    EXPECT_EQ(scroll_y, 0.0f);
  }
}

// The tool previews of the selection, annotation and place-object tools at the hovered cell.
TEST(View2dToolPreviews, MarkTheHoveredCellAndTheSelectedObject) {
  test::ViewHarness h;
  QuarrendApp& app = *h.f.app;
  const view2d::Geometry g =
      view2d::geometry(ImVec2(0, 0), ImVec2(400, 400), app.project->width, app.project->depth, 4.0f, {0, 0});
  app.project_mut()->placed_objects = {core::PlacedObject{0, 30, 40, 0, 0}};
  app.options.brush_radius = 6;
  app.hovered_cell = Cell{12, 7};
  const core::Rgb yellow = core::ANNOTATION_PALETTE[2].color;
  struct Case {
    const char* name;
    Tool tool;
    std::function<void(QuarrendApp&)> set;
    Cell at;
    float radius;
    ImU32 colour;
  };
  const float brush = 6 * g.scale;
  const Case cases[] = {
      {"selection circle", Tool::Select, [](QuarrendApp& a) { a.options.select_shape = 1; }, {12, 7}, brush,
       IM_COL32(80, 63, 16, 80)},
      {"selection rectangle", Tool::Select, [](QuarrendApp& a) { a.options.select_shape = 0; }, {12, 7}, 5.0f,
       IM_COL32(80, 63, 16, 80)},
      {"annotation circle", Tool::Annotation,
       [](QuarrendApp& a) {
         a.options.annotation_shape = 1;
         a.options.annotation_color = 2;
       },
       {12, 7}, brush, IM_COL32(yellow[0], yellow[1], yellow[2], 120)},
      {"annotation lasso", Tool::Annotation, [](QuarrendApp& a) {
         a.options.annotation_shape = 2;
         a.options.annotation_color = 2;
       }, {12, 7}, 5.0f,
       IM_COL32(yellow[0], yellow[1], yellow[2], 120)},
      {"placed object", Tool::PlaceObject, [](QuarrendApp& a) { a.tools.placed_selected = 0; }, {30, 40}, 7.0f,
       IM_COL32_WHITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.tools.tool = c.tool;
    c.set(app);
    test::RecordingPainter p;
    map2d::draw_tool_overlays(app.map2d, app, app.view_deps(), p, ViewResponse{}, g);
    const std::vector<test::PaintCall> circles = p.of(test::PaintCall::Kind::Circle);
    ASSERT_EQ(circles.size(), 1u);
    const std::array<float, 2> centre = g.transform().cell_centre(c.at.first, c.at.second);
    EXPECT_EQ(circles[0].points[0].x, centre[0]);
    EXPECT_EQ(circles[0].points[0].y, centre[1]);
    EXPECT_FLOAT_EQ(circles[0].size, c.radius);
    EXPECT_EQ(circles[0].colour, c.colour);
  }
  // The object's dot, and nothing for an index past the list.
  test::RecordingPainter dot;
  map2d::draw_tool_overlays(app.map2d, app, app.view_deps(), dot, ViewResponse{}, g);
  ASSERT_EQ(dot.of(test::PaintCall::Kind::CircleFill).size(), 1u);
  EXPECT_EQ(dot.of(test::PaintCall::Kind::CircleFill)[0].colour, IM_COL32(120, 200, 255, 255));
  app.tools.placed_selected = 1;
  test::RecordingPainter none;
  map2d::draw_tool_overlays(app.map2d, app, app.view_deps(), none, ViewResponse{}, g);
  EXPECT_TRUE(none.calls.empty());
}

// A square brush is outlined by a square (the mask's edge), not by the radius circle; and the cursor
// is drawn only while the pointer is over the view, though the hovered cell stays when it leaves.
TEST(View2dToolPreviews, TheBrushCursorFollowsTheMasksEdgeAndOnlyWhileHovered) {
  test::ViewHarness h;
  QuarrendApp& app = *h.f.app;
  const view2d::Geometry g =
      view2d::geometry(ImVec2(0, 0), ImVec2(400, 400), app.project->width, app.project->depth, 4.0f, {0, 0});
  app.tools.tool = Tool::Raise;
  app.options.brush_radius = 6;
  app.options.brush_rotation = 0.0f;
  app.hovered_cell = Cell{12, 7};
  // The procedural square brush, alone in a group of its own.
  for (const core::brush::Brush& b : core::brush::default_brushes()) {
    if (b.name == "Hard square") app.tools.brush_groups.push_back(core::brush::BrushGroup{"square", {b}});
  }
  ASSERT_EQ(app.tools.brush_groups.back().name, "square");
  app.tools.brush_group_index = app.tools.brush_groups.size() - 1;
  app.tools.brush_index = 0;
  ViewResponse over;
  over.hovered = true;
  test::RecordingPainter p;
  map2d::draw_tool_overlays(app.map2d, app, app.view_deps(), p, over, g);
  EXPECT_TRUE(p.of(test::PaintCall::Kind::Circle).empty()) << "no radius circle around a square";
  const std::vector<test::PaintCall> outlines = p.of(test::PaintCall::Kind::ClosedOutline);
  ASSERT_EQ(outlines.size(), 1u);
  const std::array<float, 2> centre = g.transform().cell_centre(12, 7);
  const float half_side = 6.0f * g.scale;
  ASSERT_GE(outlines[0].points.size(), 32u);
  for (const ImVec2& q : outlines[0].points) {
    EXPECT_NEAR(std::max(std::fabs(q.x - centre[0]), std::fabs(q.y - centre[1])), half_side, 0.02f * half_side);
  }
  // The pointer elsewhere: no mask picture and no outline, with the hovered cell still set.
  test::RecordingPainter away;
  map2d::draw_tool_overlays(app.map2d, app, app.view_deps(), away, ViewResponse{}, g);
  EXPECT_TRUE(away.of(test::PaintCall::Kind::ClosedOutline).empty());
  EXPECT_TRUE(away.of(test::PaintCall::Kind::Image).empty());
  EXPECT_TRUE(away.of(test::PaintCall::Kind::Circle).empty());
}

TEST(View2dMapOverlays, ImageOverlaysUploadOnceAndHiddenOnesWait) {
  test::ViewHarness h;
  h.frame();  // the texture store
  QuarrendApp& app = *h.f.app;
  const view2d::Geometry g =
      view2d::geometry(ImVec2(0, 0), ImVec2(300, 300), app.project->width, app.project->depth, 1.0f, {0, 0});
  app.options.show_spawn = false;
  app.options.show_grid = false;
  app.options.show_axes = false;
  const auto made = [](bool visible) {
    ImageOverlay o;
    o.name = visible ? "shown.png" : "hidden.png";
    o.image = core::image::Rgba8Image{2, 2, std::vector<uint8_t>(16, 255)};
    o.image_width = o.image_height = 2;
    o.placement.cx = o.placement.cz = 100;
    o.placement.sx = o.placement.sz = 10;
    o.placement.transparency = 50;
    o.placement.visible = visible;
    return o;
  };
  app.tools.overlays = {made(true), made(false)};
  for (int round = 0; round < 2; ++round) {
    test::RecordingPainter p;
    map2d::draw_map_overlays(app.map2d, app, app.view_deps(), p, g);
    const std::vector<test::PaintCall> quads = p.of(test::PaintCall::Kind::ImageQuad);
    ASSERT_EQ(quads.size(), 1u) << round;
    EXPECT_EQ(quads[0].colour, IM_COL32(128, 128, 128, 128));
    const std::array<ImVec2, 4> corners = app.tools.overlays[0].corners(g.origin.x, g.origin.y, g.scale);
    EXPECT_EQ(quads[0].points[0].x, corners[0].x);
    EXPECT_EQ(quads[0].points[2].y, corners[2].y);
  }
  EXPECT_TRUE(app.tools.overlays[0].image.pixels.empty()) << "the picture is consumed by its upload";
  EXPECT_TRUE(app.tools.overlays[0].texture);
  EXPECT_FALSE(app.tools.overlays[1].image.pixels.empty()) << "a hidden overlay keeps its picture";
  EXPECT_FALSE(app.tools.overlays[1].texture);
  // Switched off, and the node preview over the map rectangle while the live preview runs.
  app.options.show_image_overlays = false;
  app.live_preview = true;
  app.map2d.node_preview_texture = render::UiTexture{7, 4, 4};
  test::RecordingPainter off;
  map2d::draw_map_overlays(app.map2d, app, app.view_deps(), off, g);
  EXPECT_TRUE(off.of(test::PaintCall::Kind::ImageQuad).empty());
  const std::vector<test::PaintCall> preview = off.of(test::PaintCall::Kind::Image);
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_EQ(preview[0].points[0].x, g.origin.x);
  EXPECT_EQ(preview[0].points[1].x, g.map_max.x);
  app.live_preview = false;
  test::RecordingPainter stopped;
  map2d::draw_map_overlays(app.map2d, app, app.view_deps(), stopped, g);
  EXPECT_TRUE(stopped.of(test::PaintCall::Kind::Image).empty());
}

}  // namespace
}  // namespace quarrend::app
