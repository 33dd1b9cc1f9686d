// The dock in the real window under a private X server: the default arrangement tiles the dock
// area, a separator dragged with real pointer events follows the pointer up to the separator
// limit, and layout.json is rewritten on each frame of the drag and not after it. A screenshot
// of the window is left beside the test binary ("dock_xvfb.png") for a person to look at.
#include "app/app_window.hpp"
#include "app/quarrend_app.hpp"

#include <gtest/gtest.h>

#include "app/kit/platform/window.hpp"
#include "core/image/image.hpp"
#include "core/platform/file.hpp"
#include "io/image/png.hpp"
#include "render/gpu/context.hpp"
#include "support/dock_frame.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

#include <algorithm>
#include <functional>
#include <map>


namespace quarrend::app {
namespace {

using test::move_pointer;
using test::save_screenshot;
using test::send_button;

TEST(DockAreaXvfb, DefaultArrangementTilesTheWindowAndASeparatorDragFollowsThePointer) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  const auto folder = data.path() / "Quarrend";
  std::filesystem::create_directories(folder);
  const auto layout = folder / "layout.json";
  test::WindowApp window;

  // The drag: the views/Node-editor separator (node 2), from its place 100 points up, then far
  // down past the separator limit, then released.
  float sep_x = 0, sep_y = 0, split_top = 0, split_height = 0;
  std::vector<std::function<void(GLFWwindow*)>> drag = {
      [&](GLFWwindow* w) { move_pointer(w, sep_x, sep_y); },
      [&](GLFWwindow* w) { send_button(w, true, sep_x, sep_y); },
      [&](GLFWwindow* w) { move_pointer(w, sep_x, sep_y - 100); },
      [&](GLFWwindow* w) { move_pointer(w, sep_x, split_top + split_height - 20); },
      [&](GLFWwindow* w) { send_button(w, false, sep_x, split_top + split_height - 20); },
  };
  std::map<int, float> fraction_after;    // by drag step
  std::map<int, bool> rewritten_after;    // by drag step
  int tiling = -1;
  bool idle_wrote = true;
  int step = -1;
  int settle = 0;
  std::string last_file;
  const auto shot = test::kept_output_dir() / "dock_xvfb.png";

  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    dock::Tree& main = app.dock_area.dock->main_tree();
    const dock::Split* root = dock::as_split(main.nodes[0]);
    if (number == 1) {
      glfwFocusWindow(frame.window.handle());
      // The drag works on the dock alone; the start screen would float over the separator.
      app.close_splash();
    }
    if (number < 6) return;
    if (step == -1) {
      // Settled: the leaves tile the root split's rectangle, which spans the window's width
      // between the menu bar and the status bar.
      tiling = test::tiling_faults(main, root->rect, 5.0f);
      EXPECT_EQ(root->rect.min.x, 0.0f);
      EXPECT_EQ(root->rect.max.x, frame.window.content_rect().width);
      EXPECT_GT(root->rect.min.y, 0.0f);
      EXPECT_LT(root->rect.max.y, frame.window.content_rect().height);
      const dock::Split& s = *dock::as_split(main.nodes[2]);
      sep_x = (s.rect.min.x + s.rect.max.x) / 2;
      sep_y = s.rect.min.y + s.rect.height() * s.fraction;
      split_top = s.rect.min.y;
      split_height = s.rect.height();
      save_screenshot(frame, shot);
      last_file = test::read_file(layout);
      step = 0;
    } else {
      const std::string now = test::read_file(layout);
      if (step >= 1 && step <= static_cast<int>(drag.size())) {
        fraction_after[step - 1] = dock::as_split(main.nodes[2])->fraction;
        rewritten_after[step - 1] = now != last_file;
      }
      last_file = now;
      if (step == static_cast<int>(drag.size()) + 1) {
        std::filesystem::remove(layout);
      } else if (step > static_cast<int>(drag.size()) + 1) {
        idle_wrote = std::filesystem::exists(layout);
        if (++settle == 3) {
          glfwSetWindowShouldClose(frame.window.handle(), GLFW_TRUE);
          return;
        }
        return;
      }
    }
    if (step < static_cast<int>(drag.size())) drag[static_cast<size_t>(step)](frame.window.handle());
    ++step;
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());

  EXPECT_EQ(tiling, 0) << "no gap and no overlap between leaves";
  ASSERT_EQ(fraction_after.size(), drag.size());
  // The default 0.8 may leave the Node editor less than the limit in a small window; a press
  // on the separator then puts it at the limit.
  const float limit = (split_height - 175.0f) / split_height;
  EXPECT_NEAR(fraction_after[0], 0.8f, 1e-6);
  EXPECT_NEAR(fraction_after[1], std::min(0.8f, limit), 1.5f / split_height);
  EXPECT_NEAR(fraction_after[2], (sep_y - 100 - split_top) / split_height, 1.5f / split_height) << "follows the pointer";
  EXPECT_NEAR(fraction_after[3], limit, 1e-4) << "stops at the limit";
  EXPECT_EQ(fraction_after[4], fraction_after[3]);
  EXPECT_TRUE(rewritten_after[2]);
  EXPECT_TRUE(rewritten_after[3]);
  EXPECT_FALSE(idle_wrote) << "nothing is written after the drag";
  EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
}  // namespace quarrend::app
