// Where a layer editor's layer lives, and the one rule by which rows, tiles, the add operations,
// the context menu and the library open the editor of a project layer. The editor windows draw
// while their request field (Dialogs) is set and clear it when they close.
//
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "app/kit/shell/active_layer.hpp"
#include "core/layers/layer_ref.hpp"

namespace quarrend::app {

namespace edit_target {
struct Project {
  uint64_t index = 0;  // 0-based position in the project's list of the editor's kind
  friend bool operator==(const Project&, const Project&) = default;
};
// The layers library's loaded copy under edit (nothing while the library has none loaded).
struct Library {
  friend bool operator==(const Library&, const Library&) = default;
};
}  // namespace edit_target

using LayerEditTarget = std::variant<edit_target::Project, edit_target::Library>;

// The smoothing dialog's request: a material or a ground cover (`LayerCat::Material`, `Cover`).
struct SmoothConfigRequest {
  core::LayerCat cat = core::LayerCat::Material;
  LayerEditTarget target;
  friend bool operator==(const SmoothConfigRequest&, const SmoothConfigRequest&) = default;
};
// The block-property dialog's request: one block row of a material or ground cover.
struct BlockPropsRequest {
  core::LayerCat cat = core::LayerCat::Material;
  LayerEditTarget target;
  uint64_t row = 0;
  friend bool operator==(const BlockPropsRequest&, const BlockPropsRequest&) = default;
};

// The editor windows' requests (each none while its window is closed) and the object editor's
// view state that opening an object layer resets.
struct LayerEditors {
  std::optional<LayerEditTarget> material_editor;
  std::optional<LayerEditTarget> cover_editor;
  std::optional<LayerEditTarget> resource_editor;
  std::optional<LayerEditTarget> feature_editor;
  std::optional<LayerEditTarget> combined_editor;
  std::optional<LayerEditTarget> object_editor;
  std::optional<LayerEditTarget> biome_editor;
  std::optional<SmoothConfigRequest> smooth_cfg_request;
  std::optional<BlockPropsRequest> block_props_request;
  // The schematic import's object layer (taken by the dialog host).
  std::optional<LayerEditTarget> schematic_import;

  std::optional<uint64_t> object_selected_entry;
  float orbit_yaw = 0.7853982F;
  float orbit_pitch = 0.5F;
  float orbit_distance = 0.0F;  // 0 or less: the next preview frame re-frames the schematic
  std::array<float, 3> orbit_pan{};  // added to the schematic's centre to give the orbit target
};

// Opens (or retargets) the editor of a project layer: materials, biomes and stacked layers with
// an id; erasers, annotations, liquids and `NoLayer` open nothing. An object layer's editor
// starts on its first schematic entry with the preview re-framed.
void open_layer_editor(LayerEditors& editors, const ActiveLayer& layer);

// After the deletion of `removed` (a material or biome index, a stack id from 1): requests naming
// it close, those naming a later layer of its kind move down with it, so no window is left
// editing a neighbour.
void follow_layer_deletion(LayerEditors& editors, core::LayerRef removed);

}  // namespace quarrend::app
