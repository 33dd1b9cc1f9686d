// The views' GPU painting in the real window under a private X server: a paint callback queued
// for a view target runs in the window's frame on the terrain's GPU record that the application
// made at start, and the target composited by the GUI shows on screen exactly what the same view
// renders offscreen.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/kit/platform/window.hpp"
#include "render/gpu/context.hpp"
#include "render/terrain/terrain_callback.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/result_matchers.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

constexpr float kLeft = 100.0f, kTop = 120.0f;
constexpr uint32_t kWidth = 64, kHeight = 32;

// Stands in for a map view drawn in the dock: while its frame runs (after the application's
// renderer frame began) it prepares the map, places its target's image on top of the window and
// then hands over to the terrain's own callback.
class StandInView final : public render::PaintCallback {
 public:
  StandInView(render::TerrainRenderer& renderer, const core::TerrainProject& map, const render::ViewTarget& target,
              bool& more)
      : renderer_(&renderer), map_(&map), image_(target.image_id()), more_(&more),
        terrain_(render::TerrainCallback::of(renderer, render::kViewMap)) {}

  std::vector<render::gpu::CommandBuffer> prepare(const render::gpu::Device& device, render::gpu::Queue& queue,
                                                  render::gpu::CommandEncoder& encoder,
                                                  render::CallbackResources& resources) override {
    render::MapFrameRequest req;
    req.view = render::kViewMap;
    req.view_proj = test::whole_map(static_cast<float>(map_->width), static_cast<float>(map_->depth));
    *more_ = renderer_->prepare_map(*map_, req);
    ImGui::GetForegroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(image_), ImVec2(kLeft, kTop),
                                             ImVec2(kLeft + kWidth, kTop + kHeight));
    return terrain_->prepare(device, queue, encoder, resources);
  }
  void paint(render::gpu::RenderPass& pass, const render::CallbackResources& resources) const override {
    terrain_->paint(pass, resources);
  }

 private:
  render::TerrainRenderer* renderer_;
  const core::TerrainProject* map_;
  uintptr_t image_;
  bool* more_;
  std::unique_ptr<render::TerrainCallback> terrain_;
};

TEST(PaintViewsXvfb, AQueuedTerrainCallbackPaintsItsTargetShownByTheGui) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const core::TerrainProject map = test::small_map();
  render::TerrainRenderer renderer = render::TerrainRenderer::make(map);
  render::ViewTarget target;
  bool more = true, painted = false, registered = false;
  std::vector<uint8_t> on_screen, offscreen;
  int frames = 0;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frames = number;
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    // The application's own terrain views share the terrain's GPU record with this stand-in view;
    // the minimap is hidden and the first-person view (showing its placement hint) is brought in
    // front of the 3D and 2D views so only the stand-in uploads.
    app.options.show_minimap = false;
    app.fov.placed = false;
    if (number == 1) test::activate_tab(app, Tab::ViewFov);
    if (number > 400 || !app.render_state) {
      frame.window.request_close();
      return;
    }
    if (number < 3) return;
    // The last queued frame was painted and shown in this frame: compare it with the same view
    // drawn offscreen (its frame stays in the renderer until the next frame begins).
    if (painted && !more) {
      ASSERT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f);
      if (const char* shot = std::getenv("QUARREND_SCREENSHOT")) test::save_screenshot(frame, shot);
      on_screen = render::gpu::read_back_buffer(static_cast<int>(kLeft), static_cast<int>(kTop), kWidth, kHeight,
                                                frame.window.framebuffer_height());
      const auto* gpu = app.callback_resources.find<render::terrain3d::TerrainGpu>();
      registered = gpu != nullptr && gpu->format == render::kViewFormat;
      if (gpu != nullptr) {
        auto rgba = renderer.render_offscreen(*gpu, app.render_state->device, app.render_state->queue,
                                              render::kViewMap, kWidth, kHeight, render::kViewFormat);
        if (rgba) offscreen = std::move(*rgba);
      }
      frame.window.request_close();
      return;
    }
    ASSERT_TRUE(target.ensure(app.render_state->device, kWidth, kHeight));
    app.paint_queue.push(target, std::make_unique<StandInView>(renderer, map, target, more));
    painted = true;
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_LE(frames, 400) << "the map streamed in";
  EXPECT_TRUE(registered) << "the application made the terrain's GPU record for the views' format";
  ASSERT_EQ(on_screen.size(), size_t{kWidth} * kHeight * 4);
  ASSERT_EQ(offscreen.size(), on_screen.size());
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const auto shown = test::pixel(on_screen, kWidth, x, y), drawn = test::pixel(offscreen, kWidth, x, y);
      ASSERT_EQ((std::array{shown[0], shown[1], shown[2]}), (std::array{drawn[0], drawn[1], drawn[2]}))
          << "pixel " << x << "," << y << " composited unconverted";
    }
  }
  EXPECT_NE(test::pixel(on_screen, kWidth, 10, 3), test::pixel(on_screen, kWidth, 10, 28)) << "two materials";
  EXPECT_NE(test::pixel(on_screen, kWidth, 60, 2), test::pixel(on_screen, kWidth, 10, 3)) << "row 0 on top";
}

}  // namespace
}  // namespace quarrend::app
