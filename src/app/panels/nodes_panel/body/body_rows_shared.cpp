#include "app/panels/nodes_panel/body/body_rows_shared.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::nodes_panel {

bool named_checkbox(std::string_view label, bool& value) {
  const std::string text(label);
  return widgets::named_item(ImGui::Checkbox(text.c_str(), &value), label);
}

bool drag_row(RowContext& rc, std::string_view label, const std::function<bool()>& drag) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 16.0f * rc.area.s));
  return widgets::named_item(drag(), label);
}

bool enum_combo_index(RowContext& rc, std::string_view salt, size_t& index, std::span<const std::string_view> keys) {
  std::vector<std::string> texts;
  texts.reserve(keys.size());
  for (std::string_view k : keys) texts.push_back(rc.locale.get(k).str());
  const std::string preview = index < texts.size() ? texts[index] : std::string();
  return body_combo(rc.area, salt, rc.node, preview, [&] {
    bool clicked = false;
    for (size_t i = 0; i < texts.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_value(index, i, texts[i]).clicked) {
        index = i;
        clicked = true;
      }
      ImGui::PopID();
    }
    return clicked;
  });
}

const std::string& all_layers_label(const RowContext& rc, const core::LayerRef& ref) {
  static const std::string kNone;
  for (const auto& [r, label] : rc.v.all_layers) {
    if (r == ref) return label;
  }
  return kNone;
}

void layer_picker(RowContext& rc, std::string_view salt, uint8_t& id, const U8Entries& entries) {
  rc.req.changed |= combo_u8(rc.area, {salt, rc.node}, id, entries);
}

void annotation_picker(RowContext& rc, std::string_view salt, uint8_t& id) {
  rc.req.changed |= combo_annotation(rc.area, {salt, rc.node}, id);
}

bool color_button(RowContext& rc, const char* id, std::array<uint8_t, 3>& rgb, ImVec2 size) {
  ImGui::PushID(id);
  const ImVec4 col(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  if (ImGui::ColorButton("##swatch", col, ImGuiColorEditFlags_NoTooltip, size)) ImGui::OpenPopup("##picker");
  widgets::named(widgets::last_item(), id);
  const ImVec2 max(min.x + size.x, min.y + size.y);
  bool changed = false;
  body_popup(rc.area, "##picker", min, max, [&] {
    float f[3] = {col.x, col.y, col.z};
    if (ImGui::ColorPicker3("##pick", f, ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoSmallPreview)) {
      for (size_t i = 0; i < 3; ++i) {
        const auto b = static_cast<uint8_t>(std::clamp(std::round(f[i] * 255.0f), 0.0f, 255.0f));
        changed |= b != rgb[i];
        rgb[i] = b;
      }
    }
  });
  ImGui::PopID();
  return changed;
}

}  // namespace quarrend::app::nodes_panel
