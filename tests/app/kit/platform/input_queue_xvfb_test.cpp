// Clicks and key taps shorter than a frame in the real window under a private X server: the X
// events of three clicks and of a key tap all arrive during one slow frame, and the widgets still
// see three clicks and one tap.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <thread>

#include "app/kit/platform/frame_loop.hpp"
#include "support/window_events.hpp"

namespace quarrend::app::platform {
namespace {

const ImVec2 kButtonAt{100, 100};
const ImVec2 kButtonSize{200, 60};

// A button and a count of its clicks and of presses of A.
class CountingApp final : public FrameApp {
 public:
  void update(FrameContext&) override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 300));
    ImGui::Begin("counting", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::SetCursorScreenPos(kButtonAt);
    if (ImGui::Button("target", kButtonSize)) ++clicks;
    ImGui::End();
    if (ImGui::IsKeyPressed(GLFW_KEY_A, false)) ++a_presses;
  }
  int clicks = 0;
  int a_presses = 0;
};

TEST(InputQueueXvfb, ClicksAndATapDuringOneSlowFrameAllReachTheWidgets) {
  CountingApp* app = nullptr;
  auto create = [&](FrameContext&) {
    auto made = std::make_unique<CountingApp>();
    app = made.get();
    return made;
  };
  const float x = kButtonAt.x + kButtonSize.x / 2, y = kButtonAt.y + kButtonSize.y / 2;
  int clicks_before = -1, taps_before = -1, clicks = -1, taps = -1;
  auto observer = [&](FrameContext& frame, int number) {
    frame.repaint.request_now();
    GLFWwindow* w = frame.window.handle();
    switch (number) {
      case 1:
        glfwFocusWindow(w);
        break;
      case 3:
        test::move_pointer(w, x, y);
        break;
      case 6:
        clicks_before = app->clicks;
        taps_before = app->a_presses;
        for (int i = 0; i < 3; ++i) {
          test::send_button(w, true, x, y);
          test::send_button(w, false, x, y);
        }
        test::send_key(w, 0x61 /* a */, true);
        test::send_key(w, 0x61, false);
        // A slow frame: everything above is read at the start of the next one.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        break;
      case 30:
        clicks = app->clicks;
        taps = app->a_presses;
        glfwSetWindowShouldClose(w, GLFW_TRUE);
        break;
      default:
        break;
    }
  };
  WindowSettings settings;
  ASSERT_TRUE(run_frame_loop(settings, create, observer).has_value());
  EXPECT_EQ(clicks_before, 0);
  EXPECT_EQ(taps_before, 0);
  EXPECT_EQ(clicks, 3) << "each press and release within the slow frame is a click";
  EXPECT_EQ(taps, 1) << "a key tap within the slow frame is a press";
}

}  // namespace
}  // namespace quarrend::app::platform
