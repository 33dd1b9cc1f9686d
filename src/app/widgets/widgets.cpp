// The themed controls.
#include "app/widgets/widgets.hpp"

#include <string>

namespace quarrend::widgets {

bool toggle_label(bool selected, std::string_view text, float width) {
  const std::string label(text);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  const bool clicked = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_None, ImVec2(width, 0.0f));
  ImGui::PopStyleVar();
  return clicked;
}

}  // namespace quarrend::widgets
