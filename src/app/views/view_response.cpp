// The pointer facts of a terrain view's widget, read from the toolkit.
#include <imgui.h>

#include "app/views/view_input.hpp"

namespace quarrend::app {

ViewResponse last_item_response() {
  const ImGuiIO& io = ImGui::GetIO();
  ViewResponse r;
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  r.hovered = ImGui::IsItemHovered();
  r.contains_pointer = ImGui::IsMouseHoveringRect(r.min, r.max);
  r.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  r.secondary_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  const bool active = ImGui::IsItemActive();
  r.held = active;
  r.dragged_primary = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  r.dragged_secondary = active && ImGui::IsMouseDragging(ImGuiMouseButton_Right);
  r.dragged = r.dragged_primary || r.dragged_secondary || (active && ImGui::IsMouseDragging(ImGuiMouseButton_Middle));
  r.drag_delta = r.dragged ? io.MouseDelta : ImVec2(0, 0);
  r.primary_down = io.MouseDown[ImGuiMouseButton_Left];
  r.secondary_down = io.MouseDown[ImGuiMouseButton_Right];
  r.any_down = r.primary_down || r.secondary_down || io.MouseDown[ImGuiMouseButton_Middle];
  return r;
}

}  // namespace quarrend::app
