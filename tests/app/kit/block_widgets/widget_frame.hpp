// Frames for the block widget tests: one window at a fixed place drawing the test's body, and a
// user that moves, presses, types and hits keys between frames. Controls are found by the names
// the widgets record (several alike: the nth in drawing order).
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/gui_harness.hpp"

namespace quarrend::app::block_widgets::test_frame {

struct WidgetFrame {
  explicit WidgetFrame(ImVec2 display = ImVec2(1280, 800)) : gui(1.0f, "dark", display) {
    app::use_glfw_key_codes(gui.io());
  }

  // One frame with the input as it stands.
  void frame() {
    gui.new_frame();
    ImGui::SetNextWindowPos(window_pos);
    ImGui::SetNextWindowSize(window_size);
    ImGui::Begin("Widgets", nullptr, ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    gui.end_frame();
    ++frames;
  }

  // The nth control (0: the first) named `label` in the last frame.
  std::optional<widgets::NamedControl> find(std::string_view label, size_t nth = 0) const {
    for (const widgets::NamedControl& c : widgets::named_controls()) {
      if (c.label != label) continue;
      if (nth == 0) return c;
      --nth;
    }
    return std::nullopt;
  }
  size_t count(std::string_view label) const {
    size_t n = 0;
    for (const widgets::NamedControl& c : widgets::named_controls()) n += c.label == label ? 1 : 0;
    return n;
  }
  bool shown(std::string_view label) const { return find(label).has_value(); }

  static ImVec2 centre(const widgets::NamedControl& c) {
    return ImVec2((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f);
  }

  // A primary click at `at`: move there, press, release.
  void click_at(ImVec2 at) {
    gui.io().MousePos = at;
    frame();
    gui.io().MouseDown[0] = true;
    frame();
    gui.io().MouseDown[0] = false;
    frame();
  }
  // Clicks the nth control named `label` as the last frame drew it; false when there is none.
  bool click(std::string_view label, size_t nth = 0) {
    const std::optional<widgets::NamedControl> c = find(label, nth);
    if (!c) return false;
    click_at(centre(*c));
    return true;
  }
  // Opens the drop-down named `combo` and clicks the nth entry named `entry` in its list.
  bool choose(std::string_view combo, std::string_view entry, size_t nth = 0) {
    if (!click(combo)) return false;
    frame();  // a list shows from its second frame; the first only measures it
    return click(entry, nth);
  }
  // Presses the nth control named `label`, drags it `dx` pixels sideways over a few frames and
  // lets go; false when there is none.
  bool drag(std::string_view label, float dx, size_t nth = 0) {
    const std::optional<widgets::NamedControl> c = find(label, nth);
    if (!c) return false;
    const ImVec2 at = centre(*c);
    gui.io().MousePos = at;
    frame();
    gui.io().MouseDown[0] = true;
    frame();
    for (int i = 1; i <= 12; ++i) {
      gui.io().MousePos = ImVec2(at.x + dx * static_cast<float>(i) / 12.0f, at.y);
      frame();
    }
    gui.io().MouseDown[0] = false;
    frame();
    return true;
  }
  // A press of `button` at `at` held for one frame, then released.
  void press_at(ImVec2 at, int button = 0) {
    gui.io().MousePos = at;
    gui.io().MouseDown[button] = true;
    frame();
    gui.io().MouseDown[button] = false;
    frame();
  }
  // Characters typed into the focused field, in one frame.
  void type(std::string_view text) {
    for (char ch : text) gui.io().AddInputCharacter(static_cast<unsigned char>(ch));
    frame();
  }
  // One key pressed for a frame and released in the next.
  void key(ImGuiKey key) {
    const int index = ImGui::GetKeyIndex(key);
    gui.io().KeysDown[index] = true;
    frame();
    gui.io().KeysDown[index] = false;
    frame();
  }

  quarrend::test::HeadlessGui gui;
  ImVec2 window_pos{10, 10};
  ImVec2 window_size{1000, 700};
  std::function<void()> body = [] {};
  int frames = 0;
};

}  // namespace quarrend::app::block_widgets::test_frame
