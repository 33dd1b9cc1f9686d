// The heightmap import window in the real window under a private X server, opened on a set of two
// tiles over a project, kept as "heightmap_import_xvfb.png" beside the test binary for a person to
// look at; then in zone mode, kept as "heightmap_zone_xvfb.png".
#include <gtest/gtest.h>

#include <cmath>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "io/image/png.hpp"
#include "support/fake_app_host.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

// Hills of one 256 × 256 tile of a larger picture whose tiles are numbered by column.
std::filesystem::path write_tile(const test::TempDir& dir, int column) {
  std::vector<uint16_t> s(256 * 256);
  for (size_t y = 0; y < 256; ++y) {
    for (size_t x = 0; x < 256; ++x) {
      const double gx = static_cast<double>(x + 256 * column);
      s[x + y * 256] = static_cast<uint16_t>(32000 + 20000 * std::sin(gx * 0.012) * std::cos(y * 0.017));
    }
  }
  const auto path = dir / ("hills_x" + std::to_string(column) + "_y0.png");
  EXPECT_THAT(io::image::write_png_grey16(path, {256, 256, std::move(s)}), test::IsOk());
  return path;
}

TEST(HeightmapImportXvfb, TheWindowShowsTheTilesThenTheZone) {
  test::TempDir data, pictures;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  const std::vector<std::filesystem::path> tiles{write_tile(pictures, 1), write_tile(pictures, 0)};
  bool tiled = false, zoned = false;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    switch (number) {
      case 1:
        app.close_splash();
        app.replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(1024, 512).value()));
        app.open_heightmap_import(tiles);
        break;
      case 5:
        tiled = app.heightmap_import.dialog && app.heightmap_import.dialog->tiles &&
                app.heightmap_import.dialog->heightmap->width == 512;
        test::save_screenshot(frame, dir / "heightmap_import_xvfb.png");
        if (app.heightmap_import.dialog) {
          app.heightmap_import.dialog->in_zone = true;
          app.heightmap_import.dialog->zone_x = -100;
        }
        break;
      case 9:
        zoned = app.heightmap_import.dialog && app.heightmap_import.dialog->world_preview.has_value();
        test::save_screenshot(frame, dir / "heightmap_zone_xvfb.png");
        glfwSetWindowShouldClose(frame.window.handle(), GLFW_TRUE);
        break;
      default:
        break;
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  EXPECT_TRUE(tiled) << "two tiles side by side make one 512-wide picture";
  EXPECT_TRUE(zoned);
  EXPECT_TRUE(std::filesystem::exists(dir / "heightmap_import_xvfb.png"));
}

}  // namespace
}  // namespace quarrend::app
