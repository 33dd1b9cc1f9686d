#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace quarrend::app::nodes_panel {

void CanvasLayer::begin(ImDrawList* list, ImVec2 origin, float k, ImVec2 visible_min, ImVec2 visible_max) {
  assert(list_ == nullptr && "canvas layer opened twice");
  list_ = list;
  origin_ = origin;
  k_ = k;
  // Clips the draw list and the window's items (ImGui culls and hit-tests items against the
  // window's clip rectangle) to the visible rectangle. The push made a fresh command, or took
  // over the current one while it was empty.
  ImGui::PushClipRect(visible_min, visible_max, false);
  cmd_start_ = list->CmdBuffer.Size - 1;
  vtx_start_ = list->VtxBuffer.Size;
  ImGuiIO& io = ImGui::GetIO();
  saved_mouse_ = io.MousePos;
  if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = to_drawing(io.MousePos);
}

void CanvasLayer::end() {
  assert(list_ != nullptr && "canvas layer closed without being opened");
  ImGui::GetIO().MousePos = saved_mouse_;
  // Close the layer's last command so the pop below starts a new one with the screen's clip.
  list_->AddDrawCmd();
  for (int i = vtx_start_; i < list_->VtxBuffer.Size; ++i) {
    ImVec2& p = list_->VtxBuffer.Data[i].pos;
    p = to_screen(p);
  }
  for (int i = cmd_start_; i < list_->CmdBuffer.Size - 1; ++i) {
    ImVec4& c = list_->CmdBuffer.Data[i].ClipRect;
    const ImVec2 a = to_screen({c.x, c.y});
    const ImVec2 b = to_screen({c.z, c.w});
    c = ImVec4(a.x, a.y, b.x, b.y);
  }
  ImGui::PopClipRect();
  list_ = nullptr;
}

std::optional<ImVec2> CanvasLayer::pointer() const {
  const ImVec2 p = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&p)) return std::nullopt;
  return open() ? p : to_drawing(p);
}

ImVec2 CanvasLayer::press_pos(int button) const { return to_drawing(ImGui::GetIO().MouseClickedPos[button]); }

void canvas_tooltip(const CanvasLayer* layer, std::string_view text) {
  const int length = static_cast<int>(std::min<size_t>(text.size(), INT32_MAX));
  if (!layer || !layer->open()) {
    ImGui::SetTooltip("%.*s", length, text.data());
    return;
  }
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 drawing = io.MousePos;
  io.MousePos = layer->screen_pointer();
  ImGui::SetTooltip("%.*s", length, text.data());
  io.MousePos = drawing;
}

AreaResponse sense_area(const char* id, ImVec2 min, ImVec2 max) {
  // Phases kept in the window's storage under the item's id: 0 idle, 1 primary press,
  // 2 secondary press, 3 primary drag, 4 another button.
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton(id, ImVec2(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  AreaResponse r;
  r.hovered = ImGui::IsItemHovered();
  const ImGuiID item = ImGui::GetItemID();
  ImGuiStorage* store = ImGui::GetStateStorage();
  int phase = store->GetInt(item, 0);
  const bool active = ImGui::IsItemActive();
  if (active && phase == 0) {
    phase = ImGui::IsMouseDown(ImGuiMouseButton_Left) ? 1 : ImGui::IsMouseDown(ImGuiMouseButton_Right) ? 2 : 4;
  }
  if (active && phase == 1 && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    r.drag_started = true;
    phase = 3;
  }
  r.dragged = active && phase == 3;
  if (!active && phase != 0) {
    r.released = true;
    const bool over = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    r.clicked = phase == 1 && over;
    r.secondary_clicked = phase == 2 && over;
    phase = 0;
  }
  store->SetInt(item, phase);
  return r;
}

}  // namespace quarrend::app::nodes_panel
