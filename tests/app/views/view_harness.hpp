// The application built headless with one test window standing in for a terrain view or a tab:
// each frame draws `draw` inside it (without the rest of the frame pass), and controls are found
// by the names the widgets record and clicked or dragged with the pointer, press and release in
// frames of their own.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::test {

struct ViewHarness {
  AppFixture f;
  std::function<void()> draw;
  ImVec2 view_min{100.0f, 60.0f}, view_max{900.0f, 660.0f};

  ViewHarness() { app::use_glfw_key_codes(f.gui.io()); }

  void frame() {
    f.gui.new_frame();
    f.app->ui_textures = &f.gui.textures();
    ImGui::SetNextWindowPos(view_min);
    ImGui::SetNextWindowSize(ImVec2(view_max.x - view_min.x, view_max.y - view_min.y));
    ImGui::Begin("harness", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (draw) draw();
    ImGui::End();
    f.gui.end_frame();
  }
  // The `nth` control (from 0, in drawing order) named `label` in the last frame.
  std::optional<app::widgets::NamedControl> find(std::string_view label, size_t nth = 0) const {
    for (const app::widgets::NamedControl& c : app::widgets::named_controls()) {
      if (c.label == label && nth-- == 0) return c;
    }
    return std::nullopt;
  }
  size_t count(std::string_view label) const {
    size_t n = 0;
    for (const app::widgets::NamedControl& c : app::widgets::named_controls()) n += c.label == label;
    return n;
  }
  void move_to(ImVec2 p) {
    f.gui.io().MousePos = p;
    frame();
  }
  // Presses and releases `button` at `p` (the pointer moved there first).
  void click_at(ImVec2 p, int button = 0) {
    move_to(p);
    f.gui.io().MouseDown[button] = true;
    frame();
    f.gui.io().MouseDown[button] = false;
    frame();
  }
  // Clicks the centre of the `nth` control named `label`; false when there is none.
  bool click(std::string_view label, int button = 0, size_t nth = 0) {
    frame();
    const auto c = find(label, nth);
    if (!c) return false;
    click_at(ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f), button);
    return true;
  }
  // Presses on the control at `from` (a fraction of its width) and releases at `to`.
  bool drag(std::string_view label, float from, float to, size_t nth = 0) {
    frame();
    const auto c = find(label, nth);
    if (!c) return false;
    const float y = (c->min.y + c->max.y) * 0.5f;
    const auto at = [&](float t) { return ImVec2(c->min.x + (c->max.x - c->min.x) * t, y); };
    move_to(at(from));
    f.gui.io().MouseDown[0] = true;
    frame();
    move_to(at((from + to) * 0.5f));
    move_to(at(to));
    f.gui.io().MouseDown[0] = false;
    frame();
    return true;
  }
};

}  // namespace quarrend::test
