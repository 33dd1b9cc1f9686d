// The 3D orbit view in the real window under a private X server with the default project: the 3D
// tab shows the terrain (kept as "view3d_xvfb.png" beside the test binary for a person to look
// at), and a scripted drag with the hand tool pans the camera and changes the picture (kept as
// "view3d_panned_xvfb.png").
#include <gtest/gtest.h>

#include <set>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/kit/commands/tool_def.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

// The framebuffer inside the control's rectangle, inset by two points.
std::vector<uint8_t> pixels_in(platform::FrameContext& frame, const widgets::NamedControl& c) {
  const int x0 = static_cast<int>(c.min.x) + 2, y0 = static_cast<int>(c.min.y) + 2;
  const int w = static_cast<int>(c.max.x - c.min.x) - 4, h = static_cast<int>(c.max.y - c.min.y) - 4;
  if (w <= 0 || h <= 0) return {};
  return render::gpu::read_back_buffer(x0, y0, w, h, frame.window.framebuffer_height());
}

size_t colours(const std::vector<uint8_t>& px) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 3 < px.size(); i += 4) seen.insert(px[i] | (px[i + 1] << 8) | (px[i + 2] << 16));
  return seen.size();
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return n;
}

TEST(View3dXvfb, TerrainInTheThreeDTabAndAHandDragPansIt) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  std::optional<widgets::NamedControl> view;
  std::vector<uint8_t> before, after;
  render::Vec3 target_before{}, target_after{};
  int shot_frame = -1;
  ImVec2 p{};
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    if (number == 1) {
      app.splash.show = false;
      app.options.show_minimap = false;  // one terrain view to draw keeps the frames quick
      glfwFocusWindow(w);
    }
    if (number == 3) test::activate_tab(app, Tab::View3D);
    if (number > 600) {
      glfwSetWindowShouldClose(w, GLFW_TRUE);
      return;
    }
    // Wait until the terrain has streamed in, then look.
    if (shot_frame < 0 && number > 30) {
      view = widgets::find_named("view3d");
      if (!view) return;
      before = pixels_in(frame, *view);
      if (colours(before) < 8) return;
      test::save_screenshot(frame, dir / "view3d_xvfb.png");
      shot_frame = number;
      app.tools.tool = app::Tool::Hand;
      target_before = app.orbit_camera.target;
      p = ImVec2((view->min.x + view->max.x) * 0.5f, (view->min.y + view->max.y) * 0.5f);
      test::move_pointer(w, p.x, p.y);
      return;
    }
    if (shot_frame < 0) return;
    const int k = number - shot_frame;
    if (k == 2) test::send_button(w, true, p.x, p.y);
    if (k >= 3 && k <= 12) test::move_pointer(w, p.x + 12.0f * static_cast<float>(k - 2), p.y + 6.0f * static_cast<float>(k - 2));
    if (k == 13) test::send_button(w, false, p.x + 120.0f, p.y + 60.0f);
    if (k == 20) {
      target_after = app.orbit_camera.target;
      after = pixels_in(frame, *view);
      test::save_screenshot(frame, dir / "view3d_panned_xvfb.png");
      glfwSetWindowShouldClose(w, GLFW_TRUE);
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(view.has_value()) << "the 3D tab drew its view";
  ASSERT_GT(shot_frame, 0) << "the 3D view showed more than a flat colour";
  EXPECT_GE(colours(before), 8u);
  EXPECT_TRUE(std::filesystem::exists(dir / "view3d_xvfb.png"));
  EXPECT_NE(target_after, target_before) << "the hand drag panned the camera";
  EXPECT_GT(differing(before, after), before.size() / 4 / 10) << "the panned picture differs";
}

}  // namespace
}  // namespace quarrend::app
