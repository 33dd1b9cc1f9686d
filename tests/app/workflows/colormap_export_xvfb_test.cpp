// The menu's colour-map export in the real window under a private X server: the dialog host draws
// the map with the window's own renderer and device, between the views' frames that share them,
// and writes the image the CPU model of the map pass gives in the views' unconverted format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/cli/window_main.hpp"
#include "app/views/viewport_helpers.hpp"
#include "core/project/terrain_project.hpp"
#include "io/image/decode.hpp"
#include "support/map_model.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

// A 48 × 30 project with something of everything the map pass colours: three materials in
// patches, slopes from under the sea to above it, a raised lake, a lava pool, cells drained below
// the sea and a resource layer tinting diagonal bands.
std::shared_ptr<core::TerrainProject> varied_project() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(48, 30).value());
  p->name = "Varied";
  p->water_level = 62;
  for (uint64_t z = 0; z < p->depth; ++z) {
    for (uint64_t x = 0; x < p->width; ++x) {
      const uint64_t i = z * p->width + x;
      p->set_height_at(i, static_cast<float>(55 + (x * 2 + z * 3) % 23));
      p->set_surface_at(i, static_cast<uint8_t>((x / 6 + z / 5) % 3));
      if (x >= 40) p->set_tile_water_at(i, 80);
      if (z >= 24 && x < 8) {
        p->set_tile_water_at(i, 74);
        p->set_fluid_at(i, 1);
      }
      if (z < 3 && x < 10) p->set_tile_water_at(i, static_cast<int16_t>(-20000 - 40));
      if ((x + z) % 5 == 0) {
        p->stack_grid_mut(core::LayerKind::Resource)
            .add_layer(static_cast<uint32_t>(i), 1, static_cast<uint8_t>(60 + 4 * x));
      }
    }
  }
  return p;
}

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
      app.dialogs.show_splash = false;
      app.replace_project(varied_project());
      // Settings away from their defaults, so that each must reach the tiles: a morning sun
      // from the north-east and contour lines every 10 blocks.
      app.options.sun_time = 1500;
      app.options.sun_azimuth = 40.0f;
      app.options.show_contours = true;
      app.options.contour_step = 10;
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
  ASSERT_TRUE(platform::run_frame_loop(cli::window_settings(), window.create(), observer).has_value());
  ASSERT_TRUE(finished) << "after " << frames << " frames";

  auto image = io::image::decode_rgba8_file(out / "window.png");
  ASSERT_TRUE(image.has_value()) << image.error().to_string();
  if (const char* dir = std::getenv("QUARREND_SNAPSHOT_DIR")) {
    fs::copy_file(out / "window.png", fs::path(dir) / "colormap_window_xvfb.png", fs::copy_options::overwrite_existing);
  }
  ASSERT_TRUE(project);
  const core::TerrainProject& p = *project;
  ASSERT_EQ(image->width, p.width);
  ASSERT_EQ(image->height, p.depth);

  // The uniforms of the export's settings: the window's layer display, its sun, its contours.
  render::MapFrameRequest request;
  request.visibility = visibility;
  const auto sun = viewport_helpers::sun_direction(1500, 40.0);
  request.sun = {sun[0], sun[1], sun[2]};
  request.contour_step = 10.0f;
  request.object_tint = true;
  const render::Uniforms u = test::map_uniforms(p, request);
  const test::MapDifference unconverted = test::compare_with_model({p, u, test::MapStore::Unorm}, image->pixels, 4);
  EXPECT_EQ(unconverted.beyond, 0u) << "worst " << unconverted.worst << ", first " << unconverted.first;
  const test::MapDifference encoded = test::compare_with_model({p, u, test::MapStore::Srgb}, image->pixels, 4);
  EXPECT_GT(encoded.beyond, 100u) << "the check tells the two stores apart";
}

}  // namespace
}  // namespace quarrend::app
