// The 3D orbit view in the real window with block textures switched on: the default project's
// terrain is drawn from the built-in block source's cells (kept as "view3d_textured_xvfb.png"
// beside the test binary for a person to look at), and the renderer's material layers are the
// blocks' cells, not the solid cells of the materials' colours.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "render/block_textures.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

TEST(View3dTexturesXvfb, TexturedTerrainIsDrawnFromTheBuiltInBlocks) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  bool shot = false;
  size_t colours = 0;
  std::vector<uint8_t> layers;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    test::opening_frames(app, w, number, test::textured_3d());
    if (number > 600 || shot) {
      glfwSetWindowShouldClose(w, GLFW_TRUE);
      return;
    }
    if (number < 40) return;
    const std::optional<widgets::NamedControl> view = widgets::find_named("view3d");
    if (!view) return;
    colours = test::colours_in(frame, *view);
    if (colours < 64) return;
    test::save_screenshot(frame, dir / "view3d_textured_xvfb.png");
    shot = true;
    std::lock_guard lock(app.renderer.shared->mutex);
    layers = app.renderer.shared->shared.block_texture_bytes.bytes;
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(shot) << "the textured 3D view showed " << colours << " colours";
  EXPECT_TRUE(std::filesystem::exists(dir / "view3d_textured_xvfb.png"));
  // A layer of more than one colour is a block's cell or a blend of them: a solid cell has one
  // (the built-in textures are drawn with four colours each).
  const size_t cell = render::block_textures::kCellBytes;
  ASSERT_GE(layers.size(), cell);
  size_t textured = 0;
  for (size_t at = 0; at + cell <= layers.size(); at += cell) {
    std::set<uint32_t> texels;
    for (size_t i = at; i < at + cell; i += 4) texels.insert(layers[i] | (layers[i + 1] << 8) | (layers[i + 2] << 16));
    textured += texels.size() > 1;
  }
  EXPECT_GT(textured, layers.size() / cell / 2) << "most material layers are blocks' cells";
}

}  // namespace
}  // namespace quarrend::app
