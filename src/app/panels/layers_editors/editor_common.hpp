// What the editor windows and the small layer dialogs share: finding the definition a target
// names (in the project's list of its kind or in the library entry), the name and colour rows,
// and the changed mark's effect. Internal to the layer editors. UI thread only.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/kit/block_widgets/id_edit.hpp"
#include "app/kit/block_widgets/layer_lists.hpp"
#include "app/panels/layers_editors/editor_deps.hpp"

namespace quarrend::app::layers_editors::detail {

template <class T>
std::vector<T>& project_list(core::ProjectDefinitions& p) {
  if constexpr (std::is_same_v<T, core::Material>) {
    return p.materials;
  } else if constexpr (std::is_same_v<T, core::GroundCover>) {
    return p.ground_covers;
  } else if constexpr (std::is_same_v<T, core::BiomeDef>) {
    return p.biome_defs;
  } else if constexpr (std::is_same_v<T, core::ResourceLayer>) {
    return p.resource_layers;
  } else if constexpr (std::is_same_v<T, core::FeatureLayer>) {
    return p.feature_layers;
  } else {
    static_assert(std::is_same_v<T, core::CombinedLayer>, "a layer kind with an editor");
    return p.combined_layers;
  }
}

// The library entry's definition of kind T (a combined entry's layer for CombinedLayer).
template <class T>
T* library_definition(const LibraryEntry& entry) {
  if (!entry.layer) return nullptr;
  if constexpr (std::is_same_v<T, core::CombinedLayer>) {
    auto* combined = std::get_if<core::ExportedLayer::Combined>(&entry.layer->kind);
    return combined ? &combined->layer : nullptr;
  } else {
    return std::get_if<T>(&entry.layer->kind);
  }
}

inline LibraryEntry library_entry(const LayerEditorDeps& deps) {
  return deps.library_entry ? deps.library_entry() : LibraryEntry{};
}

enum class Found : uint8_t { Yes, Missing, Busy };

template <class T>
struct Resolved {
  Found found = Found::Missing;
  T* def = nullptr;
};

// The definition a target names: a library entry of kind T; a project index in range, writable
// only while no job shares the project (Busy otherwise).
template <class T>
Resolved<T> resolve(LayerEditorDeps& deps, const LayerEditTarget& target) {
  if (const auto* p = std::get_if<edit_target::Project>(&target)) {
    if (!deps.ctx.project || p->index >= project_list<T>(*deps.ctx.project).size()) return {};
    core::TerrainProject* project = deps.ctx.project_mut();
    if (!project) return {Found::Busy, nullptr};
    return {Found::Yes, &project_list<T>(*project)[p->index]};
  }
  T* def = library_definition<T>(library_entry(deps));
  return def ? Resolved<T>{Found::Yes, def} : Resolved<T>{};
}

// Whether a target names a definition of kind T at all (busy or not).
template <class T>
bool target_exists(LayerEditorDeps& deps, const LayerEditTarget& target) {
  return resolve<T>(deps, target).found != Found::Missing;
}

// A change's mark: the library entry's changed flag for a library target, the unsaved-changes
// flag for a project target.
void mark_changed(LayerEditorDeps& deps, const LayerEditTarget& target);
// The whole map marked for redrawing.
void redraw_whole_map(LayerEditorDeps& deps);

// "Name" and a text field; "Color" and the colour field with hex entry. True on a change.
bool name_row(std::string_view label, std::string& name);
bool color_row(std::string_view label, core::Rgb& color);

// The window's default place: the screen's work centre minus `half`.
void place_next_window(float half_w, float half_h);

// What one frame of the editor windows looks up once: the texts, the block catalogue and the
// thumbnail view the block widgets borrow.
struct EditorTexts {
  std::string edit_material, edit_cover, edit_resource, edit_feature, edit_combined, not_found, name, color, smooth,
      material_smooth_tooltip, smooth_tooltip, smooth_cfg_tooltip, blocks_weighted, add_block, smooth_block,
      props_tooltip, palette, distribution, offset, thickness, placement, tall, tall_tooltip, hide_above_terrain,
      show_biome_specific;
  block_widgets::DispositionTexts disposition;
  block_widgets::ResourceTexts resource;
  block_widgets::FeatureTexts feature;
  block_widgets::CombinedTexts combined;
  explicit EditorTexts(const core::localization::Locale& locale);
};

struct EditorFrame {
  EditorTexts texts;
  BlockCatalogue blocks;
  block_widgets::BlockThumbs thumbs;
  block_widgets::IdCatalogue catalogue;
};

// What a window asked for this frame besides its edits.
struct WindowAsks {
  bool changed = false;
  bool smooth_cfg = false;
  std::optional<size_t> props_row;
  bool palette = false;
};

// The definition a form edits; none after saying "Layer not found." for a missing layer, or
// silently while a job shares the project.
template <class T>
T* form_layer(LayerEditorDeps& deps, const LayerEditTarget& target, const EditorTexts& texts) {
  const Resolved<T> found = resolve<T>(deps, target);
  if (found.found == Found::Missing) ImGui::TextUnformatted(texts.not_found.c_str());
  return found.def;
}

// The head every form shares: name, colour, a separator.
template <class T>
void form_head(const EditorTexts& texts, T& layer, WindowAsks& asks) {
  if (name_row(texts.name, layer.name)) asks.changed = true;
  if (color_row(texts.color, layer.color)) asks.changed = true;
  ImGui::Separator();
}

}  // namespace quarrend::app::layers_editors::detail
