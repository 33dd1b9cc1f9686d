#include "app/cli/window_main.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app/kit/platform/icon.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::cli {
namespace {

TEST(WindowMain, WithoutADisplayOneErrorLineStatusOneAndTheCleanExitMark) {
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  int clean_exits = 0;
  std::ostringstream err;
  const int status = run_window({"quarrend"}, err, WindowRun{[&] { ++clean_exits; }, {}});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(clean_exits, 1);
  const std::string text = err.str();
  EXPECT_EQ(text.rfind("Error: ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST(WindowMain, ProgramWithoutADisplayEndsWithStatusOne) {
  test::TempDir tmp;
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  test::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  const auto status = test::run_process({test::program_path().string()}, tmp / "out");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  const std::string err = test::read_file(tmp.path() / "out.err");
  EXPECT_EQ(err.rfind("Error: no display", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The program opens its window with the settings' defaults and gives it the built-in icon once it
// is open (run_window).
TEST(WindowMain, SettingsNameTheWindowAndBoundItsSize) {
  const app::platform::WindowSettings s;
  EXPECT_EQ(s.title, "Quarrend");
  EXPECT_EQ(s.app_id, "quarrend");
  EXPECT_EQ(s.min_width, 1000);
  EXPECT_EQ(s.min_height, 600);
  EXPECT_EQ(s.depth_bits, 24);
  const std::optional<app::platform::IconImage> icon = app::platform::builtin_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 275u);
}

}  // namespace
}  // namespace quarrend::app::cli
