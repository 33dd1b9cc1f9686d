#include "app/panels/nodes_panel/body/body_widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/drawing/node_icons.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/layers/annotations.hpp"

namespace quarrend::app::nodes_panel {

ImVec2 BodyArea::to_screen(ImVec2 d) const { return layer ? layer->to_screen(d) : d; }

float slider_value_width() {
  ImFont* font = ImGui::GetFont();
  const ImFontGlyph* g = font->FindGlyph('0');
  const float scale = ImGui::GetFontSize() / font->FontSize;
  return g ? g->AdvanceX * scale : ImGui::GetFontSize() * 0.5f;
}

SliderRowWidths slider_row_widths(float available, float digit, float padding, float min_interact, float spacing,
                                  float s) {
  SliderRowWidths w;
  const float boxed = 2.0f * padding + 6.0f * digit;
  w.value_box = std::isnan(min_interact) ? boxed : std::max(boxed, min_interact);
  const float label_share = available - w.value_box - 28.0f * s - 2.0f * spacing;
  w.label = std::isnan(8.0f * s) ? label_share : std::max(label_share, 8.0f * s);
  const float after_label = available - w.label - spacing;
  w.slider = std::max(after_label - w.value_box - spacing, 28.0f * s);
  return w;
}

namespace {

// A one-line label `width` wide at the cursor, cut with an ellipsis when longer; the whole text
// shows as a tooltip then.
void elided_label(const BodyArea& area, std::string_view text, float width) {
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const float h = ImGui::GetFrameHeight();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImRect bb(min, ImVec2(min.x + width, min.y + h));
  ImGui::ItemSize(bb);
  if (!ImGui::ItemAdd(bb, 0)) return;
  const float y = min.y + (h - size.y) * 0.5f;
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), ImVec2(min.x, y), ImVec2(bb.Max.x, y + size.y), bb.Max.x,
                            bb.Max.x, text.data(), text.data() + text.size(), &size);
  if (size.x > width && ImGui::IsItemHovered()) canvas_tooltip(area.layer, text);
}

}  // namespace

bool labeled_slider(const BodyArea& area, std::string_view label, const std::function<bool()>& slider) {
  const ImGuiStyle& st = ImGui::GetStyle();
  const float avail = ImGui::GetContentRegionAvail().x;
  const SliderRowWidths w =
      slider_row_widths(avail, slider_value_width(), st.FramePadding.x, 40.0f * area.s, st.ItemSpacing.x, area.s);
  ImGui::BeginGroup();
  elided_label(area, label, w.label);
  ImGui::SameLine();
  // ImGui's slider shows its value inside itself: it takes the slider's share and the value
  // box's together.
  ImGui::SetNextItemWidth(w.slider + st.ItemSpacing.x + w.value_box);
  const bool changed = slider();
  widgets::named_item(changed, label);
  ImGui::EndGroup();
  return changed;
}

uint32_t random_seed(std::optional<unsigned __int128> unix_nanos) { return clock_seed(unix_nanos); }

bool seed_row(const BodyArea& area, std::string_view label, std::string_view tooltip, uint32_t& seed,
              std::optional<unsigned __int128> unix_nanos) {
  bool changed = false;
  ImGui::PushID("seed_row");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  const widgets::Response die = widgets::named(
      widgets::inline_icon_button(node_icon(area.textures, "random.svg"), "##random"), tooltip);
  if (die.hovered) canvas_tooltip(area.layer, tooltip);
  if (die.clicked) {
    seed = random_seed(unix_nanos);
    changed = true;
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 16.0f * area.s));
  const bool dragged = ImGui::DragScalar("##seed", ImGuiDataType_U32, &seed, 1.0f, nullptr, nullptr, "%u");
  changed |= widgets::named_item(dragged, label);
  ImGui::PopID();
  return changed;
}

