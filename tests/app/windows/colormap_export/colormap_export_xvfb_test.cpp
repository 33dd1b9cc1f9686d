// The menu's colour-map export in the real window under a private X server: the dialog host draws
// the map with the window's own renderer and device, between the views' frames that share them,
// and writes the image the CPU model of the map pass gives in the views' unconverted format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/kit/platform/window.hpp"
#include "core/project/terrain_project.hpp"
#include "io/image/decode.hpp"
#include "support/map_model.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

TEST(ColormapExportXvfb, TheMenusExportWritesTheModelsImageInTheViewsFormat) {
  test::TempDir data, out;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  window.services->save_answer = out / "window.png";
  bool requested = false, finished = false;
  int frames = 0;
  // Taken before the window and its application go away.
  std::shared_ptr<const core::TerrainProject> project;
  render::LayerVisibility visibility;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frames = number;
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    if (number > 600 || !app.render_state) {
      frame.window.request_close();
      return;
    }
    if (number == 2) {
      app.splash.show = false;
      app.replace_project(test::varied_map_project());
      // Settings away from their defaults, so that each must reach the tiles: a morning sun
      // from the north-east and contour lines every 10 blocks.
      app.options.sun_time = 1500;
      app.options.sun_azimuth = 40.0f;
      app.options.show_contours = true;
      app.options.contour_step = 10;
      app.options.show_block_textures = false;  // the model colours cells by their materials' colours
      return;
    }
    if (number == 10) {
      app.run_command(window.frame_app->host(), Command::of(Command::Kind::ExportColormap));
      requested = true;
      return;
    }
    if (requested && !app.jobs.colormap && number > 12) {
      finished = true;
      project = app.project;
      visibility = app.layer_visibility();
      frame.window.request_close();
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(finished) << "after " << frames << " frames";

  auto image = io::image::decode_rgba8_file(out / "window.png");
  ASSERT_TRUE(image.has_value()) << image.error().to_string();
  if (const char* dir = std::getenv("QUARREND_SNAPSHOT_DIR")) {  // a picture to look at, not part of the verdict
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    fs::copy_file(out / "window.png", fs::path(dir) / "colormap_window_xvfb.png", fs::copy_options::overwrite_existing,
                  ignored);
  }
  ASSERT_TRUE(project);
  const core::TerrainProject& p = *project;
  ASSERT_EQ(image->width, p.width);
  ASSERT_EQ(image->height, p.depth);

  // The export's settings: the window's layer display, its sun, its contours.
  test::expect_window_export_matches_model(p, visibility, image->pixels);
}

}  // namespace
}  // namespace quarrend::app
