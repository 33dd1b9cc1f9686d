// The block list and block-property editors.
//
//   pure parts             total_weight, share_text, added_block_id, followed_smooth_block,
//                          fixed_number
//   blocks_editor_impl     rows, removal after the rows, the add row
//   block_properties_editor  name, type, mode, value and delete per property; the add button
#include "app/kit/block_widgets/blocks_editor.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/kit/block_widgets/block_icons.hpp"
#include "app/kit/block_widgets/block_keys.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::app::block_widgets {
namespace {

float points(float v) { return v * widgets::px_per_point(); }

void weak_text(std::string_view text) {
  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  ImGui::PushStyleColor(ImGuiCol_Text, style.weak_text.vec4());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  widgets::named(widgets::last_item(), text);
}

void tooltip_on_hover(std::string_view text) {
  if (!text.empty() && ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
  }
}

// The width the kit's small square buttons take: the 12-point icon, the text after it and a
// 2-point margin each side, at least 20 points.
float square_button_width(std::string_view text) {
  float content = points(12.0f);
  if (!text.empty()) content += ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  return std::max(content + 2.0f * points(2.0f), points(20.0f));
}

// Moves the cursor so that `width` pixels end at the right edge of the available area (not left
// of where it stands).
void align_right(float width) {
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
}

// A small button showing the icon (12 points, tinted like text) before `label`: spaces as wide as
// the icon keep its place and the picture is painted over them.
bool small_icon_button(const widgets::Icon& icon, std::string_view label) {
  const float side = points(12.0f);
  const float space = std::max(ImGui::CalcTextSize(" ").x, 1.0f);
  const std::string text = std::string(static_cast<size_t>(std::ceil(side / space)) + 1, ' ') + std::string(label);
  const bool clicked = ImGui::SmallButton(text.c_str());
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  if (icon) {
    const ImVec2 at(min.x + ImGui::GetStyle().FramePadding.x, (min.y + max.y - side) * 0.5f);
    ImGui::GetWindowDrawList()->AddImage(*icon, at, ImVec2(at.x + side, at.y + side), ImVec2(0, 0), ImVec2(1, 1),
                                         theme::tk().text.u32());
  }
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  widgets::named(r, label);
  return clicked;
}

bool named_small_button(std::string_view label) {
  const std::string text(label);
  const bool clicked = ImGui::SmallButton(text.c_str());
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  widgets::named(r, label);
  return clicked;
}

}  // namespace

// ---- pure parts -----------------------------------------------------------------------------

float total_weight(std::span<const core::BlockMix> blocks) {
  float total = 0.0f;
  for (const core::BlockMix& b : blocks) total += std::max(b.weight, 0.0f);
  return total;
}

std::string share_text(float weight, float total) {
  const double share = static_cast<double>(std::max(weight, 0.0f)) / static_cast<double>(total) * 100.0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%03.0f%%", share);
  return buf;
}

std::string added_block_id(std::span<const core::BlockMix> blocks, std::string_view default_id,
                           std::span<const std::string> list) {
  if (blocks.empty()) return std::string(default_id);
  const std::string_view last = blocks.back().block;
  const size_t colon = last.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string(default_id);
  const std::string ns(last.substr(0, colon));
  const size_t default_colon = default_id.find(':');
  const std::string_view name =
      default_colon == std::string_view::npos ? default_id : default_id.substr(default_colon + 1);
  const std::string candidate = ns + ":" + std::string(name);
  if (list.empty() || std::find(list.begin(), list.end(), candidate) != list.end()) return candidate;
  const std::string prefix = ns + ":";
  const std::string* smallest = nullptr;
  for (const std::string& id : list) {
    if (id.starts_with(prefix) && (smallest == nullptr || id < *smallest)) smallest = &id;
  }
  return smallest != nullptr ? *smallest : candidate;
}

std::optional<std::string> followed_smooth_block(std::string_view before, std::string_view after,
                                                 std::string_view smooth, std::span<const std::string> ids) {
  if (!smooth.empty() && smooth != pick_cover_block(before, ids)) return std::nullopt;
  return pick_cover_block(after, ids);
}

int64_t fixed_number(std::string_view text) {
  std::string_view t = core::trim_unicode_space(text);
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) return 0;
  }
  if (t.empty()) return 0;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size()) return 0;
  return value;
}

// ---- the block list -------------------------------------------------------------------------

