#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/views/axes.hpp"
#include "app/views/fov/fov_physics.hpp"
#include "io/project_file/project_load.hpp"
#include "support/temp_dir.hpp"
#include "view_harness.hpp"

namespace quarrend::app {
namespace {

std::shared_ptr<core::TerrainProject> flat(uint64_t w, uint64_t d, float level) {
  auto made = core::TerrainProject::new_flat(w, d);
  EXPECT_TRUE(made);
  auto p = std::make_shared<core::TerrainProject>(std::move(made).value());
  for (uint64_t i = 0; i < w * d; ++i) p->set_height_at(i, level);
  p->water_level = -64;
  return p;
}

// The first-person view alone in the harness window, on a flat 128² map at height 30.
struct FovHarness : test::ViewHarness {
  FovHarness() {
    f.app->splash.show = false;
    f.app->adopt_new_project(flat(128, 128, 30.0f));
    draw = [this] { f.app->draw_fov_viewport(f.host, view_min, view_max); };
  }
  ImVec2 centre() const { return ImVec2((view_min.x + view_max.x) / 2, (view_min.y + view_max.y) / 2); }
};

TEST(FovViewport, TheFirstDrawnFrameClampsTheStoredOptions) {
  FovHarness h;
  h.f.app->options.move_speed = 50.0f;
  h.f.app->options.fov = 150.0f;
  h.frame();
  EXPECT_EQ(h.f.app->options.move_speed, 100.0f);
  EXPECT_EQ(h.f.app->options.fov, 110.0f);
  EXPECT_EQ(h.f.app->fp_camera.fov_deg, 110.0f);
}

TEST(FovViewport, AnUnplacedCameraShowsTheHintAndNothingMoves) {
  FovHarness h;
  h.f.app->fov.placed = false;
  const render::Vec3 before = h.f.app->fp_camera.position;
  h.click_at(h.centre());
  EXPECT_FALSE(h.f.app->fov.captured);
  EXPECT_EQ(h.f.app->fp_camera.position, before);
  EXPECT_EQ(h.f.app->locale.get("view.fov_not_placed").str(),
            "Use \"Place FOV camera\" in Tools, then click on the 2D or 3D view");
}

TEST(FovViewport, AClickCapturesAndCancelOrLostFocusReleases) {
  FovHarness h;
  h.click_at(h.centre());
  ASSERT_TRUE(h.f.app->fov.captured);
  EXPECT_EQ(h.f.host.cursor_requests, std::vector<std::string>{"grab"});
  // The cancel action, as the shortcut pass consumes it.
  InputFrame esc;
  esc.events.push_back(InputEvent::key_press(Key::Escape));
  esc.keys_down.set(static_cast<size_t>(Key::Escape));
  h.f.host.frame_input = esc;
  h.f.gui.new_frame();
  h.f.app->handle_shortcuts(h.f.host);
  h.f.gui.end_frame();
  h.f.host.frame_input = InputFrame{};
  EXPECT_FALSE(h.f.app->fov.captured);
  EXPECT_EQ(h.f.host.cursor_requests, (std::vector<std::string>{"grab", "release", "visible"}));
  // Captured again, then the window loses the focus.
  h.click_at(h.centre());
  ASSERT_TRUE(h.f.app->fov.captured);
  h.f.host.focused = false;
  h.frame();
  EXPECT_FALSE(h.f.app->fov.captured);
  EXPECT_EQ(h.f.host.cursor_requests.back(), "visible");
}

TEST(FovViewport, CapturedMotionLooksAndKeysWalk) {
  FovHarness h;
  h.click_at(h.centre());
  ASSERT_TRUE(h.f.app->fov.captured);
  render::FpsCamera& c = h.f.app->fp_camera;
  c.yaw = 0.0f;
  c.pitch = 0.0f;
  h.f.gui.io().MousePos = ImVec2(h.centre().x + 40.0f, h.centre().y - 20.0f);
  h.frame();
  EXPECT_NEAR(c.yaw, 40.0f * fov::kCaptureLook, 1e-5);
  EXPECT_NEAR(c.pitch, 20.0f * fov::kCaptureLook, 1e-5);
  c.yaw = 0.0f;
  c.pitch = 0.0f;
  const float x0 = c.position[0];
  InputFrame w;
  w.keys_down.set(static_cast<size_t>(Key::W));
  h.f.host.frame_input = w;
  for (int i = 0; i < 5; ++i) h.frame();
  EXPECT_GT(c.position[0], x0) << "forward along +x";
  EXPECT_FLOAT_EQ(c.position[1], 31.62f);
}

TEST(FovViewport, ADoubleClickTeleportsOntoTheCellUnderThePointer) {
  FovHarness h;
  render::FpsCamera& c = h.f.app->fp_camera;
  c.position = {20.5f, 80.0f, 64.5f};
  c.yaw = 0.0f;
  c.pitch = -0.6f;
  c.flying = true;
  const ImVec2 at = h.centre();
  const float aspect = (h.view_max.x - h.view_min.x) / (h.view_max.y - h.view_min.y);
  const render::Vec3 dir = fov::ray_through(c, 0.5f, 0.5f, aspect);
  auto hit = render::camera::pick_terrain(*h.f.app->project, c.position, dir, 4000.0f);
  ASSERT_TRUE(hit.has_value());
  h.move_to(at);
  h.f.gui.io().MouseDown[0] = true;
  h.frame();
  h.f.gui.io().MouseDown[0] = false;
  h.frame();
  h.f.gui.io().MouseDown[0] = true;
  h.frame();
  h.f.gui.io().MouseDown[0] = false;
  h.frame();
  EXPECT_EQ(c.position[0], static_cast<float>(hit->first) + 0.5f);
  EXPECT_EQ(c.position[2], static_cast<float>(hit->second) + 0.5f);
  EXPECT_GE(c.position[1], 30.5f);
}

TEST(FovViewport, SavingAViewPointMarksTheProjectAndTheNextSaveKeepsIt) {
  FovHarness h;
  h.f.app->options.show_view_points = true;
  h.f.app->dirty = false;
  h.f.app->fp_camera.position = {12.5f, 31.62f, 40.5f};
  h.f.app->fp_camera.yaw = 1.25f;
  ASSERT_TRUE(h.click("view point 3"));
  EXPECT_TRUE(h.f.app->dirty) << "the quit guard and the autosave must see it";
  ASSERT_TRUE(h.f.app->project->stand_points[2].has_value());
  EXPECT_EQ(h.f.app->project->stand_points[2]->yaw, 1.25f);

  test::TempDir dir;
  h.f.app->save_to_path(dir.path() / "points.quarrend");
  ASSERT_TRUE(h.f.frames_until([&] { return !h.f.app->jobs.save; }));
  Result<io::LoadedProject> back = io::load_project(dir.path() / "points.quarrend", nullptr);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  ASSERT_TRUE(back->project.stand_points[2].has_value());
  EXPECT_EQ(back->project.stand_points[2]->x, 12.5f);

  // A set slot moves the camera there and changes nothing.
  h.f.app->dirty = false;
  h.f.app->fp_camera.position = {1.0f, 2.0f, 3.0f};
  ASSERT_TRUE(h.click("view point 3"));
  EXPECT_EQ(h.f.app->fp_camera.position, (render::Vec3{12.5f, 31.62f, 40.5f}));
  EXPECT_FALSE(h.f.app->dirty);
}

TEST(FovViewport, WhileAJobSharesTheProjectAViewPointClickChangesNothing) {
  FovHarness h;
  h.f.app->options.show_view_points = true;
  h.f.app->project_mut()->stand_points[0] = core::StandPoint{1, 2, 3, 0, 0, false};
  h.f.app->dirty = false;
  std::shared_ptr<const core::TerrainProject> held = h.f.app->project;  // as a job holds it
  ASSERT_TRUE(h.click("view point 5"));
  ASSERT_TRUE(h.click("view point 1", 1));  // secondary click clears
  EXPECT_FALSE(h.f.app->project->stand_points[4].has_value());
  EXPECT_TRUE(h.f.app->project->stand_points[0].has_value());
  EXPECT_FALSE(h.f.app->dirty);
  // Once the job lets go, clearing works and marks the project.
  held.reset();
  ASSERT_TRUE(h.click("view point 1", 1));
  EXPECT_FALSE(h.f.app->project->stand_points[0].has_value());
  EXPECT_TRUE(h.f.app->dirty);
}

TEST(FovViewport, TheSlidersWriteTheOptionsAndMarkThemChanged) {
  FovHarness h;
  h.f.app->options.show_move_speed = true;
  h.f.app->options.show_fov_slider = true;
  h.f.app->options_dirty = false;
  ASSERT_TRUE(h.drag("FOV", 0.1f, 0.9f));
  EXPECT_GT(h.f.app->options.fov, 70.0f);
  EXPECT_TRUE(h.f.app->options_dirty);
  ASSERT_TRUE(h.drag("Move speed", 0.5f, 0.98f));
  EXPECT_GT(h.f.app->options.move_speed, 1000.0f);
  EXPECT_LE(h.f.app->options.move_speed, 5000.0f);
}

// The vertices of the last frame drawn in `colour`.
std::vector<ImVec2> vertices_in(ImU32 colour) {
  std::vector<ImVec2> out;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col == colour) out.push_back(v.pos);
    }
  }
  return out;
}

