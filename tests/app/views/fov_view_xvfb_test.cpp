// The first-person tab of the default project in the real window under a private X server: the
// terrain and the sky drawn (the frame is kept as "fov_view_xvfb.png" beside the test binary for a
// person to look at), a click capturing the pointer, and its release showing the pointer again.
#include <gtest/gtest.h>

#include <set>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

TEST(FovViewXvfb, TheDefaultProjectShowsTerrainAndSkyAndTheClickCapturesThePointer) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto shot = test::kept_output_dir() / "fov_view_xvfb.png";
  std::optional<widgets::NamedControl> view;
  std::vector<uint8_t> pixels;
  int fb_width = 0, fb_height = 0, shot_frame = 0;
  bool captured = false, grabbed = false, released = false, shown = false;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    if (number == 1) {
      app.splash.show = false;
      // The start-up project's camera counts as unplaced until a project is made or loaded (or
      // the placing tool is used); place it as that would.
      app.fov.placed = true;
      glfwFocusWindow(w);
    } else if (number == 3) {
      test::activate_tab(app, Tab::ViewFov);
    } else if (number > 400) {
      glfwSetWindowShouldClose(w, GLFW_TRUE);
    } else if (number >= 8 && shot_frame == 0) {
      // Wait until the renderer has streamed the pages the camera sees.
      view = widgets::find_named("fov_view");
      const bool settled = number > 200 || (view && app.renderer.dirty_pages.empty());
      if (!settled) return;
      shot_frame = number;
      fb_width = frame.window.framebuffer_width();
      fb_height = frame.window.framebuffer_height();
      pixels = render::gpu::read_back_buffer(0, 0, fb_width, fb_height, fb_height);
      test::save_screenshot(frame, shot);
      if (view) test::move_pointer(w, (view->min.x + view->max.x) / 2, (view->min.y + view->max.y) / 2);
    } else if (shot_frame && number == shot_frame + 1 && view) {
      test::send_button(w, true, (view->min.x + view->max.x) / 2, (view->min.y + view->max.y) / 2);
    } else if (shot_frame && number == shot_frame + 2 && view) {
      test::send_button(w, false, (view->min.x + view->max.x) / 2, (view->min.y + view->max.y) / 2);
    } else if (shot_frame && number == shot_frame + 5) {
      captured = app.fov.captured;
      grabbed = glfwGetInputMode(w, GLFW_CURSOR) == GLFW_CURSOR_DISABLED;
      // The cancel action's own release (the key reaching it is covered by the headless tests:
      // a key event sent through X does not reach the toolkit here).
      app.release_fov_pointer(window.frame_app->host());
    } else if (shot_frame && number == shot_frame + 9) {
      released = !app.fov.captured;
      shown = glfwGetInputMode(w, GLFW_CURSOR) == GLFW_CURSOR_NORMAL;
      glfwSetWindowShouldClose(w, GLFW_TRUE);
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(view.has_value()) << "the first-person view was drawn";
  ASSERT_EQ(pixels.size(), size_t(fb_width) * fb_height * 4);
  // The view's pixels (one pixel per point here, rows top first): many colours, and its top (sky)
  // unlike its bottom (terrain).
  std::set<uint32_t> colours;
  auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * fb_width + x) * 4;
    return uint32_t{pixels[i]} << 16 | uint32_t{pixels[i + 1]} << 8 | pixels[i + 2];
  };
  const int x0 = int(view->min.x) + 2, x1 = int(view->max.x) - 2, y0 = int(view->min.y) + 2, y1 = int(view->max.y) - 2;
  for (int y = y0; y < y1; y += 3) {
    for (int x = x0; x < x1; x += 3) colours.insert(at(x, y));
  }
  EXPECT_GT(colours.size(), 32u) << "terrain and sky, not one flat colour";
  std::set<uint32_t> top, bottom;
  for (int x = x0; x < x1; x += 5) {
    top.insert(at(x, y0 + 60));
    bottom.insert(at(x, y1 - 30));
  }
  bool differ = false;
  for (uint32_t c : top) differ |= bottom.count(c) == 0;
  EXPECT_TRUE(differ) << "the upper part shows sky, the lower part terrain";
  EXPECT_TRUE(captured) << "a click in the view captures the pointer";
  EXPECT_TRUE(grabbed) << "the pointer is confined and hidden";
  EXPECT_TRUE(released) << "the release lets it go";
  EXPECT_TRUE(shown) << "and shows it again";
  EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
}  // namespace quarrend::app
