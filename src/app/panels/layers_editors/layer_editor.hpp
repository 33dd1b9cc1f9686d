// The layer editor windows: one per kind (material, ground cover, resource, feature, combined),
// open while the kind's field of `LayerEditors` names a layer, and the three small dialogs they
// open (biome editor, smoothing settings, block properties; small_dialogs.hpp).
//
// Editing is live: every control writes straight into the definition the project (or the layer
// library's entry under edit) holds; there is no working copy, no OK or Cancel and no undo entry.
// A project layer is changed only while no background job shares the project: in a frame where
// one does, the form is empty. After each window the dialog applies what it asked for (the
// unsaved-changes mark, a whole-map redraw when a material's smoothing starts or stops raising the
// terrain, the smoothing, block-property and palette requests, closing).
//
//   LayerEditorDeps           what the windows reach beside the project (editor_deps.hpp)
//   draw_layer_editor_dialog  the five windows in their order, once per frame
//   edited_material_mut /     the definition under edit, for the palette browser and the small
//   edited_cover_mut          dialogs; none while it cannot be changed
//   block_catalogue /         what the application's block provider offers the id fields and
//   block_lab                 the single-block layers' colour
//
// UI thread only, inside a frame.
#pragma once

#include <optional>
#include <string_view>

#include "app/panels/layers_editors/editor_deps.hpp"
#include "core/color/lab.hpp"
#include "render/block_provider.hpp"

namespace quarrend::app::layers_editors {

void draw_layer_editor_dialog(LayerEditorDeps& deps);

core::Material* edited_material_mut(LayerEditorDeps& deps, const LayerEditTarget& target);
core::GroundCover* edited_cover_mut(LayerEditorDeps& deps, const LayerEditTarget& target);

// Every block id the provider knows, and the ids of its colour list (the full cubes) in its order.
BlockCatalogue block_catalogue(render::BlockProvider& provider);
// The mean colour of the block's appearance record; none without a record or a colour.
std::optional<core::color::Lab> block_lab(render::BlockProvider& provider, std::string_view id);

}  // namespace quarrend::app::layers_editors
