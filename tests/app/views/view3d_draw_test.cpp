// The 3D orbit view drawn frame by frame: wheel zoom and orbit drags up to their limits, the pick
// under the pointer, a brush stroke's press, hold and release, the ruler's 3D end pick, the popup
// click guard, the world export's hold, and the dock's 3D tab drawing the view in the frame pass.
#include <gtest/gtest.h>

#include <cmath>

#include "app/kit/commands/tool_def.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/views/orbit3d/orbit3d_view.hpp"
#include "app/views/orbit3d/view3d.hpp"
#include "support/recording_painter.hpp"
#include "support/small_map.hpp"
#include "view_harness.hpp"

namespace quarrend::app {
namespace {

// The orbit view alone in the harness window, on a flat 256 × 128 map at height 40.
struct OrbitHarness : test::ViewHarness {
  OrbitHarness() {
    f.app->splash.show = false;
    f.app->adopt_new_project(test::flat_project(256, 128, 40.0f));
    draw = [this] { f.app->draw_3d_viewport(); };
    frame();
    frame();
    if (const auto v = find("view3d")) {
      min = v->min;
      max = v->max;
    }
  }
  QuarrendApp& app() { return *f.app; }
  // A whole point of the view (the toolkit floors the pointer position).
  ImVec2 at(float fx, float fy) const {
    return ImVec2(std::floor(min.x + (max.x - min.x) * fx), std::floor(min.y + (max.y - min.y) * fy));
  }
  void wheel(float amount, int frames) {
    for (int i = 0; i < frames; ++i) {
      f.gui.io().MouseWheel = amount;
      frame();
    }
    f.gui.io().MouseWheel = 0;
  }
  // Holds `button` at `from` and moves by `step` points per frame for `frames` frames.
  void drag(int button, ImVec2 from, ImVec2 step, int frames) {
    move_to(from);
    f.gui.io().MouseDown[button] = true;
    frame();
    ImVec2 p = from;
    for (int i = 0; i < frames; ++i) {
      p = ImVec2(p.x + step.x, p.y + step.y);
      move_to(p);
    }
    f.gui.io().MouseDown[button] = false;
    frame();
  }
  // The cell the renderer's camera shows under `p` this frame.
  std::optional<Cell> cell_under(ImVec2 p) {
    if (const auto v = find("view3d")) {
      EXPECT_EQ(v->min.x, min.x);
      EXPECT_EQ(v->min.y, min.y);
      EXPECT_EQ(v->max.x, max.x);
      EXPECT_EQ(v->max.y, max.y);
    }
    const render::Ray ray = app().orbit_camera.ray_through({min.x, min.y, max.x, max.y}, {p.x, p.y});
    return render::camera::pick_terrain(*app().project, ray.origin, ray.dir, 6.0f * app().orbit_camera.distance);
  }
  ImVec2 min{}, max{};
};

TEST(View3dDraw, WheelZoomStopsAtEightAndSixMapSidesAndOrbitDragsStopAtThePitchLimits) {
  OrbitHarness h;
  ASSERT_TRUE(h.find("view3d"));
  h.move_to(h.at(0.5f, 0.5f));
  const float start = h.app().orbit_camera.distance;
  h.wheel(1.0f, 1);
  EXPECT_NEAR(h.app().orbit_camera.distance, start * std::exp(-0.002f), start * 1e-5) << "one notch is one point";
  h.wheel(1000.0f, 8);
  EXPECT_EQ(h.app().orbit_camera.distance, view3d::MIN_DISTANCE);
  h.wheel(-1000.0f, 8);
  EXPECT_EQ(h.app().orbit_camera.distance, 6.0f * 256.0f);
  // The middle button orbits; dragging far down and far up meets both pitch limits.
  const float yaw = h.app().orbit_camera.yaw;
  h.drag(ImGuiMouseButton_Middle, h.at(0.3f, 0.2f), ImVec2(10, 40), 12);
  EXPECT_EQ(h.app().orbit_camera.pitch, view3d::MAX_PITCH);
  EXPECT_GT(h.app().orbit_camera.yaw, yaw) << "a drag to the right turns the yaw up";
  h.drag(ImGuiMouseButton_Middle, h.at(0.3f, 0.9f), ImVec2(0, -40), 12);
  EXPECT_EQ(h.app().orbit_camera.pitch, view3d::MIN_PITCH);
  // A wheel turn outside the view does not zoom it.
  h.move_to(ImVec2(h.min.x - 50, h.min.y - 30));
  const float before = h.app().orbit_camera.distance;
  h.wheel(50.0f, 2);
  EXPECT_EQ(h.app().orbit_camera.distance, before);
}

TEST(View3dDraw, PickAtTheCentreAndACornerAgreesWithTheCameraRay) {
  OrbitHarness h;
  for (const ImVec2 p : {h.at(0.5f, 0.5f), h.at(0.02f, 0.98f)}) {
    h.move_to(p);
    ASSERT_TRUE(h.app().hovered_cell) << p.x << "," << p.y;
    EXPECT_EQ(h.app().hovered_cell, h.cell_under(p));
    EXPECT_EQ(h.app().hovered_view, ViewKind::ThreeD);
  }
  h.move_to(ImVec2(h.min.x - 50, h.min.y - 30));
  EXPECT_FALSE(h.app().hovered_cell) << "the pointer left the view";
}

TEST(View3dDraw, BrushPressHoldAndReleaseOwnAndEndTheStrokeAndHoldTheHoveredCell) {
  OrbitHarness h;
  h.app().tools.tool = Tool::Raise;
  const ImVec2 p = h.at(0.5f, 0.7f);
  h.move_to(p);
  const std::optional<Cell> cell = h.app().hovered_cell;
  ASSERT_TRUE(cell);
  h.f.gui.io().MouseDown[0] = true;
  h.frame();
  EXPECT_TRUE(h.app().tools.stroke.active);
  EXPECT_EQ(h.app().tools.stroke.view, ViewKind::ThreeD);
  // Held still while the camera turns: the owned stroke keeps its cell rather than re-picking.
  h.app().orbit_camera.yaw += 0.5f;
  ASSERT_NE(h.cell_under(p), cell) << "the turn moves the terrain under the pointer";
  h.frame();
  EXPECT_EQ(h.app().hovered_cell, cell);
  // Released: the stroke ends on that very frame.
  h.f.gui.io().MouseDown[0] = false;
  h.frame();
  EXPECT_FALSE(h.app().tools.stroke.active);
  // Without a stroke the turned camera's cell is picked again.
  h.frame();
  EXPECT_EQ(h.app().hovered_cell, h.cell_under(p));
}

// The view holds the project while it reads it, but not while the tools edit it: a stroke raises
// the terrain under the pointer instead of being refused as if a job held the project.
TEST(View3dDraw, ABrushStrokeInTheViewRaisesTheTerrainUnderThePointer) {
  OrbitHarness h;
  h.app().tools.tool = Tool::Raise;
  h.move_to(h.at(0.5f, 0.7f));
  const std::optional<Cell> cell = h.app().hovered_cell;
  ASSERT_TRUE(cell);
  const uint64_t index = static_cast<uint64_t>(cell->first) + static_cast<uint64_t>(cell->second) * h.app().project->width;
  const float before = h.app().project->height_at(index);
  h.app().status.clear();
  h.f.gui.io().MouseDown[0] = true;
  h.frame();
  h.frame();
  h.f.gui.io().MouseDown[0] = false;
  h.frame();
  h.frame();
  EXPECT_GT(h.app().project->height_at(index), before);
  EXPECT_NE(h.app().status, h.app().locale.get("status.project_busy").str());
}

TEST(View3dDraw, RulerPressNearAnEndDragsItAndASecondaryClickClearsAll) {
  OrbitHarness h;
  h.app().tools.tool = Tool::Ruler;
  const ImVec2 a = h.at(0.4f, 0.5f), b = h.at(0.6f, 0.6f), moved = h.at(0.5f, 0.3f);
  h.click_at(a);
  h.click_at(b);
  ASSERT_EQ(h.app().tools.ruler.measurements.size(), 1u);
  const RulerMeasurement first = h.app().tools.ruler.measurements[0];
  ASSERT_TRUE(first.complete());
  // Press within 14 points of the first end (where the 3D view projects it) and drag it away.
  h.move_to(ImVec2(a.x + 4, a.y + 3));
  h.f.gui.io().MouseDown[0] = true;
  h.frame();
  for (int i = 1; i <= 10; ++i) {
    h.move_to(ImVec2(std::floor(a.x + (moved.x - a.x) * static_cast<float>(i) / 10),
                     std::floor(a.y + (moved.y - a.y) * static_cast<float>(i) / 10)));
  }
  h.f.gui.io().MouseDown[0] = false;
  h.frame();
  ASSERT_EQ(h.app().tools.ruler.measurements.size(), 1u) << "the press dragged an end, it began no measurement";
  EXPECT_EQ(h.app().tools.ruler.measurements[0].a, h.cell_under(moved));
  EXPECT_EQ(h.app().tools.ruler.measurements[0].b, first.b);
  h.click_at(h.at(0.5f, 0.5f), ImGuiMouseButton_Right);
  EXPECT_TRUE(h.app().tools.ruler.measurements.empty());
}

TEST(View3dDraw, RulerOverlayLightsTheMeasurementNearestTheHoveredCellWithHandlesAndItsPanel) {
  OrbitHarness h;
  QuarrendApp& app = h.app();
  app.tools.tool = Tool::Ruler;
  // Two measurements on the flat map: the hovered cell lies on the second one's segment.
  app.tools.ruler.measurements = {{Cell{10, 10}, Cell{40, 10}}, {Cell{100, 60}, Cell{130, 100}}};
  app.tools.ruler.drag = RulerDrag{1, RulerEnd::B};
  app.hovered_cell = Cell{115, 80};
  const render::math::Mat4 vp = app.orbit_camera.view_proj((h.max.x - h.min.x) / (h.max.y - h.min.y));
  test::RecordingPainter painter;
  orbit3d::draw_ruler(app, app.view_deps(), painter, vp, h.min, h.max);
  const auto screen = [&](Cell c) { return *ruler::cell_to_screen_3d(vp, h.min, h.max, *app.project, c.first, c.second); };
  const auto lines = painter.of(test::PaintCall::Kind::Line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].colour, IM_COL32(255, 200, 50, 80));
  EXPECT_EQ(lines[0].stroke, 1.0f);
  EXPECT_EQ(lines[1].colour, IM_COL32(255, 200, 50, 200));
  EXPECT_EQ(lines[1].stroke, 2.0f);
  EXPECT_EQ(lines[1].points[0].x, screen({100, 60}).x);
  // The faint measurement's ends are dots of radius 3; the lit one's are handles, the dragged end
  // with its halo (an outer ring of radius 10).
  size_t dots = 0, halos = 0;
  for (const test::PaintCall& c : painter.calls) {
    dots += c.kind == test::PaintCall::Kind::CircleFill && c.size == 3.0f;
    halos += c.kind == test::PaintCall::Kind::Circle && c.size == 10.0f;
  }
  EXPECT_EQ(dots, 2u);
  EXPECT_EQ(halos, 1u);
  // The panel: centred 22 points above the screen midpoint, 30 × 40 cells apart on level ground.
  const ImVec2 a = screen({100, 60}), b = screen({130, 100});
  const auto panels = painter.of(test::PaintCall::Kind::RectFill);
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_NEAR((panels[0].points[0].x + panels[0].points[1].x) / 2, (a.x + b.x) / 2, 1e-3);
  EXPECT_NEAR((panels[0].points[0].y + panels[0].points[1].y) / 2, (a.y + b.y) / 2 - 22.0f, 1e-3);
  const auto texts = painter.of(test::PaintCall::Kind::Text);
  ASSERT_EQ(texts.size(), 3u);
  const std::array<std::string, 3> expected = ruler::distance_lines(50.0, 0.0, 50.0);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(texts[i].text, expected[i]);
}

TEST(View3dDraw, OpeningClickKeepsThePickListTheNextClosesBothAndReachesNoTool) {
  OrbitHarness h;
  h.app().tools.tool = Tool::Ruler;
  h.app().tools.eyedropper_pick = EyedropperPick{1, 1, 10, 10};
  h.app().tools.eyedropper_guard = true;
  h.click_at(h.at(0.5f, 0.5f));
  EXPECT_TRUE(h.app().tools.eyedropper_pick);
  EXPECT_FALSE(h.app().tools.eyedropper_guard);
  const size_t measured = h.app().tools.ruler.measurements.size();
  h.app().tools.clipboard_popup = ClipboardState{};
  h.click_at(h.at(0.3f, 0.5f));
  EXPECT_FALSE(h.app().tools.eyedropper_pick);
  EXPECT_FALSE(h.app().tools.clipboard_popup);
  EXPECT_EQ(h.app().tools.ruler.measurements.size(), measured) << "the closing click reached the ruler";
}

TEST(View3dDraw, AWorldExportLeavesTheTabEmptyAndTheCameraAlone) {
  OrbitHarness h;
  h.app().jobs.world_export.emplace();
  h.move_to(h.at(0.5f, 0.5f));
  const float distance = h.app().orbit_camera.distance;
  h.wheel(100.0f, 2);
  EXPECT_FALSE(h.find("view3d"));
  EXPECT_EQ(h.app().orbit_camera.distance, distance);
  h.app().jobs.world_export.reset();
}

TEST(View3dDraw, TheDocksThreeDTabDrawsTheViewInTheFramePass) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.frame();
  f.frame();
  const std::optional<widgets::NamedControl> view = widgets::find_named("view3d");
  ASSERT_TRUE(view) << "the default layout shows the 3D tab first";
  EXPECT_GT(view->max.x - view->min.x, 100.0f);
  // A press and release of the primary button over the view, with the brush bindings read from
  // the frame's input: one frame owns the stroke, the release frame ends it.
  f.app->tools.tool = Tool::Raise;
  const ImVec2 p((view->min.x + view->max.x) / 2, (view->min.y + view->max.y) / 2);
  f.gui.io().MousePos = p;
  f.frame();
  ASSERT_TRUE(f.app->hovered_cell);
  f.gui.io().MouseDown[0] = true;
  f.host.frame_input.buttons_down[static_cast<size_t>(PointerButton::Primary)] = true;
  f.frame();
  EXPECT_TRUE(f.app->tools.stroke.active);
  EXPECT_EQ(f.app->tools.stroke.view, ViewKind::ThreeD);
  f.gui.io().MouseDown[0] = false;
  f.frame();
  EXPECT_FALSE(f.app->tools.stroke.active);
}

}  // namespace
}  // namespace quarrend::app
