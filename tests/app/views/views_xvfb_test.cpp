// The "Render options" tab and a terrain view's bar with its quality popover open, drawn in the
// real window under a private X server in the dark and then the light theme; the two frames are
// kept as "render_options_dark_xvfb.png" and "render_options_light_xvfb.png" beside the test
// binary for a person to look at.
#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

bool any_quality_popover_open() {
  for (ViewKind k : {ViewKind::TwoD, ViewKind::ThreeD, ViewKind::Fov}) {
    if (view_bar::popover_open(k, "quality")) return true;
  }
  return false;
}

TEST(ViewsXvfb, RenderOptionsTabAndQualityPopoverInBothThemes) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  std::optional<widgets::NamedControl> button;
  bool open_dark = false, open_light = false, tab_drawn = false;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    switch (number) {
      case 1:
        app.splash.show = false;
        app.options.show_render_settings = true;
        glfwFocusWindow(w);
        break;
      case 3:
        test::activate_tab(app, Tab::RenderSettings);
        test::activate_tab(app, Tab::View3D);
        break;
      case 5:
        tab_drawn = widgets::find_named("sun_time").has_value();
        button = widgets::find_named("Graphics settings");
        if (!button) break;
        test::move_pointer(w, (button->min.x + button->max.x) * 0.5f, (button->min.y + button->max.y) * 0.5f);
        break;
      case 6:
        if (button) test::send_button(w, true, (button->min.x + button->max.x) * 0.5f, (button->min.y + button->max.y) * 0.5f);
        break;
      case 7:
        if (button) test::send_button(w, false, (button->min.x + button->max.x) * 0.5f, (button->min.y + button->max.y) * 0.5f);
        break;
      case 10:
        open_dark = any_quality_popover_open();
        test::save_screenshot(frame, dir / "render_options_dark_xvfb.png");
        app.options.theme = "light";
        window.frame_app->host().apply_theme("light");
        break;
      case 13:
        open_light = any_quality_popover_open();
        test::save_screenshot(frame, dir / "render_options_light_xvfb.png");
        glfwSetWindowShouldClose(w, GLFW_TRUE);
        break;
      default:
        break;
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  EXPECT_TRUE(tab_drawn) << "the Render options tab shows its sun rows";
  ASSERT_TRUE(button.has_value()) << "a view bar is drawn";
  EXPECT_TRUE(open_dark);
  EXPECT_TRUE(open_light) << "changing the theme keeps the panel open";
  EXPECT_TRUE(std::filesystem::exists(dir / "render_options_dark_xvfb.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "render_options_light_xvfb.png"));
}

}  // namespace
}  // namespace quarrend::app
