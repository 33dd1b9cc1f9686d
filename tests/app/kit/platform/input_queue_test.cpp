// The input queue between the window's events and ImGui's one state per frame: everything that
// came during one slow frame reaches the widgets, one change per button or key per frame.
#include "app/kit/platform/input_queue.hpp"

#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/kit/keymap/input_frame.hpp"
#include "support/gui_harness.hpp"

namespace quarrend::app::platform {
namespace {

const ImVec2 kButtonAt{100, 100};
const ImVec2 kButtonSize{120, 40};
const ImVec2 kInside{160, 120};
const ImVec2 kElsewhere{700, 500};

// Frames as the window's loop runs them: the backend's step (the pointer where it is now, the
// buttons as they are held now), the queue's share, then the widgets.
class QueueFrames : public ::testing::Test {
 protected:
  // One frame `dt` seconds after the last; returns how often the button was clicked in it.
  int frame(float dt = 1.0f / 60.0f) {
    ImGuiIO& io = gui.io();
    io.MousePos = live_pointer;
    for (bool& down : io.MouseDown) down = false;
    queue.deliver(io);
    gui.new_frame(dt);
    last_input = input.begin_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("queue", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::SetCursorScreenPos(kButtonAt);
    const int clicked = ImGui::Button("target", kButtonSize) ? 1 : 0;
    ImGui::End();
    gui.end_frame();
    input.end_frame();
    return clicked;
  }
  // Frames until the queue is empty; the clicks counted in them.
  int drain(int* frames = nullptr) {
    int clicks = 0, n = 0;
    while (queue.pending() && n < 1000) {
      clicks += frame();
      ++n;
    }
    if (frames) *frames = n;
    return clicks;
  }

  test::HeadlessGui gui;
  InputQueue queue;
  ImGuiInput input;
  InputFrame last_input;
  ImVec2 live_pointer = kElsewhere;
};

TEST_F(QueueFrames, TenClicksDuringOneSlowFrameAreTenClicksWhereverThePointerIsNow) {
  frame();
  for (int i = 0; i < 10; ++i) {
    queue.button(0, true, kInside.x, kInside.y, 0.0);
    queue.button(0, false, kInside.x, kInside.y, 0.0);
  }
  // The slow frame: every event came while it was drawn, and the pointer has left since.
  EXPECT_EQ(frame(0.5f), 0);
  int frames = 0;
  EXPECT_EQ(drain(&frames), 10);
  EXPECT_EQ(frames, 19) << "one change of the button per frame";
  EXPECT_FALSE(ImGui::IsMouseDown(0));
  EXPECT_EQ(frame(), 0);
}

TEST_F(QueueFrames, ADoubleClickCountsFromTheEventsTimesNotTheFramesBetweenThem) {
  struct Case {
    const char* name;
    double second_press;  // seconds after the first press
    float frame_time;     // how long each frame takes while the queue hands them over
    bool double_click;
  };
  const Case cases[] = {
      {"quick clicks over slow frames", 0.12, 0.5f, true},
      {"slow clicks over quick frames", 0.6, 1.0f / 60.0f, false},
  };
  for (const Case& c : cases) {
    frame();
    const double t0 = 10.0;
    queue.button(0, true, kInside.x, kInside.y, t0);
    queue.button(0, false, kInside.x, kInside.y, t0 + 0.05);
    queue.button(0, true, kInside.x, kInside.y, t0 + c.second_press);
    queue.button(0, false, kInside.x, kInside.y, t0 + c.second_press + 0.05);
    bool seen = false;
    while (queue.pending()) {
      frame(c.frame_time);
      seen = seen || ImGui::IsMouseDoubleClicked(0);
    }
    EXPECT_EQ(seen, c.double_click) << c.name;
    frame(1.0f);  // the next case's first click is a first one
  }
}

TEST_F(QueueFrames, AHeldButtonStaysDownAcrossFramesUntilItsReleaseComes) {
  frame();
  queue.button(0, true, kInside.x, kInside.y, 0.0);
  EXPECT_EQ(frame(), 0);
  EXPECT_TRUE(ImGui::IsMouseClicked(0));
  live_pointer = kInside;
  // The backend reads the button's live state, up here: the queue's state stands.
  EXPECT_EQ(frame(), 0);
  EXPECT_TRUE(ImGui::IsMouseDown(0));
  queue.button(0, false, kInside.x, kInside.y, 0.0);
  EXPECT_EQ(frame(), 1);
  EXPECT_FALSE(queue.pending());
}

TEST_F(QueueFrames, KeyTapsShorterThanAFrameArePressedWithTheirCharacterThenReleased) {
  // Two taps of A, then Ctrl+Z, all during one frame.
  queue.key(GLFW_KEY_A, true);
  queue.character('a');
  queue.key(GLFW_KEY_A, false);
  queue.key(GLFW_KEY_A, true);
  queue.character('a');
  queue.key(GLFW_KEY_A, false);
  queue.key(GLFW_KEY_LEFT_CONTROL, true);
  queue.key(GLFW_KEY_Z, true);
  queue.key(GLFW_KEY_Z, false);
  queue.key(GLFW_KEY_LEFT_CONTROL, false);

  struct Seen {
    bool a_pressed, a_released, z_pressed, ctrl;
    std::string text;
  };
  std::vector<Seen> seen;
  while (queue.pending()) {
    frame();
    std::string text;
    for (const InputEvent& e : last_input.events) {
      if (e.type == InputEvent::Type::Text) text += e.text;
    }
    seen.push_back({last_input.key_pressed(Key::A), ImGui::IsKeyReleased(GLFW_KEY_A), last_input.key_pressed(Key::Z),
                    last_input.mods == kCtrl, text});
  }
  ASSERT_EQ(seen.size(), 5u);
  // Each press comes with the character it typed; the release of A and the next press wait a frame
  // each; Ctrl is held in the frame where Z is pressed.
  EXPECT_TRUE(seen[0].a_pressed && seen[0].text == "a");
  EXPECT_TRUE(seen[1].a_released && !seen[1].a_pressed);
  EXPECT_TRUE(seen[2].a_pressed && seen[2].text == "a");
  EXPECT_TRUE(seen[3].a_released && seen[3].z_pressed && seen[3].ctrl);
  EXPECT_FALSE(seen[4].z_pressed || seen[4].ctrl || ImGui::IsKeyDown(GLFW_KEY_Z));
}

TEST_F(QueueFrames, AChordWhoseModifierIsLetGoInTheLettersFrameIsStillTheChord) {
  // The orders in which Ctrl+Z has been seen to reach the window; `first_alone` hands Ctrl down in
  // a frame of its own first, as when the letter comes from the window system a frame later.
  struct Case {
    const char* name;
    bool first_alone;
    std::vector<std::pair<int, bool>> keys;
  };
  const Case cases[] = {
      {"in one burst", false, {{GLFW_KEY_LEFT_CONTROL, true}, {GLFW_KEY_Z, true}, {GLFW_KEY_Z, false},
                               {GLFW_KEY_LEFT_CONTROL, false}}},
      {"Ctrl a frame ahead, let go before Z", true, {{GLFW_KEY_Z, true}, {GLFW_KEY_LEFT_CONTROL, false},
                                                      {GLFW_KEY_Z, false}}},
      {"Ctrl let go before Z comes up", false, {{GLFW_KEY_LEFT_CONTROL, true}, {GLFW_KEY_Z, true},
                                                {GLFW_KEY_LEFT_CONTROL, false}, {GLFW_KEY_Z, false}}},
      {"right Ctrl", true, {{GLFW_KEY_Z, true}, {GLFW_KEY_RIGHT_CONTROL, false}, {GLFW_KEY_Z, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.first_alone) {
      queue.key(c.keys[1].first, true);
      frame();
      EXPECT_TRUE(last_input.mods == kCtrl);
    }
    for (const auto& [key, down] : c.keys) queue.key(key, down);
    int chords = 0, plain = 0;
    while (queue.pending()) {
      frame();
      if (last_input.key_pressed(Key::Z)) ++(last_input.mods == kCtrl ? chords : plain);
    }
    EXPECT_EQ(chords, 1) << "Z pressed with Ctrl held";
    EXPECT_EQ(plain, 0);
    frame();
    EXPECT_FALSE(ImGui::IsKeyDown(GLFW_KEY_Z) || last_input.mods.ctrl) << "both keys up in the end";
  }
  // A modifier let go before the letter goes down is not held for it.
  queue.key(GLFW_KEY_LEFT_SHIFT, true);
  frame();
  queue.key(GLFW_KEY_LEFT_SHIFT, false);
  queue.key(GLFW_KEY_Z, true);
  queue.key(GLFW_KEY_Z, false);
  frame();
  EXPECT_TRUE(last_input.key_pressed(Key::Z));
  EXPECT_TRUE(last_input.mods == kNoMods);
}

TEST_F(QueueFrames, RepeatedStatesAndUnknownCodesChangeNothing) {
  queue.button(0, false, kInside.x, kInside.y, 0.0);  // up already
  queue.button(7, true, kInside.x, kInside.y, 0.0);   // beyond ImGui's buttons
  queue.key(-1, true);
  queue.key(100000, true);
  EXPECT_EQ(frame(), 0);
  EXPECT_FALSE(queue.pending());
  EXPECT_FALSE(ImGui::IsAnyMouseDown());
  EXPECT_EQ(gui.io().MousePos.x, kElsewhere.x) << "no button changed: the pointer stays where it is";
}

}  // namespace
}  // namespace quarrend::app::platform
