#include "app/panels/constraints_panel/constraints_panel.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "app/panels/constraints_panel/panel_icons.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/constraints_state.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::constraints_panel {
namespace {

namespace brush = core::brush;
using core::LayerCat;

constexpr ImU32 kNoLayerSwatch = IM_COL32(60, 60, 60, 255);
constexpr float kSwatch = 14.0f;

std::string label_id(std::string_view label, std::string_view id) {
  return std::string(label) + "##" + std::string(id);
}

void weak_text(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().text_muted.u32());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void swatch(ImU32 color) {
  const float side = kSwatch * widgets::px_per_point();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float dy = std::max(0.0f, (ImGui::GetFrameHeight() - side) * 0.5f);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + dy), ImVec2(at.x + side, at.y + dy + side), color,
                                            2.0f * widgets::px_per_point());
  ImGui::Dummy(ImVec2(side, ImGui::GetFrameHeight()));
}

// The next field reaches `right` (a card's inner margin), at least one point wide.
void fill_to(float right) { ImGui::SetNextItemWidth(std::max(1.0f, right - ImGui::GetCursorScreenPos().x)); }

ImU32 rgb_color(const core::Rgb& c) { return IM_COL32(c[0], c[1], c[2], 255); }

// A toggle bound to one value, only as wide as its text: a selectable left at its default width
// runs to the end of the line and would cover the toggle beside it.
template <class T>
void toggle_fit(T& current, const T& value, std::string_view label) {
  const bool clicked = widgets::toggle_label(current == value, label,
                                             ImGui::CalcTextSize(label.data(), label.data() + label.size()).x);
  if (clicked) current = value;
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  widgets::named(r, label);
}

// The two toggles of a yes/no choice written into `flag`.
void flag_toggles(bool& flag, std::string_view off_label, std::string_view on_label) {
  toggle_fit(flag, false, off_label);
  ImGui::SameLine();
  toggle_fit(flag, true, on_label);
}

