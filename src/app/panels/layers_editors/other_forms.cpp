#include "app/panels/layers_editors/other_forms.hpp"

#include <imgui.h>

#include "app/panels/layers_editors/editor_keys.hpp"
#include "core/preview/scene_builders.hpp"

namespace quarrend::app::layers_editors {

using namespace detail;

namespace {

std::string candidate_label(std::string_view category, std::string_view name) {
  std::string label(category);
  label += ": ";
  label += name;
  return label;
}

}  // namespace

namespace detail {

std::optional<PreviewRequest> resource_form(LayerEditorDeps& deps, EditorFrame& frame, const LayerEditTarget& target,
                                            WindowAsks& asks) {
  core::ResourceLayer* found = form_layer<core::ResourceLayer>(deps, target, frame.texts);
  if (!found) return std::nullopt;
  core::ResourceLayer& layer = *found;
  const core::TerrainProject& project = *deps.ctx.project;
  // The biomes come from the project also for a library layer.
  std::vector<block_widgets::BiomeChoice> biomes;
  for (const core::BiomeDef& b : project.biome_defs) biomes.push_back({b.id, b.name});
  form_head(frame.texts, layer, asks);
  block_widgets::ResourceListSetup setup;
  setup.biomes = biomes;
  setup.min_height = project.min_height;
  setup.max_height = project.max_height;
  setup.catalogue = &frame.catalogue;
  setup.textures = deps.textures;
  std::optional<size_t> hovered;
  if (block_widgets::resource_blocks_editor(layer.blocks, setup, frame.texts.resource, hovered)) asks.changed = true;

  const EditorWindowsState& w = deps.windows;
  ResourceView view;
  view.min_height = project.min_height;
  view.max_height = project.max_height;
  view.top = resource_preview_top(project.min_height, project.max_height, deps.ctx.height_range.second,
                                  w.resource_preview_hide_above);
  view.hovered = hovered;
  view.biome_specific = w.resource_preview_biome_specific;
  return PreviewRequest{stack_identity(core::LayerKind::Resource, target),
                        resource_editor_key(layer.blocks, key_index(target), view),
                        [blocks = layer.blocks, hidden = resource_hidden(layer.blocks, hovered, view.biome_specific),
                         view] {
                          return core::preview::resource_scene(blocks, hidden, view.min_height, view.max_height,
                                                               view.top);
                        }};
}

std::optional<PreviewRequest> feature_form(LayerEditorDeps& deps, EditorFrame& frame, const LayerEditTarget& target,
                                           WindowAsks& asks) {
  core::FeatureLayer* found = form_layer<core::FeatureLayer>(deps, target, frame.texts);
  if (!found) return std::nullopt;
  core::FeatureLayer& layer = *found;
  const int16_t min_height = deps.ctx.project->min_height;
  const int16_t max_height = deps.ctx.project->max_height;
  form_head(frame.texts, layer, asks);
  std::optional<size_t> hovered;
  if (block_widgets::feature_batches_editor(layer.batches, min_height, max_height, frame.texts.feature, hovered,
                                            deps.textures)) {
    asks.changed = true;
  }
  return PreviewRequest{stack_identity(core::LayerKind::Feature, target),
                        feature_editor_key(layer, key_index(target), min_height, max_height, hovered),
                        [payload = layer, hidden = feature_hidden(layer.batches.size(), hovered), min_height,
                         max_height] { return core::preview::feature_scene(payload, hidden, min_height, max_height); }};
}

void combined_form(LayerEditorDeps& deps, EditorFrame& frame, const LayerEditTarget& target, WindowAsks& asks) {
  core::CombinedLayer* found = form_layer<core::CombinedLayer>(deps, target, frame.texts);
  if (!found) return;
  core::CombinedLayer& layer = *found;
  const core::localization::Locale& locale = deps.ctx.locale;
  const bool project_layer = std::holds_alternative<edit_target::Project>(target);
  const std::vector<block_widgets::CombinedCandidate> candidates =
      project_layer ? combined_candidates(*deps.ctx.project, locale) : std::vector<block_widgets::CombinedCandidate>{};
  form_head(frame.texts, layer, asks);
  if (project_layer) {
    if (block_widgets::combined_components_editor(layer.components, candidates, frame.texts.combined, deps.textures)) {
      asks.changed = true;
    }
    return;
  }
  // A library entry's references name layers of other projects: shown, not edited.
  const auto* entry = std::get_if<core::ExportedLayer::Combined>(&library_entry(deps).layer->kind);
  if (entry->refs.empty()) ImGui::TextUnformatted(frame.texts.combined.empty.c_str());
  for (const core::NamedLayerRef& ref : entry->refs) ImGui::TextUnformatted(named_ref_label(ref, locale).c_str());
}

}  // namespace detail

std::vector<block_widgets::CombinedCandidate> combined_candidates(const core::TerrainProject& project,
                                                                  const core::localization::Locale& locale) {
  std::vector<block_widgets::CombinedCandidate> out;
  const auto add_list = [&](const auto& list, std::string_view key, auto make_ref, bool stack) {
    const std::string category = locale.get(key).str();
    for (size_t i = 0; i < list.size(); ++i) {
      const size_t value = stack ? i + 1 : i;
      if (value > 255) break;  // a reference holds its position in one byte
      out.push_back({make_ref(static_cast<uint8_t>(value)), candidate_label(category, list[i].name)});
    }
  };
  const auto stack_ref = [](core::LayerKind kind) {
    return [kind](uint8_t id) -> core::CombinedRef { return core::combined_ref::Stack{kind, id}; };
  };
  add_list(project.materials, "combined.cat_material",
           [](uint8_t i) -> core::CombinedRef { return core::combined_ref::Material{i}; }, false);
  add_list(project.biome_defs, "combined.cat_biome",
           [](uint8_t i) -> core::CombinedRef { return core::combined_ref::Biome{i}; }, false);
  add_list(project.ground_covers, "combined.cat_cover", stack_ref(core::LayerKind::GroundCover), true);
  add_list(project.object_layers, "combined.cat_object", stack_ref(core::LayerKind::Object), true);
  add_list(project.resource_layers, "combined.cat_resource", stack_ref(core::LayerKind::Resource), true);
  add_list(project.feature_layers, "combined.cat_feature", stack_ref(core::LayerKind::Feature), true);
  return out;
}

std::string named_ref_label(const core::NamedLayerRef& ref, const core::localization::Locale& locale) {
  if (const auto* m = std::get_if<core::named_ref::Material>(&ref)) {
    return candidate_label(locale.get("combined.cat_material"), m->name);
  }
  if (const auto* b = std::get_if<core::named_ref::Biome>(&ref)) {
    return candidate_label(locale.get("combined.cat_biome"), b->name);
  }
  const auto& s = std::get<core::named_ref::Stack>(ref);
  std::string_view key = "combined.cat_feature";
  if (s.kind == core::LayerKind::GroundCover) key = "combined.cat_cover";
  if (s.kind == core::LayerKind::Object) key = "combined.cat_object";
  if (s.kind == core::LayerKind::Resource) key = "combined.cat_resource";
  return candidate_label(locale.get(key), s.name);
}

}  // namespace quarrend::app::layers_editors