TEST(FovViewport, TheCompassAndTheAxesFollowTheirOptions) {
  struct Case {
    bool compass, axes;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "compass " << c.compass << " axes " << c.axes);
    FovHarness h;
    h.f.app->options.show_compass = c.compass;
    h.f.app->options.show_axes = c.axes;
    // Standing inside the map, looking north and down towards the map's north edge, where the
    // X axis runs and the Z axis begins.
    render::FpsCamera& cam = h.f.app->fp_camera;
    cam.position = {64.0f, 31.62f, 96.0f};
    cam.yaw = -std::numbers::pi_v<float> / 2;
    cam.pitch = -0.5f;
    h.frame();
    h.frame();
    const std::vector<ImVec2> needle = vertices_in(IM_COL32(255, 0, 0, 255));
    EXPECT_EQ(!needle.empty(), c.compass);
    const ImVec2 rose(h.view_max.x - 96.0f, h.view_min.y + 44.0f);
    for (const ImVec2& p : needle) EXPECT_LT(std::hypot(p.x - rose.x, p.y - rose.y), 45.0f);
    for (const ImU32 colour : {axes::X_COLOUR, axes::Z_COLOUR}) {
      EXPECT_EQ(!vertices_in(colour).empty(), c.axes);
    }
  }
}

}  // namespace
}  // namespace quarrend::app