void layer_pickers(brush::row::Layer& row, size_t position, const Strings& s, const FrameValues& values,
                   float right) {
  ImGui::PushID(static_cast<int>(position));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(s.category.c_str());
  ImGui::SameLine();
  fill_to(right);
  if (ImGui::BeginCombo("##constraint_cat", s.category_label(row.target.cat).c_str())) {
    for (LayerCat c : core::kLayerCats) {
      LayerCat chosen = row.target.cat;
      if (widgets::toggle_value(chosen, c, s.category_label(c)).changed) switch_category(row, chosen, values);
    }
    ImGui::EndCombo();
  }
  const std::vector<LayerChoice>& list = values.choices_by_category[core::index_of(row.target.cat)];
  const LayerChoice* current = current_choice(list, row.target.index);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(s.layer_label.c_str());
  ImGui::SameLine();
  swatch(current ? rgb_color(current->color) : kNoLayerSwatch);
  ImGui::SameLine();
  fill_to(right);
  if (ImGui::BeginCombo("##constraint_layer", current ? current->label.c_str() : "")) {
    for (size_t i = 0; i < list.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      swatch(rgb_color(list[i].color));
      ImGui::SameLine();
      if (widgets::toggle_label(list[i].index == row.target.index, list[i].label)) {
        row.target = core::LayerRef{row.target.cat, list[i].index};
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  flag_toggles(row.exclude, s.only_on, s.except_on);
}

void near_body(brush::row::Near& row, size_t position, const Strings& s, const FrameValues& values,
               render::UiTextureStore* textures, float right) {
  ImGui::PushID(static_cast<int>(position));
  std::string shown;
  for (const NearChoice& c : values.near_choices) {
    if (c.target == row.target) shown = c.label;
  }
  fill_to(right);
  if (ImGui::BeginCombo("##near_layer_combo", shown.c_str())) {
    for (size_t i = 0; i < values.near_choices.size(); ++i) {
      const NearChoice& c = values.near_choices[i];
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_label(c.target == row.target, c.label)) row.target = c.target;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(s.distance.c_str());
  ImGui::SameLine();
  if (panel_icon_button(textures, PanelIcon::Minus, "##dist_minus", "", "-").clicked) step_distance(row, -1);
  ImGui::SameLine();
  int dist = row.dist;
  ImGui::SetNextItemWidth(60.0f * widgets::px_per_point());
  if (ImGui::DragInt("##dist", &dist, 1.0f, 0, 255, "%d", ImGuiSliderFlags_AlwaysClamp)) {
    row.dist = static_cast<uint8_t>(std::clamp(dist, 0, 255));
  }
  ImGui::SameLine();
  if (panel_icon_button(textures, PanelIcon::Plus, "##dist_plus", "", "+").clicked) step_distance(row, 1);
  ImGui::PopID();
  flag_toggles(row.beyond, s.within, s.beyond);
  widgets::named_item(ImGui::Checkbox(label_id(s.exclude_target, "exclude_target" + std::to_string(position)).c_str(),
                                      &row.exclude_target),
                      s.exclude_target);
}

// "min", a drag field, "max", a drag field on one line; `field(id, is_max)` draws one field,
// which is named by its label for the frame. The fields narrow (down to 30 points) to keep the
// line inside a narrow dock column, where the second field would be cut off at the edge.
template <class Field>
void min_max_line(const Strings& s, Field&& field) {
  const float pt = widgets::px_per_point();
  const float labels = ImGui::CalcTextSize(s.min.c_str()).x + ImGui::CalcTextSize(s.max.c_str()).x +
                       3.0f * ImGui::GetStyle().ItemSpacing.x;
  const float width = std::clamp((ImGui::GetContentRegionAvail().x - labels) * 0.5f, 30.0f * pt, 70.0f * pt);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(s.min.c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(width);
  field("##min", false);
  widgets::named(widgets::last_item(), s.min);
  ImGui::SameLine();
  ImGui::TextUnformatted(s.max.c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(width);
  field("##max", true);
  widgets::named(widgets::last_item(), s.max);
}

void row_body(brush::ConstraintRow& row, size_t position, const Strings& s, const FrameValues& values,
              bool has_selection, render::UiTextureStore* textures, float right) {
  ImGui::PushID(static_cast<int>(position));
  if (auto* a = std::get_if<brush::row::Altitude>(&row)) {
    min_max_line(s, [&](const char* id, bool is_max) {
      int16_t& bound = is_max ? a->max : a->min;
      int value = bound;
      if (ImGui::DragInt(id, &value, 1.0f, -2048, 2048, "%d", ImGuiSliderFlags_AlwaysClamp)) {
        bound = static_cast<int16_t>(std::clamp(value, -2048, 2048));
      }
    });
  } else if (auto* sl = std::get_if<brush::row::Slope>(&row)) {
    min_max_line(s, [&](const char* id, bool is_max) {
      ImGui::DragFloat(id, is_max ? &sl->max : &sl->min, 0.5f, 0.0f, 90.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp);
    });
  } else if (auto* l = std::get_if<brush::row::Layer>(&row)) {
    layer_pickers(*l, position, s, values, right);
  } else if (auto* w = std::get_if<brush::row::Water>(&row)) {
    flag_toggles(w->exclude, s.yes, s.no);
  } else if (auto* sel = std::get_if<brush::row::Selection>(&row)) {
    flag_toggles(sel->exclude, s.yes, s.no);
    if (!has_selection) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().warning.u32());
      ImGui::PushTextWrapPos(right - ImGui::GetWindowPos().x);
      ImGui::TextUnformatted(s.needs_selection.c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
  } else if (auto* n = std::get_if<brush::row::Near>(&row)) {
    near_body(*n, position, s, values, textures, right);
  }
  keep_bounds_ordered(row);
  ImGui::PopID();
}

// One card: a framed group as wide as the area, its contents drawn first on the upper channel
// and the fill and border put behind them once their height is known. True when its delete
// button was clicked.
bool row_card(brush::ConstraintRow& row, size_t position, const Strings& s, const FrameValues& values,
              bool has_selection, render::UiTextureStore* textures) {
  const float pt = widgets::px_per_point();
  const float pad = 6.0f * pt;
  const theme::ThemeTokens tk = theme::tk();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(static_cast<int>(position));
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(top_left.x + pad, top_left.y + pad));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width - 2.0f * pad);
  ImGui::PushClipRect(top_left, ImVec2(top_left.x + width, FLT_MAX), true);
  const float inner_right = top_left.x + width - pad;
  widgets::section_header(s.kind(kind_of(row)));
  const float side = std::max(20.0f * pt, ImGui::GetFrameHeight());
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(inner_right - side, ImGui::GetCursorScreenPos().y));
  const bool deleted = panel_icon_button(textures, PanelIcon::Cross, "##delete_row", "", "Delete row").clicked;
  row_body(row, position, s, values, has_selection, textures, inner_right);
  ImGui::PopClipRect();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + pad;
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(top_left, ImVec2(top_left.x + width, bottom), tk.bg_raised.u32(), 6.0f * pt);
  draw->AddRect(top_left, ImVec2(top_left.x + width, bottom), tk.border.u32(), 6.0f * pt, 0, 1.0f * pt);
  draw->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(top_left.x, bottom));
  ImGui::Dummy(ImVec2(width, 0.0f));
  ImGui::PopID();
  return deleted;
}

void centred_weak(std::string_view text) {
  const float w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - w) * 0.5f));
  weak_text(text);
}

}  // namespace

