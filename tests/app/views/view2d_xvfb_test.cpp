// The 2D map view and the minimap in the real window under a private X server with the default
// project: both show the map (kept as "view2d_xvfb.png" beside the test binary for a person to
// look at), and a wheel notch over the 2D tab zooms it around the pointer.
#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

TEST(View2dXvfb, MapInTheTwoDTabAndTheMinimapAndAWheelNotchZoomsAroundThePointer) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  std::optional<widgets::NamedControl> view, minimap;
  size_t view_colours = 0, minimap_colours = 0;
  ImVec2 pointer{};
  std::array<float, 2> cell_before{}, cell_after{};
  float zoom_after = 1.0f;
  int shot_frame = -1, wheel_frame = -1;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    if (number == 1) {
      app.splash.show = false;
      app.options.show_minimap = true;
      glfwFocusWindow(w);
    }
    if (number == 3) test::activate_tab(app, Tab::View2D);
    if (number > 600) {
      glfwSetWindowShouldClose(w, GLFW_TRUE);
      return;
    }
    const auto geometry = [&] {
      return view2d::geometry(view->min, view->max, app.project->width, app.project->depth, app.map2d.zoom,
                              app.map2d.pan);
    };
    // Wait until the map has streamed in (the views stop asking for uploads), then look.
    if (shot_frame < 0 && number > 30) {
      view = widgets::find_named("view2d");
      minimap = widgets::find_named("minimap");
      if (!view || !minimap) return;
      view_colours = test::colours_in(frame, *view);
      minimap_colours = test::colours_in(frame, *minimap);
      if (view_colours < 8 || minimap_colours < 8) return;  // not drawn yet
      test::save_screenshot(frame, dir / "view2d_xvfb.png");
      shot_frame = number;
      pointer = ImVec2(view->min.x + (view->max.x - view->min.x) * 0.3f, view->min.y + (view->max.y - view->min.y) * 0.6f);
      test::move_pointer(w, pointer.x, pointer.y);
      return;
    }
    if (shot_frame > 0 && wheel_frame < 0 && number == shot_frame + 3) {
      cell_before = geometry().transform().cell_at(pointer.x, pointer.y);
      test::send_wheel(w, true, pointer.x, pointer.y);
      wheel_frame = number;
      return;
    }
    if (wheel_frame > 0 && number == wheel_frame + 4) {
      zoom_after = app.map2d.zoom;
      cell_after = geometry().transform().cell_at(pointer.x, pointer.y);
      test::save_screenshot(frame, dir / "view2d_zoomed_xvfb.png");
      glfwSetWindowShouldClose(w, GLFW_TRUE);
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(view.has_value()) << "the 2D tab drew its view";
  ASSERT_TRUE(minimap.has_value()) << "the minimap tab drew";
  EXPECT_GE(view_colours, 8u) << "the 2D view shows the map, not one flat colour";
  EXPECT_GE(minimap_colours, 8u) << "the minimap shows the map";
  ASSERT_GT(shot_frame, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "view2d_xvfb.png"));
  EXPECT_GT(zoom_after, 1.0f) << "the wheel notch zoomed the 2D view";
  EXPECT_NEAR(cell_after[0], cell_before[0], 0.05);
  EXPECT_NEAR(cell_after[1], cell_before[1], 0.05);
}

}  // namespace
}  // namespace quarrend::app
