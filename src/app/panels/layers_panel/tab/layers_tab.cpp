#include "app/panels/layers_panel/tab/layers_tab.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/kit/widgets/layer_icons.hpp"
#include "app/panels/layers_panel/tab/layer_menus.hpp"
#include "app/panels/layers_panel/tab/sections.hpp"
#include "app/kit/theme/theme.hpp"

namespace quarrend::app::layers_panel {
namespace {

// The icon switches are at least this many points square.
constexpr float kToggleSide = 20.0f;
constexpr float kToggleIcon = 12.0f;

void mark_options(AppContext& ctx) { ctx.options_dirty = true; }

// Filter field, X, list switch, grid switch, laid out from the right edge towards the left.
void draw_header(LayersTab& tab) {
  AppContext& ctx = tab.ctx;
  LayersPanelState& panel = tab.panel;
  const core::localization::Locale& locale = ctx.locale;
  const float s = widgets::px_per_point();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const bool has_text = !panel.layer_filter.empty();
  const char* clear = "X";
  const float clear_w = ImGui::CalcTextSize(clear).x + ImGui::GetStyle().FramePadding.x * 2.0f;
  float right = 2.0f * kToggleSide * s + spacing;
  if (has_text) right += clear_w + spacing;
  const float field_w = std::max(ImGui::GetContentRegionAvail().x - right - spacing, 1.0f);

  const std::string hint = locale.get("layer.filter").str();
  ImGui::SetNextItemWidth(field_w);
  if (panel.layer_filter_refocus) {
    // A mouse click elsewhere cannot hand a field the keyboard in its own frame; the next frame
    // focuses it as it is drawn.
    ImGui::SetKeyboardFocusHere();
    panel.layer_filter_refocus = false;
  }
  if (ImGui::InputTextWithHint("##layer_filter", hint.c_str(), &panel.layer_filter)) {
    ctx.options.layer_filter = panel.layer_filter;
    mark_options(ctx);
  }
  widgets::named(widgets::last_item(), hint);
  if (has_text) {
    ImGui::SameLine();
    if (widgets::named_item(ImGui::Button(clear), clear)) {
      panel.layer_filter.clear();
      ctx.options.layer_filter.clear();
      mark_options(ctx);
      panel.layer_filter_refocus = true;
    }
  }
  ImGui::SameLine();
  const std::string list_tip = locale.get("layer.view_list").str();
  if (view_toggle(!panel.layer_view_grid, layers::layer_icon(tab.textures, layers::LayerIcon::ViewList), list_tip)
          .clicked) {
    panel.layer_view_grid = false;
    ctx.options.layer_view_grid = false;
    mark_options(ctx);
  }
  ImGui::SameLine();
  const std::string grid_tip = locale.get("layer.view_grid").str();
  if (view_toggle(panel.layer_view_grid, layers::layer_icon(tab.textures, layers::LayerIcon::ViewGrid), grid_tip)
          .clicked) {
    panel.layer_view_grid = true;
    ctx.options.layer_view_grid = true;
    mark_options(ctx);
  }
}

// The menu of the empty background: the two layer imports.
void draw_background_menu(LayersTab& tab) {
  // Decided at the press, while no popup is open: a right click on a row opens that row's menu,
  // and its release must not then open this one over it.
  if (ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    ImGui::OpenPopup("layers_panel_bg");
  }
  if (!ImGui::BeginPopup("layers_panel_bg")) return;
  const core::localization::Locale& locale = tab.ctx.locale;
  const std::string files = locale.get("menu.import_layers").str();
  const std::string project = locale.get("menu.import_project_layers").str();
  if (widgets::named_item(ImGui::Button(files.c_str()), files)) {
    if (tab.import_from_files) tab.import_from_files();
    ImGui::CloseCurrentPopup();
  }
  if (widgets::named_item(ImGui::Button(project.c_str()), project)) {
    if (tab.import_from_project) tab.import_from_project();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// The nine sections in their order, each while its category is shown.
void draw_list_body(LayersTab& tab, const std::optional<std::string>& filter, DeleteRequest& del) {
  using core::LayerKind;
  const std::array<bool, 9>& shown = tab.panel.layer_cat_shown;
  auto on = [&](PanelCategory c) { return shown[static_cast<size_t>(c)]; };
  if (on(PanelCategory::Liquids)) draw_liquids_section(tab, filter, del);
  if (on(PanelCategory::Materials)) draw_materials_section(tab, filter, del);
  constexpr std::array<std::pair<PanelCategory, LayerKind>, 5> kStacks = {{
      {PanelCategory::GroundCovers, LayerKind::GroundCover},
      {PanelCategory::Objects, LayerKind::Object},
      {PanelCategory::Resources, LayerKind::Resource},
      {PanelCategory::Features, LayerKind::Feature},
      {PanelCategory::Combined, LayerKind::Combined},
  }};
  for (const auto& [category, kind] : kStacks) {
    if (on(category)) draw_stack_section(tab, kind, filter, del);
  }
  if (on(PanelCategory::Biomes)) draw_biomes_section(tab, filter, del);
  if (on(PanelCategory::Annotations)) {
    const core::localization::Locale& locale = tab.ctx.locale;
    draw_annotation_row(tab, locale.get("layer.visible"), locale.get("layer.only_tooltip"));
  }
}

}  // namespace

widgets::Response view_toggle(bool selected, const widgets::Icon& icon, std::string_view tooltip) {
  const float s = widgets::px_per_point();
  const std::string id = "##view_toggle_" + std::string(tooltip);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(kToggleSide * s, kToggleSide * s));
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  const theme::WidgetColors& colors =
      ImGui::IsItemActive() ? style.active : (r.hovered ? style.hovered : style.inactive);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float rounding = ImGui::GetStyle().FrameRounding;
  const theme::Color32 fill = selected ? style.selection_fill : colors.weak_fill;
  dl->AddRectFilled(r.min, r.max, fill.u32(), rounding);
  if (selected) dl->AddRect(r.min, r.max, style.selection_stroke.u32(), rounding, 0, s);
  if (icon) {
    const float side = kToggleIcon * s;
    const ImVec2 at(r.min.x + std::floor((r.max.x - r.min.x - side) * 0.5f),
                    r.min.y + std::floor((r.max.y - r.min.y - side) * 0.5f));
    dl->AddImage(*icon, at, ImVec2(at.x + side, at.y + side), ImVec2(0, 0), ImVec2(1, 1), theme::tk().text.u32());
  }
  if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  return widgets::named(r, tooltip);
}

void draw_layers_panel(LayersTab& tab) {
  AppContext& ctx = tab.ctx;
  if (ctx.jobs.world_export) return;
  layers::sync_layer_display_state(tab.panel.layer_display, *ctx.project, ctx.project_mut());
  layers::clean_layer_selection(tab.panel.layer_selection, *ctx.project, ctx.locale);

  draw_header(tab);
  ImGui::Dummy(ImVec2(0.0f, 2.0f * widgets::px_per_point()));

  CategoryResults results;
  draw_category_toggles(tab, category_texts(ctx.locale), results);
  apply_category_results(tab, results);
  ImGui::Dummy(ImVec2(0.0f, 4.0f * widgets::px_per_point()));

  const std::optional<std::string> filter = filter_value(tab.panel.layer_filter);
  DeleteRequest del;
  ImGui::BeginChild("layers_list", ImVec2(0.0f, 0.0f), false);
  draw_list_body(tab, filter, del);
  draw_background_menu(tab);
  ImGui::EndChild();
  if (del) layers::request_delete_layers(tab.pending_delete, std::move(*del));
}

}  // namespace quarrend::app::layers_panel