void logic_selector(brush::ConstraintLogic& logic, size_t row_count, const Strings& s) {
  if (row_count < 2) return;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(s.combine.c_str());
  ImGui::SameLine();
  toggle_fit(logic, brush::ConstraintLogic::All, s.logic_all);
  ImGui::SameLine();
  toggle_fit(logic, brush::ConstraintLogic::Any, s.logic_any);
  ImGui::Dummy(ImVec2(0.0f, 6.0f * widgets::px_per_point()));
}

std::optional<RowKind> palette_row(const Strings& s) {
  std::optional<RowKind> clicked;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  for (size_t i = 0; i < kRowKinds.size(); ++i) {
    const std::string& label = s.kind(kRowKinds[i]);
    if (i > 0) {
      const float w = ImGui::CalcTextSize(label.c_str()).x + style.FramePadding.x * 2.0f;
      const float next = ImGui::GetItemRectMax().x + style.ItemSpacing.x + w;
      if (next <= right) ImGui::SameLine();
    }
    if (widgets::named_item(ImGui::Button(label_id(label, "add" + std::to_string(i)).c_str()), label)) {
      clicked = kRowKinds[i];
    }
  }
  return clicked;
}

void stack_ui(std::vector<brush::ConstraintRow>& rows, brush::ConstraintLogic logic, const Strings& s,
              const FrameValues& values, bool has_selection, render::UiTextureStore* textures) {
  if (rows.empty()) {
    // A narrow dock column would cut the sentence off: it wraps at the panel's edge.
    ImGui::PushTextWrapPos(0.0f);
    weak_text(s.empty);
    ImGui::PopTextWrapPos();
    return;
  }
  std::optional<size_t> marked;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) centred_weak(logic == brush::ConstraintLogic::All ? s.logic_all : s.logic_any);
    if (row_card(rows[i], i, s, values, has_selection, textures)) marked = i;
    ImGui::Dummy(ImVec2(0.0f, 2.0f * widgets::px_per_point()));
  }
  if (marked) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*marked));
}

void constraint_sets_bar(AppContext& ctx, ConstraintsState& tools, ConstraintSetsState& sets, const Strings& s,
                         render::UiTextureStore* textures) {
  const float pt = widgets::px_per_point();
  if (panel_icon_button(textures, PanelIcon::Folder, "##constraints_folder", s.open_folder, "Constraints folder")
          .clicked) {
    open_constraints_folder(ctx);
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - 52.0f * pt));
  const std::string shown = sets.constraint_set_name.empty() ? s.set_none : sets.constraint_set_name;
  if (ImGui::BeginCombo("##constraint_sets_combo", shown.c_str())) {
    if (widgets::toggle_label(sets.constraint_set_name.empty(), s.set_none)) sets.constraint_set_name.clear();
    std::optional<std::string> chosen;
    const std::vector<std::string> names = sorted_set_names(ctx.constraint_presets);
    for (size_t i = 0; i < names.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_label(names[i] == sets.constraint_set_name, names[i])) chosen = names[i];
      ImGui::PopID();
    }
    ImGui::EndCombo();
    if (chosen) load_constraint_set(ctx, tools, sets, *chosen);
  }
  ImGui::SameLine();
  if (panel_icon_button(textures, PanelIcon::Plus, "##new_set", s.new_set, "New constraints set").clicked) {
    new_constraint_set(tools, sets);
  }
  ImGui::SameLine();
  if (panel_icon_button(textures, PanelIcon::Refresh, "##reload_sets", s.reload).clicked) {
    reload_constraint_sets(ctx, sets);
  }
}

