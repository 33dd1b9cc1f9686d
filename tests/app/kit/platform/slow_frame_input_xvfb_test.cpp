// Input over slow frames in the real window under a private X server: every frame takes 150 ms
// longer than it needs, as on a loaded machine, and the X events still mean what the user did. A
// double-click counts from the events' own times, not from how many frames the queue spread them
// over; a Ctrl chord whose keys arrive in one frame reaches the key map with Ctrl held.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/kit/keymap/action.hpp"
#include "app/kit/keymap/keymap.hpp"
#include "app/kit/platform/frame_loop.hpp"
#include "support/window_events.hpp"

namespace quarrend::app::platform {
namespace {

constexpr auto kSlowFrame = std::chrono::milliseconds(150);
const ImVec2 kRowAt{100, 100};
const ImVec2 kRowSize{300, 40};

// A selectable row counting its double-clicks, and the key map's Undo and Redo.
class ChordApp final : public FrameApp {
 public:
  void update(FrameContext& frame) override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 300));
    ImGui::Begin("slow", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::SetCursorScreenPos(kRowAt);
    ImGui::Selectable("row", false, ImGuiSelectableFlags_AllowDoubleClick, kRowSize);
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) ++double_clicks;
    ImGui::End();
    if (keymap.pressed(frame.input, Action(Command::of(Command::Kind::Undo)))) ++undos;
    if (keymap.pressed(frame.input, Action(Command::of(Command::Kind::Redo)))) ++redos;
  }
  Keymap keymap;
  int double_clicks = 0;
  int undos = 0;
  int redos = 0;
};

struct Counts {
  int double_clicks = -1, undos = -1, redos = -1;
};

// Runs the window with every frame slowed; `act(window, frame_number)` sends events from the
// observer. The counts are read at frame 40.
Counts run_slow(const std::function<void(GLFWwindow*, int)>& act) {
  ChordApp* app = nullptr;
  auto create = [&](FrameContext&) {
    auto made = std::make_unique<ChordApp>();
    app = made.get();
    return made;
  };
  Counts seen;
  auto observer = [&](FrameContext& frame, int number) {
    frame.repaint.request_now();
    GLFWwindow* w = frame.window.handle();
    if (number == 1) glfwFocusWindow(w);
    if (number == 3) test::move_pointer(w, kRowAt.x + kRowSize.x / 2, kRowAt.y + kRowSize.y / 2);
    act(w, number);
    if (number == 40) {
      seen = {app->double_clicks, app->undos, app->redos};
      glfwSetWindowShouldClose(w, GLFW_TRUE);
    }
    std::this_thread::sleep_for(kSlowFrame);
  };
  EXPECT_TRUE(run_frame_loop(WindowSettings{}, create, observer).has_value());
  return seen;
}

void click(GLFWwindow* w) {
  const float x = kRowAt.x + kRowSize.x / 2, y = kRowAt.y + kRowSize.y / 2;
  test::send_button(w, true, x, y);
  test::send_button(w, false, x, y);
}

TEST(SlowFrameInputXvfb, TwoQuickClicksOverSlowFramesAreADoubleClick) {
  struct Case {
    const char* name;
    int first, second;  // the frames in which each click is sent
  };
  const Case cases[] = {
      {"both clicks during one frame", 8, 8},
      {"the second click a frame later", 8, 9},
  };
  for (const Case& c : cases) {
    const Counts seen = run_slow([&](GLFWwindow* w, int n) {
      if (n == c.first) click(w);
      if (n == c.second) click(w);
    });
    EXPECT_EQ(seen.double_clicks, 1) << c.name;
  }
}

TEST(SlowFrameInputXvfb, ClicksFarApartInTimeAreNoDoubleClickHoweverFewFramesLieBetween) {
  // Two clicks half a second apart (the loop's frames are slowed, so that is a few frames).
  const Counts seen = run_slow([&](GLFWwindow* w, int n) {
    if (n == 8 || n == 12) click(w);
  });
  EXPECT_EQ(seen.double_clicks, 0);
}

TEST(SlowFrameInputXvfb, ACtrlChordWhoseKeysArriveInOneFrameReachesTheKeyMapWithCtrl) {
  struct Case {
    const char* name;
    unsigned long letter;
    bool letter_first;  // the letter's press reached the window just before Ctrl's
    bool release_in_same_frame;
  };
  const Case cases[] = {
      {"Ctrl then Z, released a frame later", XK_z, false, false},
      {"Z then Ctrl at the same instant", XK_z, true, false},
      {"a whole Ctrl+Y tap in one frame", XK_y, false, true},
      {"a whole tap of Y and Ctrl at the same instant", XK_y, true, true},
  };
  for (const Case& c : cases) {
    const Counts seen = run_slow([&](GLFWwindow* w, int n) {
      if (n == 8) {
        if (c.letter_first) test::send_key(w, c.letter, true);
        test::send_key(w, XK_Control_L, true);
        if (!c.letter_first) test::send_key(w, c.letter, true);
      }
      if (n == (c.release_in_same_frame ? 8 : 9)) {
        test::send_key(w, c.letter, false);
        test::send_key(w, XK_Control_L, false);
      }
    });
    EXPECT_EQ(c.letter == XK_z ? seen.undos : seen.redos, 1) << c.name;
    EXPECT_EQ(c.letter == XK_z ? seen.redos : seen.undos, 0) << c.name;
  }
}

}  // namespace
}  // namespace quarrend::app::platform
