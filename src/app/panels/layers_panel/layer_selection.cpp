#include "app/panels/layers_panel/layer_selection.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/map_tools/tools/tool_and_layer.hpp"
#include "core/layers/annotations.hpp"

namespace quarrend::app::layers {

namespace {

constexpr std::array<std::string_view, core::kLayerKindCount> kEraserKeys = {
    "layer.erase_cover",    "layer.erase_object",   "layer.erase_resource",
    "layer.erase_feature", "layer.erase_combined", "layer.erase_annotation"};

// The name and colour of definition `i` of a list, when it exists.
struct Shown {
  std::string name;
  core::Rgb color;
};
template <class T>
std::optional<Shown> entry(const std::vector<T>& list, uint64_t i) {
  if (i >= list.size()) return std::nullopt;
  return Shown{list[i].name, list[i].color};
}

// A stacked layer of the kind with id ≥ 1, when it exists.
std::optional<Shown> stack_entry(const core::ProjectDefinitions& p, core::LayerKind kind, uint64_t id) {
  if (id == 0) return std::nullopt;
  const uint64_t i = id - 1;
  switch (kind) {
    case core::LayerKind::GroundCover: return entry(p.ground_covers, i);
    case core::LayerKind::Object: return entry(p.object_layers, i);
    case core::LayerKind::Resource: return entry(p.resource_layers, i);
    case core::LayerKind::Feature: return entry(p.feature_layers, i);
    case core::LayerKind::Combined: return entry(p.combined_layers, i);
    case core::LayerKind::Annotation:
      if (i >= core::ANNOTATION_PALETTE.size()) return std::nullopt;
      return Shown{std::string(core::ANNOTATION_PALETTE[i].name), core::ANNOTATION_PALETTE[i].color};
  }
  return std::nullopt;
}

// Any existing layer's name (untranslated for liquids: the caller translates) and colour.
std::optional<Shown> existing(const ActiveLayer& layer, const core::ProjectDefinitions& p,
                              const core::localization::Locale& locale) {
  if (const auto* m = std::get_if<active::Material>(&layer)) return entry(p.materials, m->index);
  if (const auto* b = std::get_if<active::Biome>(&layer)) return entry(p.biome_defs, b->index);
  if (const auto* s = std::get_if<active::Stack>(&layer)) return stack_entry(p, s->kind, s->id);
  if (const auto* l = std::get_if<active::Liquid>(&layer)) {
    if (l->id == 0) return Shown{locale.get("layer.water").str(), kWaterColor};
    if (l->id == 1) return Shown{locale.get("layer.lava").str(), kLavaColor};
  }
  return std::nullopt;
}

// The flag group of a layer and the position of its flags there; none for erasers and `NoLayer`.
std::pair<render::LayerGroupState*, size_t> flags_of(render::LayerDisplayState& d, const ActiveLayer& layer) {
  if (const auto* m = std::get_if<active::Material>(&layer)) return {&d.materials, m->index};
  if (const auto* b = std::get_if<active::Biome>(&layer)) return {&d.biomes, b->index};
  if (const auto* s = std::get_if<active::Stack>(&layer); s && s->id > 0) {
    return {&d.kinds[core::index_of(s->kind)], s->id - 1};
  }
  return {nullptr, 0};
}

void set_flag(render::LayerDisplayState& d, const ActiveLayer& layer, bool on, bool solo) {
  if (const auto* l = std::get_if<active::Liquid>(&layer)) {
    if (l->id > 1) return;
    bool& flag = solo ? (l->id == 0 ? d.water_only : d.lava_only) : (l->id == 0 ? d.water_eye : d.lava_eye);
    flag = on;
    return;
  }
  auto [group, i] = flags_of(d, layer);
  if (!group) return;
  std::vector<bool>& list = solo ? group->only : group->eye;
  if (i < list.size()) list[i] = on;
}

void fit(render::LayerGroupState& g, size_t n) {
  g.eye.resize(n, true);
  g.only.resize(n, false);
}

void complete_order(std::vector<uint64_t>& order, size_t n) {
  std::vector<bool> present(n, false);
  for (uint64_t v : order) {
    if (v < n) present[v] = true;
  }
  for (size_t i = 0; i < n; ++i) {
    if (!present[i]) order.push_back(i);
  }
}

}  // namespace

bool is_painting_tool(Tool tool) {
  return tool == Tool::Paint || tool == Tool::SprayCan || tool == Tool::Curve || tool == Tool::Eraser;
}

void click_layer(LayersPanelState& panel, ToolAndLayer& tools, bool multi, const ActiveLayer& layer) {
  std::vector<ActiveLayer>& selection = panel.layer_selection;
  if (multi) {
    if (selection.empty() && !std::holds_alternative<active::NoLayer>(tools.active_layer)) {
      selection.push_back(tools.active_layer);
    }
    if (auto it = std::find(selection.begin(), selection.end(), layer); it != selection.end()) {
      selection.erase(it);
    } else {
      selection.push_back(layer);
    }
    return;
  }
  selection.clear();
  // A floating paste would be abandoned here with the tool change; the clipboard has none yet.
  if (const auto* liquid = std::get_if<active::Liquid>(&layer)) {
    tools.active_layer = layer;
    tools.flood_fluid = liquid->id;
    tools.tool = Tool::FloodFill;
    return;
  }
  if (tools.active_layer == layer) {
    tools.active_layer = active::NoLayer{};
    return;
  }
  tools.active_layer = layer;
  if (!is_painting_tool(tools.tool)) tools.tool = Tool::Paint;
}

void set_layer_visible(render::LayerDisplayState& display, const ActiveLayer& layer, bool on) {
  set_flag(display, layer, on, false);
}

void set_layer_only(render::LayerDisplayState& display, const ActiveLayer& layer, bool on) {
  set_flag(display, layer, on, true);
}

std::optional<std::string> layer_display_name(const ActiveLayer& layer, const core::ProjectDefinitions& project,
                                              const core::localization::Locale& locale) {
  std::optional<Shown> shown = existing(layer, project, locale);
  if (!shown) return std::nullopt;
  return std::move(shown->name);
}

std::string active_layer_name(const ActiveLayer& layer, const core::ProjectDefinitions& project,
                              const core::localization::Locale& locale) {
  if (std::holds_alternative<active::NoLayer>(layer)) return locale.get("layer.no_active").str();
  if (const auto* s = std::get_if<active::Stack>(&layer); s && s->id == 0) {
    return locale.get(kEraserKeys[core::index_of(s->kind)]).str();
  }
  return layer_display_name(layer, project, locale).value_or("?");
}

core::Rgb active_layer_color(const ActiveLayer& layer, const core::ProjectDefinitions& project) {
  if (std::holds_alternative<active::NoLayer>(layer)) return kNoLayerColor;
  static const core::localization::Locale kNoTexts;  // colours need no names
  std::optional<Shown> shown = existing(layer, project, kNoTexts);
  return shown ? shown->color : kMissingLayerColor;
}

void sync_layer_display_state(render::LayerDisplayState& display, const core::ProjectDefinitions& project,
                              core::ProjectDefinitions* exclusive) {
  fit(display.materials, project.materials.size());
  fit(display.biomes, project.biome_defs.size());
  const std::array<size_t, core::kLayerKindCount> sizes = {
      project.ground_covers.size(),   project.object_layers.size(),   project.resource_layers.size(),
      project.feature_layers.size(), project.combined_layers.size(), core::ANNOTATION_PALETTE.size()};
  for (size_t k = 0; k < sizes.size(); ++k) fit(display.kinds[k], sizes[k]);
  if (!exclusive) return;
  core::ProjectDefinitions& p = *exclusive;
  complete_order(p.cover_order, sizes[0]);
  complete_order(p.object_order, sizes[1]);
  complete_order(p.resource_order, sizes[2]);
  complete_order(p.feature_order, sizes[3]);
  complete_order(p.combined_order, sizes[4]);
  complete_order(p.annotation_order, sizes[5]);
  complete_order(p.material_order, p.materials.size());
  complete_order(p.biome_order, p.biome_defs.size());
}

void clean_layer_selection(std::vector<ActiveLayer>& selection, const core::ProjectDefinitions& project,
                           const core::localization::Locale& locale) {
  std::erase_if(selection, [&](const ActiveLayer& l) { return !existing(l, project, locale); });
}

}  // namespace quarrend::app::layers