void constraint_save_bar(AppContext& ctx, const ConstraintsState& tools, ConstraintSetsState& sets, const Strings& s) {
  if (!sets.constraint_naming) {
    if (widgets::named_item(ImGui::Button(label_id(s.save_set, "save_set").c_str()), s.save_set)) {
      sets.constraint_naming = true;
    }
    return;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const float cancel_w = ImGui::CalcTextSize(s.cancel.c_str()).x + style.FramePadding.x * 2.0f;
  const float save_w = ImGui::CalcTextSize(s.save.c_str()).x + style.FramePadding.x * 2.0f;
  ImGui::SetNextItemWidth(
      std::max(1.0f, ImGui::GetContentRegionAvail().x - cancel_w - save_w - style.ItemSpacing.x * 2.0f));
  widgets::named_item(ImGui::InputTextWithHint("##constraint_set_name", s.set_name.c_str(), &sets.constraint_set_name),
                      s.set_name);
  ImGui::SameLine();
  const bool enabled = can_save_constraint_set(sets);
  ImGui::BeginDisabled(!enabled);
  const bool save = ImGui::Button(label_id(s.save, "save").c_str());
  ImGui::EndDisabled();
  widgets::Response save_item = widgets::last_item();
  save_item.enabled = enabled;
  widgets::named(save_item, s.save);
  ImGui::SameLine();
  const bool cancel = widgets::named_item(ImGui::Button(label_id(s.cancel, "cancel").c_str()), s.cancel);
  if (save && enabled) save_constraint_set(ctx, tools, sets);
  if (cancel) sets.constraint_naming = false;
}

void draw_tool_constraints_panel(AppContext& ctx, ConstraintsState& tools, ConstraintSetsState& sets,
                                 render::UiTextureStore* textures) {
  const Strings s = Strings::from(ctx.locale);
  const FrameValues values = FrameValues::build(ctx.project.get(), s, ctx.locale.get("layer.none").view());
  const bool has_selection = !ctx.selection.empty();
  const float pt = widgets::px_per_point();

  ImGui::PushID("constraint_sets_bar");
  constraint_sets_bar(ctx, tools, sets, s, textures);
  ImGui::PopID();
  ImGui::Separator();

  std::vector<brush::ConstraintRow>& rows = tools.tool_constraints.rows;
  if (rows.empty()) sets.constraint_naming = false;
  const float save_bar_h = rows.empty() ? 0.0f : ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
  if (ImGui::BeginChild("tool_constraints_scroll", ImVec2(-FLT_MIN, -save_bar_h))) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f * pt));
    logic_selector(tools.tool_constraints.logic, rows.size(), s);
    if (std::optional<RowKind> kind = palette_row(s)) rows.push_back(new_row(*kind, values));
    ImGui::Dummy(ImVec2(0.0f, 4.0f * pt));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 4.0f * pt));
    stack_ui(rows, tools.tool_constraints.logic, s, values, has_selection, textures);
  }
  ImGui::EndChild();
  // A row removed this frame may have been the last: the bar goes with it.
  if (rows.empty()) {
    sets.constraint_naming = false;
    return;
  }
  ImGui::Separator();
  ImGui::PushID("constraint_save_bar");
  constraint_save_bar(ctx, tools, sets, s);
  ImGui::PopID();
}

}  // namespace quarrend::app::constraints_panel
