// The eyedropper's pick list as the dialog host draws it: a borderless area at the stored screen
// point, one swatch and button per layer of the cell; the application makes a pick the active layer.
#include "app/map_tools/eyedropper/eyedropper_popup.hpp"

#include <imgui_internal.h>

#include <cfloat>
#include <string>

#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app {

std::optional<EyedropperEntry> draw_eyedropper_popup(std::optional<EyedropperPick>& eyedropper_pick,
                                                     const core::TerrainProject* project) {
  if (!eyedropper_pick || !project) return std::nullopt;
  const std::vector<EyedropperEntry> entries = eyedropper_entries(*project, eyedropper_pick->x, eyedropper_pick->z);
  if (entries.empty()) {
    eyedropper_pick.reset();
    return std::nullopt;
  }
  ImGui::SetNextWindowPos(ImVec2(eyedropper_pick->screen_x, eyedropper_pick->screen_y));
  ImGui::SetNextWindowSizeConstraints(ImVec2(140.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoMove;
  std::optional<size_t> picked;
  if (ImGui::Begin("eyedropper_popup", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    for (size_t i = 0; i < entries.size(); ++i) {
      const EyedropperEntry& e = entries[i];
      ImGui::PushID(static_cast<int>(i));
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const float y = p.y + (ImGui::GetFrameHeight() - 10.0f) * 0.5f;
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, y), ImVec2(p.x + 10.0f, y + 10.0f),
                                                IM_COL32(e.color[0], e.color[1], e.color[2], 255), 2.0f);
      ImGui::Dummy(ImVec2(10.0f, ImGui::GetFrameHeight()));
      ImGui::SameLine(0.0f, 4.0f);
      if (widgets::named_item(ImGui::Button(e.name.c_str()), e.name)) picked = i;
      ImGui::PopID();
    }
  }
  ImGui::End();
  if (!picked) return std::nullopt;
  return entries[*picked];
}

}  // namespace quarrend::app
