// The pointer facts of a terrain view's widget, read from the toolkit.
#include <imgui.h>
#include <imgui_internal.h>

#include "app/kit/view_kit/view_input.hpp"

#include <algorithm>
#include <cfloat>

#include "app/kit/view_kit/painter.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"

namespace quarrend::app {

ViewResponse last_item_response() {
  const ImGuiIO& io = ImGui::GetIO();
  ViewResponse r;
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  r.hovered = ImGui::IsItemHovered();
  // Over the view itself: inside its rectangle, not over a frame or window drawn on top of it (the
  // floating palette, the tool options, a dialog), and not while another control holds a press (a
  // slider or a splitter dragged across the view). The tools start a press here: a click on a
  // covering frame, even on a disabled button of it, is not the map's.
  const ImGuiID holder = ImGui::GetActiveID();
  r.contains_pointer = ImGui::IsMouseHoveringRect(r.min, r.max) &&
                       ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                       (holder == 0 || holder == ImGui::GetItemID());
  r.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  r.secondary_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  const bool active = ImGui::IsItemActive();
  r.held = active;
  r.dragged_primary = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  r.dragged_secondary = active && ImGui::IsMouseDragging(ImGuiMouseButton_Right);
  r.dragged = r.dragged_primary || r.dragged_secondary || (active && ImGui::IsMouseDragging(ImGuiMouseButton_Middle));
  // The drag starts in the frame the pointer first leaves the press's threshold: the pointer of
  // the frame before still lay within it.
  const auto started = [&](ImGuiMouseButton b) {
    if (!active || !ImGui::IsMouseDragging(b)) return false;
    const float dx = io.MousePos.x - io.MouseDelta.x - io.MouseClickedPos[b].x;
    const float dy = io.MousePos.y - io.MouseDelta.y - io.MouseClickedPos[b].y;
    return dx * dx + dy * dy < io.MouseDragThreshold * io.MouseDragThreshold;
  };
  r.drag_started = started(ImGuiMouseButton_Left) || started(ImGuiMouseButton_Right);
  r.drag_stopped = ImGui::IsItemDeactivated();
  r.drag_delta = r.dragged ? io.MouseDelta : ImVec2(0, 0);
  r.primary_down = io.MouseDown[ImGuiMouseButton_Left];
  r.secondary_down = io.MouseDown[ImGuiMouseButton_Right];
  r.any_down = r.primary_down || r.secondary_down || io.MouseDown[ImGuiMouseButton_Middle];
  return r;
}

ViewResponse allocate_terrain_view(const char* id) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  avail = ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
  viewport_helpers::allocate_view(
      id, avail, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  return last_item_response();
}

std::optional<ImVec2> hover_pointer() {
  if (!ImGui::IsMousePosValid()) return std::nullopt;
  return ImGui::GetIO().MousePos;
}

std::optional<ImVec2> open_view_pass(ImDrawList* list, const ViewResponse& response, ImU32 background,
                                     std::optional<std::array<float, 2>>& pointer_pos) {
  list->PushClipRect(response.min, response.max, true);
  ImGuiPainter(list).rect_fill(response.min, response.max, background);
  const std::optional<ImVec2> pointer = hover_pointer();
  pointer_pos.reset();
  if (pointer) pointer_pos = std::array<float, 2>{pointer->x, pointer->y};
  return pointer;
}

void draw_view_hint(ImDrawList* list, ImVec2 min, ImVec2 max, const std::string& text) {
  constexpr float kSize = 14.0f;
  constexpr ImU32 kHintColour = IM_COL32(200, 200, 200, 255);
  ImFont* font = ImGui::GetFont();
  const ImVec2 size = font->CalcTextSizeA(kSize, FLT_MAX, 0.0f, text.c_str());
  list->AddText(font, kSize, ImVec2((min.x + max.x - size.x) / 2, (min.y + max.y - size.y) / 2), kHintColour, text.c_str());
}

}  // namespace quarrend::app
