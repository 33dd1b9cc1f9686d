#include "app/kit/widgets/modal_confirm.hpp"

#include <imgui.h>

#include <string>

#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::widgets {
namespace {

// Enter (either key) pressed this frame without Ctrl; the press is taken away from every widget
// and window that asks after this.
bool take_enter() {
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl) return false;
  bool pressed = false;
  for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
    const int index = ImGui::GetKeyIndex(key);
    if (index < 0 || index >= static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) continue;
    if (!ImGui::IsKeyPressed(index, false)) continue;
    pressed = true;
    // Up now and up before: neither pressed nor held for anyone else this frame.
    io.KeysDown[index] = false;
    io.KeysDownDuration[index] = -1.0f;
    io.KeysDownDurationPrev[index] = -1.0f;
  }
  return pressed;
}

}  // namespace

std::optional<bool> modal_confirm(std::string_view title, const std::function<void()>& body,
                                  std::string_view confirm_text, std::string_view cancel_text) {
  bool open = true;
  bool confirmed = false;
  bool cancelled = false;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 centre(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f);
  ImGui::SetNextWindowPos(ImVec2(centre.x - kConfirmOffsetX, centre.y - kConfirmOffsetY), ImGuiCond_FirstUseEver);
  const std::string name(title);
  if (ImGui::Begin(name.c_str(), &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kConfirmWrapWidth * px_per_point());
    if (body) body();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 12));
    if (take_enter()) confirmed = true;
    if (named_item(ImGui::Button(std::string(confirm_text).c_str()), confirm_text)) confirmed = true;
    ImGui::SameLine();
    if (named_item(ImGui::Button(std::string(cancel_text).c_str()), cancel_text)) cancelled = true;
  }
  ImGui::End();
  if (confirmed) return true;
  if (cancelled || !open) return false;
  // Still waiting for its answer: the keys pressed meanwhile are not for the editor behind it.
  hold_keyboard();
  return std::nullopt;
}

}  // namespace quarrend::app::widgets
