// Clicking in the headless GUI, the press and the release each in a frame of their own, as a
// pointer does: a window's title-bar close control, or a named control as the last frame drew it.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "app/kit/widgets/widgets.hpp"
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

// False when the last frame drew no control of that name.
inline bool click_named(AppFixture& f, std::string_view label) {
  const std::optional<app::widgets::NamedControl> c = app::widgets::find_named(label);
  if (!c) return false;
  f.gui.io().MousePos = ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f);
  f.frame();  // hover
  f.gui.io().MouseDown[0] = true;
  f.frame();
  f.gui.io().MouseDown[0] = false;
  f.frame();
  return true;
}

}  // namespace quarrend::test
