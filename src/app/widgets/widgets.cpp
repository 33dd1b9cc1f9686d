// The themed controls.
#include "app/widgets/widgets.hpp"

#include <imgui_internal.h>

#include <string>

#include "app/theme/fonts.hpp"
#include "app/theme/theme.hpp"

namespace quarrend::widgets {
namespace {

struct NamedFrame {
  ImGuiContext* context = nullptr;
  int frame = -1;
  std::vector<NamedControl> controls;
};

NamedFrame& named_frame() {
  static NamedFrame names;
  // A new frame (or another context) starts an empty list.
  if (names.context != ImGui::GetCurrentContext() || names.frame != ImGui::GetFrameCount()) {
    names.context = ImGui::GetCurrentContext();
    names.frame = ImGui::GetFrameCount();
    names.controls.clear();
  }
  return names;
}

}  // namespace

bool toggle_label(bool selected, std::string_view text, float width, float height) {
  const std::string label(text);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  const bool clicked = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_None, ImVec2(width, height));
  ImGui::PopStyleVar();
  return clicked;
}

Response section_header(std::string_view text) {
  ImGui::PushFont(theme::font_of(theme::TextStyleId::Section));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().text_strong.vec4());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  return last_item();
}

Response last_item() {
  Response r;
  r.id = ImGui::GetItemID();
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  r.hovered = ImGui::IsItemHovered();
  return r;
}

Response named(Response response, std::string_view label) {
  named_frame().controls.push_back(NamedControl{std::string(label), response.min, response.max, response.enabled});
  return response;
}

bool named_item(bool changed, std::string_view label) {
  Response r = last_item();
  r.changed = changed;
  named(r, label);
  return changed;
}

const std::vector<NamedControl>& named_controls() { return named_frame().controls; }

std::optional<NamedControl> find_named(std::string_view label) {
  const std::vector<NamedControl>& all = named_controls();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->label == label) return *it;
  }
  return std::nullopt;
}

}  // namespace quarrend::widgets
