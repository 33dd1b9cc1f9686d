// Clicking a window's title-bar close control in the headless GUI: the press and the release each
// in a frame of their own, as a pointer does.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "support/app_fixture.hpp"

namespace quarrend::test {

// The window must be drawn in the coming frames.
inline void click_close_control(AppFixture& f, const char* window_name) {
  f.frame();  // a window that sizes itself to its content has its size from its second frame
  ImGuiWindow* w = ImGui::FindWindowByName(window_name);
  ASSERT_NE(w, nullptr) << window_name;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImRect bar = w->TitleBarRect();
  const float size = ImGui::GetFontSize();
  const ImVec2 corner(bar.Max.x - style.FramePadding.x - size - style.FramePadding.x, bar.Min.y);
  f.gui.io().MousePos = ImVec2(corner.x + style.FramePadding.x + size * 0.5f, corner.y + style.FramePadding.y + size * 0.5f);
  f.frame();  // hover
  f.gui.io().MouseDown[0] = true;
  f.frame();
  f.gui.io().MouseDown[0] = false;
  f.frame();
}

}  // namespace quarrend::test
