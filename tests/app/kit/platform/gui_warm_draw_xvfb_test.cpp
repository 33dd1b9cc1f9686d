// The GUI's warm-up draw in the real window's loop: it leaves the drawing buffer as it was, and the
// loop's own frame after it is drawn and shown as before.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "app/kit/platform/frame_loop.hpp"
#include "render/gpu/context.hpp"

namespace quarrend::app::platform {
namespace {

class WarmDrawApp : public FrameApp {
 public:
  void update(FrameContext& frame) override {
    ImGui::Begin("warm");
    ImGui::TextUnformatted("warm");
    ImGui::End();
    if (drawn_) {
      frame.window.request_close();
      return;
    }
    drawn_ = true;
    const int height = frame.window.framebuffer_height();
    render::gpu::clear_default_framebuffer(frame.window.framebuffer_width(), height, 0.2f, 0.4f, 0.6f, 1.0f);
    // The draw covers the buffer's origin, its bottom left corner.
    before = render::gpu::read_back_buffer(0, height - 4, 4, 4, height);
    warm_gui_draw();
    after = render::gpu::read_back_buffer(0, height - 4, 4, 4, height);
  }
  std::vector<uint8_t> before, after;

 private:
  bool drawn_ = false;
};

TEST(GuiWarmDrawXvfb, LeavesTheDrawingBufferAsItWasAndTheFramesDrawAsBefore) {
  WarmDrawApp* app = nullptr;
  int shown = 0;
  std::vector<uint8_t> before, after;
  const Status status = run_frame_loop(
      WindowSettings{},
      [&](FrameContext&) {
        auto made = std::make_unique<WarmDrawApp>();
        app = made.get();
        return made;
      },
      [&](FrameContext&, int frame_number) {
        shown = frame_number;
        before = app->before;
        after = app->after;
      });
  ASSERT_TRUE(status) << status.error().to_string();
  EXPECT_EQ(shown, 2) << "both frames are shown";
  ASSERT_EQ(before.size(), 4u * 4 * 4);
  EXPECT_EQ(after, before) << "a draw of no opacity changes no pixel, the origin's included";
  EXPECT_EQ(before[0], 51);  // the clear's colour, read back
}

}  // namespace
}  // namespace quarrend::app::platform
