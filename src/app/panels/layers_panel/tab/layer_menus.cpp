#include "app/panels/layers_panel/tab/layer_menus.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/kit/widgets/layer_icons.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/icon_buttons.hpp"

namespace quarrend::app::layers_panel {
namespace {

using layers::LayerIcon;

constexpr std::array<std::string_view, kPanelCategoryCount> kCategoryKeys = {
    "layer.liquids",   "layer.materials", "layer.ground_covers", "layer.objects",    "layer.resources",
    "layer.features",  "layer.combined",  "layer.biomes",        "layer.annotations"};

// ---- what the menu may do with a layer ----------------------------------------------------------

bool is_stack(const ActiveLayer& l) { return std::holds_alternative<active::Stack>(l); }
bool is_annotation(const ActiveLayer& l) {
  const auto* s = std::get_if<active::Stack>(&l);
  return s && s->kind == core::LayerKind::Annotation;
}
// Material or biome other than the default at index 0.
bool is_removable_plane(const ActiveLayer& l) {
  if (const auto* m = std::get_if<active::Material>(&l)) return m->index > 0;
  if (const auto* b = std::get_if<active::Biome>(&l)) return b->index > 0;
  return false;
}
bool is_plane(const ActiveLayer& l) {
  return std::holds_alternative<active::Material>(l) || std::holds_alternative<active::Biome>(l);
}
bool duplicable(const ActiveLayer& l) { return is_plane(l) || is_stack(l); }
bool exportable(const ActiveLayer& l) { return is_plane(l) || (is_stack(l) && !is_annotation(l)); }
bool erasable(const ActiveLayer& l) {
  return is_removable_plane(l) || is_stack(l) || std::holds_alternative<active::Liquid>(l);
}
bool deletable(const ActiveLayer& l) { return is_removable_plane(l) || is_stack(l); }

// A flag of a list at position i; `missing` past its end.
bool flag_at(const std::vector<bool>& flags, uint64_t i, bool missing) { return i < flags.size() ? flags[i] : missing; }

// The layer's eye and solo flags as the menu reads them: a missing eye counts as visible, a
// missing solo as off, `NoLayer` as neither.
bool layer_visible(const render::LayerDisplayState& d, const ActiveLayer& l) {
  if (const auto* m = std::get_if<active::Material>(&l)) return flag_at(d.materials.eye, m->index, true);
  if (const auto* b = std::get_if<active::Biome>(&l)) return flag_at(d.biomes.eye, b->index, true);
  if (const auto* s = std::get_if<active::Stack>(&l)) {
    return s->id == 0 || flag_at(d.kinds[core::index_of(s->kind)].eye, s->id - 1, true);
  }
  if (const auto* q = std::get_if<active::Liquid>(&l)) {
    if (q->id == 0) return d.water_eye;
    return q->id == 1 ? d.lava_eye : true;
  }
  return false;
}
bool layer_solo(const render::LayerDisplayState& d, const ActiveLayer& l) {
  if (const auto* m = std::get_if<active::Material>(&l)) return flag_at(d.materials.only, m->index, false);
  if (const auto* b = std::get_if<active::Biome>(&l)) return flag_at(d.biomes.only, b->index, false);
  if (const auto* s = std::get_if<active::Stack>(&l)) {
    return s->id != 0 && flag_at(d.kinds[core::index_of(s->kind)].only, s->id - 1, false);
  }
  if (const auto* q = std::get_if<active::Liquid>(&l)) {
    if (q->id == 0) return d.water_only;
    return q->id == 1 && d.lava_only;
  }
  return false;
}

std::vector<ActiveLayer> keep(const std::vector<ActiveLayer>& list, bool (*pred)(const ActiveLayer&)) {
  std::vector<ActiveLayer> out;
  std::copy_if(list.begin(), list.end(), std::back_inserter(out), pred);
  return out;
}

// One entry; true when clicked (the menu is then closed).
bool entry(LayersTab& tab, LayerIcon icon, const std::string& text) {
  const bool clicked = widgets::named(widgets::menu_button(layers::layer_icon(tab.textures, icon), text), text).clicked;
  if (clicked) ImGui::CloseCurrentPopup();
  return clicked;
}

std::string counted(const core::localization::Locale& locale, std::string_view key, size_t n) {
  return locale.get(key).str() + " (" + std::to_string(n) + ")";
}

void single_menu(LayersTab& tab, const ActiveLayer& layer, DeleteRequest& del) {
  const core::localization::Locale& locale = tab.ctx.locale;
  render::LayerDisplayState& display = tab.panel.layer_display;
  bool offered = false;
  if (duplicable(layer)) {
    offered = true;
    if (entry(tab, LayerIcon::Edit, locale.get("layer.edit").str())) open_layer_editor(tab.editors, layer);
    if (entry(tab, LayerIcon::Copy, locale.get("layer.duplicate").str())) {
      layers::duplicate_layer(tab.ops(), layer, locale.get("layer.copy_suffix"));
    }
  }
  if (exportable(layer)) {
    if (entry(tab, LayerIcon::Export, locale.get("layer.export").str())) {
      tab.layer_export = std::vector<ActiveLayer>{layer};
    }
    if (entry(tab, LayerIcon::Library, locale.get("layer.to_library").str()) && tab.save_to_library) {
      tab.save_to_library(layer);
    }
  }
  if (erasable(layer)) {
    offered = true;
    if (entry(tab, LayerIcon::Eraser, locale.get("layer.clear_map").str())) {
      tab.pending_clear = layer_clear::Layers{{layer}};
    }
  }
  if (deletable(layer) && entry(tab, LayerIcon::Delete, locale.get("layer.delete").str())) {
    del = std::vector<ActiveLayer>{layer};
  }
  if (offered) ImGui::Separator();
  const bool visible = layer_visible(display, layer);
  if (entry(tab, visible ? LayerIcon::EyeVisible : LayerIcon::EyeHidden, locale.get("layer.toggle_visibility").str())) {
    layers::set_layer_visible(display, layer, !visible);
  }
  const bool solo = layer_solo(display, layer);
  if (entry(tab, solo ? LayerIcon::SoloActive : LayerIcon::SoloInactive, locale.get("layer.toggle_only").str())) {
    if (solo) {
      layers::set_layer_only(display, layer, false);
    } else {
      layers::set_layer_only(display, layer, true);
      layers::set_layer_visible(display, layer, true);
    }
  }
}

void batch_menu(LayersTab& tab, DeleteRequest& del) {
  const core::localization::Locale& locale = tab.ctx.locale;
  render::LayerDisplayState& display = tab.panel.layer_display;
  // A copy: duplicating empties the selection while the entries below still read it.
  const std::vector<ActiveLayer> selection = tab.panel.layer_selection;
  const std::vector<ActiveLayer> dup = keep(selection, duplicable);
  const std::vector<ActiveLayer> exp = keep(selection, exportable);
  const std::vector<ActiveLayer> era = keep(selection, erasable);
  const std::vector<ActiveLayer> dele = keep(selection, deletable);
  if (!dup.empty() && entry(tab, LayerIcon::Copy, counted(locale, "layer.duplicate", dup.size()))) {
    for (const ActiveLayer& l : dup) layers::duplicate_layer(tab.ops(), l, locale.get("layer.copy_suffix"));
    tab.panel.layer_selection.clear();
  }
  if (!exp.empty()) {
    if (entry(tab, LayerIcon::Export, counted(locale, "layer.export", exp.size()))) tab.layer_export = exp;
    if (entry(tab, LayerIcon::Library, counted(locale, "layer.to_library", exp.size())) && tab.save_to_library) {
      for (const ActiveLayer& l : exp) tab.save_to_library(l);
    }
  }
  if (!era.empty() && entry(tab, LayerIcon::Eraser, counted(locale, "layer.clear_map", era.size()))) {
    tab.pending_clear = layer_clear::Layers{era};
  }
  if (!dele.empty() && entry(tab, LayerIcon::Delete, counted(locale, "layer.delete", dele.size()))) del = dele;
  if (!dup.empty() || !exp.empty() || !era.empty() || !dele.empty()) ImGui::Separator();

  const bool none_visible =
      std::none_of(selection.begin(), selection.end(), [&](const ActiveLayer& l) { return layer_visible(display, l); });
  if (entry(tab, none_visible ? LayerIcon::EyeHidden : LayerIcon::EyeVisible,
            locale.get("layer.toggle_visibility").str())) {
    for (const ActiveLayer& l : selection) layers::set_layer_visible(display, l, none_visible);
  }
  const bool all_solo =
      std::all_of(selection.begin(), selection.end(), [&](const ActiveLayer& l) { return layer_solo(display, l); });
  if (entry(tab, all_solo ? LayerIcon::SoloActive : LayerIcon::SoloInactive, locale.get("layer.toggle_only").str())) {
    for (const ActiveLayer& l : selection) {
      layers::set_layer_only(display, l, !all_solo);
      if (!all_solo) layers::set_layer_visible(display, l, true);
    }
  }
}

void write_shown(LayersTab& tab) {
  tab.ctx.options.layer_cat_shown = tab.panel.layer_cat_shown;
  tab.ctx.options_dirty = true;
}

}  // namespace

CategoryTexts category_texts(const core::localization::Locale& locale) {
  return {locale.get("layer.cat_filter").str(), locale.get("layer.cat_clear_map").str(),
          locale.get("layer.cat_toggle_visibility").str(), locale.get("layer.cat_isolate").str()};
}

std::string_view category_key(PanelCategory category) { return kCategoryKeys[static_cast<size_t>(category)]; }

void draw_category_toggles(LayersTab& tab, const CategoryTexts& texts, CategoryResults& results) {
  const float s = widgets::px_per_point();
  const theme::ThemeTokens t = theme::tk();
  const core::localization::Locale& locale = tab.ctx.locale;
  std::array<bool, 9>& shown = tab.panel.layer_cat_shown;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f * s, 2.0f * s));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5.0f * s, 0.0f));
  ImGui::PushID("layer_chips");

  const float side = 11.0f * s;
  const widgets::Icon funnel = layers::layer_icon(tab.textures, LayerIcon::Filter);
  if (funnel) {
    ImGui::Image(*funnel, ImVec2(side, side), ImVec2(0, 0), ImVec2(1, 1), t.text.vec4());
  } else {
    ImGui::Dummy(ImVec2(side, side));
  }
  widgets::named(widgets::last_item(), texts.filter);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", texts.filter.c_str());

  const float right = ImGui::GetWindowContentRegionMax().x;
  for (size_t i = 0; i < kPanelCategoryCount; ++i) {
    const auto category = static_cast<PanelCategory>(i);
    const std::string name = locale.get(kCategoryKeys[i]).str();
    const float w = ImGui::CalcTextSize(name.c_str()).x + 10.0f * s;
    // The row wraps: a chip that would pass the right edge starts the next line.
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() + w > right) ImGui::NewLine();
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = widgets::chip(shown[i], name);
    const std::string tip = locale.getf("layer.cat_toggle_tooltip", {name});
    widgets::Response r = widgets::named(widgets::last_item(), tip);
    if (r.hovered) ImGui::SetTooltip("%s", tip.c_str());
    if (clicked) {
      shown[i] = !shown[i];
      write_shown(tab);
    }
    if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) results.isolate = category;
    if (ImGui::BeginPopupContextItem("chip_menu")) {
      if (entry(tab, LayerIcon::Eraser, texts.clear_map)) results.erase = category;
      ImGui::Separator();
      if (entry(tab, shown[i] ? LayerIcon::EyeVisible : LayerIcon::EyeHidden, texts.visibility)) {
        results.toggle = category;
      }
      const bool alone = std::count(shown.begin(), shown.end(), true) == 1 && shown[i];
      if (entry(tab, alone ? LayerIcon::SoloActive : LayerIcon::SoloInactive, texts.isolate)) {
        results.isolate = category;
      }
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::PopStyleVar(2);
}

void apply_category_results(LayersTab& tab, const CategoryResults& results) {
  std::array<bool, 9>& shown = tab.panel.layer_cat_shown;
  if (results.toggle) {
    const auto i = static_cast<size_t>(*results.toggle);
    shown[i] = !shown[i];
  }
  if (results.isolate) {
    const auto p = static_cast<size_t>(*results.isolate);
    const bool alone = shown[p] && std::count(shown.begin(), shown.end(), true) == 1;
    shown.fill(alone);
    shown[p] = true;
  }
  if (results.toggle || results.isolate) write_shown(tab);
  if (results.erase) tab.pending_clear = layer_clear::Category{*results.erase};
}

bool batch_mode(const std::vector<ActiveLayer>& selection, const ActiveLayer& clicked) {
  return selection.size() >= 2 && std::find(selection.begin(), selection.end(), clicked) != selection.end();
}

void layer_context_menu(LayersTab& tab, const ActiveLayer& layer, DeleteRequest& del) {
  if (batch_mode(tab.panel.layer_selection, layer)) {
    batch_menu(tab, del);
  } else {
    single_menu(tab, layer, del);
  }
}

}  // namespace quarrend::app::layers_panel
