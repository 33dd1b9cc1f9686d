// The 3D orbit view in the real window drawing placed objects as billboards: a red-over-blue
// schematic painted on the default project, seen from well past the blocky distance, shows its
// colours in the view (kept as "view3d_billboards_xvfb.png" beside the test binary for a person
// to look at).
#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/placed_schematic.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

// Pixels of the control's rectangle that show red wool (red well above green and blue): the
// default terrain has none.
size_t red_pixels(const widgets::NamedControl& c, int framebuffer_height) {
  const int x0 = static_cast<int>(c.min.x) + 2, y0 = static_cast<int>(c.min.y) + 2;
  const int w = static_cast<int>(c.max.x - c.min.x) - 4, h = static_cast<int>(c.max.y - c.min.y) - 4;
  if (w <= 0 || h <= 0) return 0;
  const std::vector<uint8_t> px = render::gpu::read_back_buffer(x0, y0, w, h, framebuffer_height);
  size_t red = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) red += px[i] > 2 * px[i + 1] && px[i] > 2 * px[i + 2] && px[i] > 60;
  return red;
}

TEST(View3dBillboardsXvfb, AFarSchematicIsDrawnAsItsBillboards) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  bool shot = false;
  size_t red = 0, drawn = 0, kinds = 0;
  uint64_t cell = 0;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    test::opening_frames(app, w, number, test::FirstFrame{.front_tab = Tab::View3D});
    if (number > 900 || shot) {
      glfwSetWindowShouldClose(w, GLFW_TRUE);
      return;
    }
    if (number == 5) {
      // Billboards for every object past 16 blocks, a patch of 8 × 8 placements in the middle.
      app.options.object_render = core::ObjectRender::Billboard;
      app.options.blocky_distance = 16.0f;
      Result<core::TerrainProject> copy = app.project->clone();
      ASSERT_TRUE(copy.has_value());
      auto project = std::make_shared<core::TerrainProject>(std::move(copy).value());
      const auto x = static_cast<uint32_t>(project->width / 2), z = static_cast<uint32_t>(project->depth / 2);
      test::place_objects(*project, test::red_under_blue(), x, z, 8);
      cell = x + 4 + uint64_t{z + 4} * project->width;
      app.adopt_new_project(project);
    }
    if (number == 8) {
      // The camera 90 blocks from the patch, looking down on it.
      app.orbit_camera.target = {static_cast<float>(app.project->width / 2 + 4), app.project->height_at(cell),
                                 static_cast<float>(app.project->depth / 2 + 4)};
      app.orbit_camera.distance = 90.0f;
      app.orbit_camera.pitch = 0.5f;
      app.orbit_camera.yaw = 0.7f;
    }
    if (number < 12) return;
    const std::optional<widgets::NamedControl> view = widgets::find_named("view3d");
    if (!view) return;
    red = red_pixels(*view, frame.window.framebuffer_height());
    const auto it = app.renderer.billboard_views.find(render::kViewOrbit);
    drawn = it != app.renderer.billboard_views.end() && it->second.list ? it->second.list->size() : 0;
    if (red < 40 || drawn == 0) return;
    test::save_screenshot(frame, dir / "view3d_billboards_xvfb.png");
    kinds = app.renderer.kinds.size();  // read while drawing: closing the window lets them go
    shot = true;
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(shot) << "the 3D view showed " << red << " red pixels and " << drawn << " billboards";
  EXPECT_TRUE(std::filesystem::exists(dir / "view3d_billboards_xvfb.png"));
  EXPECT_EQ(kinds, 1u);
}

}  // namespace
}  // namespace quarrend::app
