// The theme switched from the command palette in the real window under a private X server, every
// step an X key event: the switch is asked for inside a frame, yet the program keeps running and
// the next frames are drawn in the light theme. "theme_dark_xvfb.png" and "theme_light_xvfb.png"
// are kept beside the test binary for a person to look at.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "render/gpu/context.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

// The mean luminance (0 … 255) of the menu bar's row, which is mostly the bar's own fill.
float menu_bar_luminance(platform::FrameContext& frame) {
  const int w = frame.window.framebuffer_width(), h = frame.window.framebuffer_height();
  const std::vector<uint8_t> row = render::gpu::read_back_buffer(0, 3, w, 1, h);
  double sum = 0;
  for (size_t i = 0; i + 3 < row.size(); i += 4) sum += 0.2126 * row[i] + 0.7152 * row[i + 1] + 0.0722 * row[i + 2];
  return static_cast<float>(sum / std::max<size_t>(row.size() / 4, 1));
}

TEST(ThemeSwitchXvfb, ThePalettesThemeCommandSwitchesAndTheWindowDrawsTheOtherTheme) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  // "theme" typed into the palette, a key tap over two frames each.
  const unsigned long typed[] = {XK_t, XK_h, XK_e, XK_m, XK_e};
  float dark = -1, light = -1;
  bool palette_open = false, dark_at_start = false, light_after = false;
  std::string stored;
  int last_frame = 0;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    last_frame = number;
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    const float below = frame.window.content_rect().height - 60;
    if (number == 1) {
      glfwFocusWindow(w);
      dark_at_start = window.frame_app->host().dark_theme();
    } else if (number == 3) {
      dark = menu_bar_luminance(frame);
      test::save_screenshot(frame, dir / "theme_dark_xvfb.png");
      test::move_pointer(w, 20, below);  // a press outside the start screen closes it
      test::send_button(w, true, 20, below);
    } else if (number == 4) {
      test::send_button(w, false, 20, below);
    } else if (number == 5 || number == 6) {
      test::send_key(w, XK_F1, number == 5);
    } else if (number >= 8 && number < 18) {
      if (number == 8) palette_open = app.palette.query.has_value();
      test::send_key(w, typed[(number - 8) / 2], number % 2 == 0);
    } else if (number == 18 || number == 19) {
      test::send_key(w, XK_Return, number == 18);
    } else if (number == 23) {
      light_after = !window.frame_app->host().dark_theme();
      stored = app.options.theme;
      light = menu_bar_luminance(frame);
      test::save_screenshot(frame, dir / "theme_light_xvfb.png");
      glfwSetWindowShouldClose(w, GLFW_TRUE);
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  EXPECT_TRUE(dark_at_start);
  EXPECT_TRUE(palette_open) << "F1 opens the palette";
  EXPECT_EQ(last_frame, 23) << "the program kept running after the switch";
  EXPECT_TRUE(light_after) << "the palette's command switched to the light theme";
  EXPECT_EQ(stored, "light");
  EXPECT_LT(dark, 60.0f) << "the menu bar starts dark";
  EXPECT_GT(light, 180.0f) << "the menu bar is drawn light after the switch";
}

}  // namespace
}  // namespace quarrend::app
