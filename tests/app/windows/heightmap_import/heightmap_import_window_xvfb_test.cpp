// The heightmap import window in the real window under a private X server, opened on a set of two
// tiles over a project, kept as "heightmap_import_xvfb.png" beside the test binary for a person to
// look at; then in zone mode, kept as "heightmap_zone_xvfb.png".
#include <gtest/gtest.h>

#include <cmath>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "io/image/png.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/fake_app_host.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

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

// Closing the dialog, by its Cancel button or by an import that resizes the map, in the frame that
// drew its preview: the GUI still draws that frame's images after the dialog is gone, so the
// textures they show must outlive the frame. A GL error here would also put the out-of-graphics-
// memory warning on the status line.
TEST(HeightmapImportXvfb, ClosingTheDialogLeavesNoGpuError) {
  struct Case {
    const char* name;
    bool import;
  };
  for (const Case c : {Case{"cancel", false}, Case{"import with resize", true}}) {
    SCOPED_TRACE(c.name);
    render::gpu_error::reset_for_tests();
    test::TempDir pictures;
    const std::vector<std::filesystem::path> tiles{write_tile(pictures, 0)};
    test::WindowSession s;
    bool closed = false, resized = false;
    std::string status;
    auto start = [&] {
      QuarrendApp& app = s.app();
      app.replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(1024, 512).value()));
      app.open_heightmap_import(tiles);
      s.script.then([&] { return s.app().heightmap_import.dialog.has_value(); });
      s.script.wait(3);
      if (c.import) {
        s.script.then([&] {
          s.app().heightmap_import.dialog->resize_project = true;
          return true;
        });
        s.script.wait(2);
      }
      s.click_named(s.app().locale.get(c.import ? "dialog_heightmap.import" : "dialog.cancel").str());
      s.script.then([&] {
        const QuarrendApp& app = s.app();
        if (app.heightmap_import.dialog || app.jobs.heightmap_import) return false;
        closed = true;
        resized = app.project->width == 256 && app.project->depth == 256;
        return true;
      });
      s.script.wait(4);
      s.script.then([&] {
        status = s.app().status;
        s.close();
        return true;
      });
    };
    ASSERT_TRUE(s.run(
        {}, 600, [](int n) { return n >= 3; }, start));
    EXPECT_TRUE(closed);
    EXPECT_EQ(resized, c.import);
    EXPECT_FALSE(render::gpu_error::RAISED.load()) << render::gpu_error::cause().value_or("");
    EXPECT_NE(status, s.app().locale.get("status.gpu_error").str());
  }
  render::gpu_error::reset_for_tests();
}

}  // namespace
}  // namespace quarrend::app