void body_popup(const BodyArea& area, const char* popup_id, ImVec2 box_min, ImVec2 box_max,
                const std::function<void()>& contents) {
  if (!ImGui::IsPopupOpen(popup_id)) return;
  const ImVec2 at = area.to_screen(ImVec2(box_min.x, box_max.y));
  const ImVec2 right = area.to_screen(box_max);
  const float k = area.layer ? (right.x - at.x) / std::max(box_max.x - box_min.x, 1.0f) : 1.0f;
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(right.x - at.x, 1.0f), 0.0f),
                                      ImVec2(FLT_MAX, std::max(area.popup_height * k, 1.0f)));
  // The popup is a window on the screen: its items read the screen pointer, not the layer's.
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 layer_mouse = io.MousePos;
  if (area.layer && ImGui::IsMousePosValid(&layer_mouse)) io.MousePos = area.layer->to_screen(layer_mouse);
  if (ImGui::BeginPopup(popup_id)) {
    contents();
    ImGui::EndPopup();
  }
  io.MousePos = layer_mouse;
}

bool body_combo(const BodyArea& area, std::string_view salt, uint32_t node, std::string_view preview,
                const std::function<bool()>& contents) {
  ImGui::PushID(salt.data(), salt.data() + salt.size());
  ImGui::PushID(static_cast<int>(node));
  const ImGuiStyle& st = ImGui::GetStyle();
  const float h = std::max(ImGui::GetFrameHeight(), area.interact_height);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size(std::max(area.combo_width, h), h);
  const bool pressed = ImGui::InvisibleButton("##box", size);
  const bool hovered = ImGui::IsItemHovered();
  const std::string name = std::string(salt) + "#" + std::to_string(node);
  widgets::named(widgets::last_item(), name);
  const ImVec2 max(min.x + size.x, min.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                    st.FrameRounding);
  const float arrow = h;
  dl->AddRectFilled(ImVec2(max.x - arrow, min.y), max, ImGui::GetColorU32(ImGuiCol_Button), st.FrameRounding,
                    ImDrawFlags_RoundCornersRight);
  ImGui::RenderArrow(dl, ImVec2(max.x - arrow + st.FramePadding.y, min.y + st.FramePadding.y),
                     ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Down, 1.0f);
  const ImVec2 text_min(min.x + st.FramePadding.x, min.y + st.FramePadding.y);
  ImGui::RenderTextClipped(text_min, ImVec2(max.x - arrow, max.y), preview.data(), preview.data() + preview.size(),
                           nullptr, ImVec2(0.0f, 0.0f));
  if (pressed) ImGui::OpenPopup("##list");
  bool clicked = false;
  body_popup(area, "##list", min, max, [&] {
    if (contents()) {
      clicked = true;
      ImGui::CloseCurrentPopup();
    }
  });
  ImGui::PopID();
  ImGui::PopID();
  return clicked;
}

std::string u8_entry_name(uint8_t value, const U8Entries& entries) {
  for (const auto& [id, name] : entries) {
    if (id == value) return name;
  }
  return "-";
}

bool combo_u8(const BodyArea& area, std::pair<std::string_view, uint32_t> salt, uint8_t& value,
              const U8Entries& entries) {
  return body_combo(area, salt.first, salt.second, u8_entry_name(value, entries), [&] {
    bool clicked = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_value(value, entries[i].first, entries[i].second).clicked) {
        value = entries[i].first;
        clicked = true;
      }
      ImGui::PopID();
    }
    return clicked;
  });
}

std::string_view annotation_entry_name(uint8_t value) {
  if (value > core::ANNOTATION_PALETTE.size()) return "-";
  return core::ANNOTATION_PALETTE[std::max<size_t>(value, 1) - 1].name;
}

bool combo_annotation(const BodyArea& area, std::pair<std::string_view, uint32_t> salt, uint8_t& value) {
  return body_combo(area, salt.first, salt.second, annotation_entry_name(value), [&] {
    bool clicked = false;
    for (size_t i = 0; i < core::ANNOTATION_PALETTE.size(); ++i) {
      const core::AnnotationEntry& e = core::ANNOTATION_PALETTE[i];
      const auto id = static_cast<uint8_t>(i + 1);
      ImGui::PushID(static_cast<int>(i));
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(12.0f, 12.0f));
      ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 12.0f, at.y + 12.0f),
                                                IM_COL32(e.color[0], e.color[1], e.color[2], 255), 2.0f);
      ImGui::SameLine();
      if (widgets::toggle_value(value, id, e.name).clicked) {
        value = id;
        clicked = true;
      }
      ImGui::PopID();
    }
    return clicked;
  });
}

}  // namespace quarrend::app::nodes_panel
