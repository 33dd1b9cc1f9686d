// The posterize window in the real window under a private X server: a picture dropped on the
// window and answered "Colormap" opens it (kept as "posterize_xvfb.png" beside the test binary for
// a person to look at), Apply paints the surface and Undo restores it.
#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/cli/window_main.hpp"
#include "app/posterize/posterize_window.hpp"
#include "app/quarrend_app.hpp"
#include "io/image/encode.hpp"
#include "support/fake_app_host.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

// Left half red, right half blue.
std::filesystem::path write_halves(const test::TempDir& dir) {
  std::vector<uint8_t> rgb(64 * 32 * 3);
  for (size_t i = 0; i < 64 * 32; ++i) {
    const bool left = i % 64 < 32;
    rgb[i * 3] = left ? 220 : 20;
    rgb[i * 3 + 2] = left ? 20 : 220;
  }
  const auto path = dir / "halves.png";
  EXPECT_THAT(io::image::write_rgb8(path, 64, 32, rgb), test::IsOk());
  return path;
}

TEST(PosterizeXvfb, ADroppedColormapOpensTheWindowApplyPaintsAndUndoRestores) {
  test::TempDir data, pictures;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  const std::filesystem::path picture = write_halves(pictures);
  bool opened = false, painted = false, restored = false;
  auto surface = [&](uint64_t x, uint64_t z) { return window.app().project->surface_at(x + z * 128); };
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    switch (number) {
      case 1: {
        app.close_splash();
        auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(128, 64).value());
        p->materials.push_back(core::Material::solid("Red", {220, 20, 20}, "minecraft:red_wool"));
        p->materials.push_back(core::Material::solid("Blue", {20, 20, 220}, "minecraft:blue_wool"));
        app.replace_project(std::move(p));
        app.route_dropped_files({picture});
        break;
      }
      case 3:
        app.answer_dropped_image(QuarrendApp::DroppedImageChoice::Colormap);
        app.dialogs.posterize->set_color_count(2);
        break;
      case 6: {
        opened = app.dialogs.posterize && app.dialogs.posterize->result_tex.has_value();
        test::save_screenshot(frame, dir / "posterize_xvfb.png");
        if (!app.dialogs.posterize) break;
        const size_t last = app.project->materials.size() - 1;
        for (ColorGroup& g : app.dialogs.posterize->groups) g.material = g.color[0] > g.color[2] ? last - 1 : last;
        posterize::press_apply(app.dialogs.posterize, {app, app.renderer, app.layers_panel.layer_display.materials},
                               app.retired_textures);
        break;
      }
      case 8: {
        const uint8_t last = static_cast<uint8_t>(app.project->materials.size() - 1);
        painted = !app.dialogs.posterize && surface(10, 10) == last - 1 && surface(120, 50) == last &&
                  app.status == "Posterization applied";
        app.undo_step();
        break;
      }
      case 10:
        restored = surface(10, 10) == 0 && surface(120, 50) == 0;
        glfwSetWindowShouldClose(frame.window.handle(), GLFW_TRUE);
        break;
      default:
        break;
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(cli::window_settings(), window.create(), observer).has_value());
  EXPECT_TRUE(opened) << "the dropped picture's Colormap answer opens the window";
  EXPECT_TRUE(painted);
  EXPECT_TRUE(restored);
  EXPECT_TRUE(std::filesystem::exists(dir / "posterize_xvfb.png"));
}

}  // namespace
}  // namespace quarrend::app