bool blocks_editor_impl(std::vector<core::BlockMix>& blocks, std::vector<std::string>* smooth_blocks,
                        const BlockListSetup& setup, std::optional<size_t>& props_request, bool* palette_request) {
  static const IdCatalogue kNoCatalogue{};
  const IdCatalogue& catalogue = setup.catalogue != nullptr ? *setup.catalogue : kNoCatalogue;
  bool changed = false;
  ImGui::TextUnformatted(setup.title.data(), setup.title.data() + setup.title.size());
  if (smooth_blocks != nullptr) smooth_blocks->resize(blocks.size());
  // Shares are of the total before this frame's edits.
  const float total = total_weight(blocks);
  std::optional<size_t> remove;

  for (size_t i = 0; i < blocks.size(); ++i) {
    core::BlockMix& entry = blocks[i];
    ImGui::PushID(static_cast<int>(i));
    if (setup.show_weights) {
      ImGui::SetNextItemWidth(points(64.0f));
      changed |= widgets::named_item(ImGui::DragFloat("##weight", &entry.weight, 0.05f, 0.0f, 1000.0f, "\u00d7%.2f",
                                                      ImGuiSliderFlags_AlwaysClamp),
                                     "weight");
      if (total > 0.0f) {
        ImGui::SameLine();
        weak_text(share_text(entry.weight, total));
      }
      ImGui::SameLine();
    }
    ImGui::PopID();

    const std::string before = entry.block;
    const bool id_changed =
        namespaced_id_edit(entry.block, catalogue, setup.suggest, static_cast<uint32_t>(i));
    changed |= id_changed;
    if (smooth_blocks != nullptr) {
      std::string& smooth = (*smooth_blocks)[i];
      if (id_changed) {
        if (std::optional<std::string> follow = followed_smooth_block(before, entry.block, smooth, catalogue.ids)) {
          smooth = std::move(*follow);
          changed = true;
        }
      }
      ImGui::SameLine();
      ImGui::TextUnformatted("\u2192");
      tooltip_on_hover(setup.smooth_tooltip);
      ImGui::SameLine();
      changed |= namespaced_id_edit(smooth, catalogue, SuggestFrom::Ids, static_cast<uint32_t>(i) + kSmoothSalt);
    }

    ImGui::PushID(static_cast<int>(i));
    ImGui::SameLine();
    const std::string count = entry.properties.empty() ? std::string() : std::to_string(entry.properties.size());
    align_right(square_button_width(count) + ImGui::GetStyle().ItemSpacing.x + square_button_width({}));
    widgets::Response props =
        widgets::props_button(setup.textures, static_cast<uint32_t>(entry.properties.size()), "props");
    if (props.hovered) tooltip_on_hover(setup.props_tooltip);
    widgets::named(props, "properties");
    if (props.clicked) props_request = i;
    ImGui::SameLine();
    if (delete_button(setup.textures, "##delete", {}, "delete").clicked) remove = i;
    ImGui::PopID();
  }

  if (remove && blocks.size() >= 2) {
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(*remove));
    if (smooth_blocks != nullptr) smooth_blocks->erase(smooth_blocks->begin() + static_cast<std::ptrdiff_t>(*remove));
    changed = true;
  }

  if (named_small_button(setup.add_label)) {
    const std::span<const std::string> list = setup.suggest == SuggestFrom::AltIds ? catalogue.alt_ids : catalogue.ids;
    std::string id = added_block_id(blocks, setup.default_id, list);
    if (smooth_blocks != nullptr) smooth_blocks->push_back(pick_cover_block(id, catalogue.ids));
    blocks.push_back(core::BlockMix{std::move(id), 1.0f, {}});
    changed = true;
  }
  if (palette_request != nullptr) {
    ImGui::SameLine();
    if (small_icon_button(block_icon(setup.textures, BlockIcon::Grid), setup.palette_label)) *palette_request = true;
  }
  return changed;
}

// ---- block-state properties -----------------------------------------------------------------

BlockPropsTexts block_props_texts(const core::localization::Locale& locale) {
  const auto get = [&](const char* key) { return locale.get(key).str(); };
  return BlockPropsTexts{get("block_props.name_hint"),    get("block_props.type_boolean"),
                         get("block_props.type_string"),  get("block_props.type_number"),
                         get("block_props.fixed"),        get("block_props.random"),
                         get("block_props.height"),       get("block_props.value"),
                         get("block_props.min"),          get("block_props.max"),
                         get("block_props.add"),          get("block_props.random_bool_hint"),
                         get("block_props.height_hint"),  get("block_props.empty")};
}

