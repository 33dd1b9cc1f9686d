// The themed controls.
#include "app/widgets/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/theme/fonts.hpp"
#include "app/theme/theme.hpp"

namespace quarrend::app::widgets {
namespace {

// The names of the context that named controls last. Hooks of that context empty the list when
// a frame starts and forget the context when it is destroyed (a new context may reuse its
// address).
struct NamedFrame {
  ImGuiContext* context = nullptr;
  std::vector<NamedControl> controls;
  std::vector<ImGuiContext*> hooked;  // contexts alive with the hooks installed
};

NamedFrame& names() {
  static NamedFrame frame;
  return frame;
}

void on_new_frame(ImGuiContext* context, ImGuiContextHook*) {
  if (names().context == context) names().controls.clear();
}

void on_shutdown(ImGuiContext* context, ImGuiContextHook*) {
  std::erase(names().hooked, context);
  if (names().context != context) return;
  names().context = nullptr;
  names().controls.clear();
}

NamedFrame& named_frame() {
  NamedFrame& frame = names();
  ImGuiContext* current = ImGui::GetCurrentContext();
  if (frame.context != current && current != nullptr) {
    frame.context = current;
    frame.controls.clear();
  }
  if (current != nullptr && std::find(frame.hooked.begin(), frame.hooked.end(), current) == frame.hooked.end()) {
    frame.hooked.push_back(current);
    ImGuiContextHook start;
    start.Type = ImGuiContextHookType_NewFramePre;
    start.Callback = on_new_frame;
    ImGui::AddContextHook(current, &start);
    ImGuiContextHook end;
    end.Type = ImGuiContextHookType_Shutdown;
    end.Callback = on_shutdown;
    ImGui::AddContextHook(current, &end);
  }
  return frame;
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

}  // namespace quarrend::app::widgets