namespace {

const std::string& type_text(core::PropType kind, const BlockPropsTexts& t) {
  switch (kind) {
    case core::PropType::Boolean: return t.type_boolean;
    case core::PropType::String: return t.type_string;
    case core::PropType::Number: break;
  }
  return t.type_number;
}

// A drop-down under the id (`name`, i), `width` points wide, showing `current`.
template <class Body>
void keyed_combo(const char* name, size_t i, float width, std::string_view current, Body&& body) {
  ImGui::PushID(name);
  ImGui::PushID(static_cast<int>(i));
  ImGui::SetNextItemWidth(points(width));
  const std::string preview(current);
  const bool open = ImGui::BeginCombo("##combo", preview.c_str());
  widgets::named(widgets::last_item(), std::string(name) + "#" + std::to_string(i));
  if (open) {
    body();
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::PopID();
}

// The property's type; true when it changed, with the flags the new type cannot have cleared.
bool edit_type(core::BlockProperty& p, size_t i, const BlockPropsTexts& t) {
  bool changed = false;
  keyed_combo("prop_type", i, 78.0f, type_text(p.kind, t), [&] {
    for (core::PropType kind : {core::PropType::Boolean, core::PropType::String, core::PropType::Number}) {
      changed |= widgets::toggle_value(p.kind, kind, type_text(kind, t)).changed;
    }
  });
  if (!changed) return false;
  if (p.kind == core::PropType::Boolean) p.height = false;
  if (p.kind == core::PropType::String) p.height = p.random = false;
  return true;
}

bool edit_mode(core::BlockProperty& p, size_t i, const BlockPropsTexts& t, bool allow_height) {
  switch (p.kind) {
    case core::PropType::Boolean: {
      const std::string& text = p.random ? t.random : t.fixed;
      ImGui::PushID("prop_bool_mode");
      ImGui::PushID(static_cast<int>(i));
      const float width = ImGui::CalcTextSize(text.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
      const bool clicked = widgets::toggle_label(p.random, text + "##mode", width);
      ImGui::PopID();
      ImGui::PopID();
      widgets::named(widgets::last_item(), text);
      if (!clicked) return false;
      p.random = !p.random;
      p.height = false;
      return true;
    }
    case core::PropType::String: {
      ImGui::PushID("prop_string_mode");
      ImGui::PushID(static_cast<int>(i));
      ImGui::BeginDisabled();
      ImGui::Button(t.fixed.c_str());
      ImGui::EndDisabled();
      ImGui::PopID();
      ImGui::PopID();
      return false;
    }
    case core::PropType::Number: break;
  }
  const int current = p.height ? 2 : (p.random ? 1 : 0);
  const std::string* texts[3] = {&t.fixed, &t.random, &t.height};
  int chosen = current;
  keyed_combo("prop_mode", i, 84.0f, *texts[current], [&] {
    widgets::toggle_value(chosen, 0, t.fixed);
    widgets::toggle_value(chosen, 1, t.random);
    if (allow_height) {
      widgets::toggle_value(chosen, 2, t.height);
      tooltip_on_hover(t.height_hint);
    }
  });
  if (chosen == current) return false;
  p.random = chosen == 1;
  p.height = chosen == 2;
  return true;
}

bool drag_i64(const char* id, int64_t& v, std::string_view name) {
  ImGui::SetNextItemWidth(points(70.0f));
  return widgets::named_item(ImGui::DragScalar(id, ImGuiDataType_S64, &v, 1.0f), name);
}

bool edit_value(core::BlockProperty& p, const BlockPropsTexts& t) {
  bool changed = false;
  switch (p.kind) {
    case core::PropType::Boolean: {
      if (p.random) {
        weak_text(t.random_bool_hint);
        return false;
      }
      bool ticked = core::trim_unicode_space(p.value) == "true";
      if (widgets::named_item(ImGui::Checkbox("##value", &ticked), "value")) {
        p.value = ticked ? "true" : "false";
        return true;
      }
      return false;
    }
    case core::PropType::String:
      ImGui::TextUnformatted(t.value.c_str());
      ImGui::SameLine();
      ImGui::SetNextItemWidth(points(100.0f));
      return widgets::named_item(ImGui::InputText("##value", &p.value), "value");
    case core::PropType::Number: break;
  }
  if (p.random || p.height) {
    ImGui::TextUnformatted(t.min.c_str());
    ImGui::SameLine();
    changed |= drag_i64("##min", p.min, "min");
    ImGui::SameLine();
    ImGui::TextUnformatted(t.max.c_str());
    ImGui::SameLine();
    changed |= drag_i64("##max", p.max, "max");
    if (p.max < p.min) {
      p.max = p.min;
      changed = true;
    }
    return changed;
  }
  ImGui::TextUnformatted(t.value.c_str());
  ImGui::SameLine();
  int64_t n = fixed_number(p.value);
  if (!drag_i64("##value", n, "value")) return false;
  p.value = std::to_string(n);
  return true;
}

}  // namespace

bool block_properties_editor(std::vector<core::BlockProperty>& properties, const BlockPropsTexts& texts,
                             bool allow_height, render::UiTextureStore* textures) {
  bool changed = false;
  if (properties.empty()) weak_text(texts.empty);
  std::optional<size_t> remove;
  for (size_t i = 0; i < properties.size(); ++i) {
    core::BlockProperty& p = properties[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetNextItemWidth(points(110.0f));
    changed |= widgets::named_item(ImGui::InputTextWithHint("##name", texts.name_hint.c_str(), &p.name), "name");
    ImGui::PopID();
    ImGui::SameLine();
    changed |= edit_type(p, i, texts);
    ImGui::SameLine();
    changed |= edit_mode(p, i, texts, allow_height);
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    changed |= edit_value(p, texts);
    ImGui::SameLine();
    if (delete_button(textures, "##delete", {}, "delete").clicked) remove = i;
    ImGui::PopID();
  }
  if (remove) {
    properties.erase(properties.begin() + static_cast<std::ptrdiff_t>(*remove));
    changed = true;
  }
  if (named_small_button(texts.add)) {
    properties.push_back(core::BlockProperty{"", core::PropType::String, false, false, "", 0, 7});
    return true;
  }
  return changed;
}

}  // namespace quarrend::app::block_widgets
