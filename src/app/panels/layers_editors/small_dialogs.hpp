// The small windows of the layer editors, each drawn while its request field of `LayerEditors`
// is set and closed by its own close button:
//
//   draw_biome_editor_dialog  name, colour and game biome id of one biome
//   draw_smooth_cfg_dialog    the property carrying a smoothed top's height and its number of steps,
//                             for a material or a ground cover
//   draw_block_props_dialog   the block-state properties of one block row of a material or cover
//
// They write straight into the definition like the editor windows. A request whose layer (or
// row) no longer exists is dropped before anything is drawn; while a background job shares the
// project the window shows no editable rows. UI thread only, inside a frame.
#pragma once

#include <cstdint>

#include "app/panels/layers_editors/editor_deps.hpp"

namespace quarrend::app::layers_editors {

// The id editor's memory salt of a biome's game id: 999 for the library's, 1000 + the index for
// a project biome, so two biomes edited one after the other keep separate popups.
uint32_t biome_id_salt(const LayerEditTarget& target);

void draw_biome_editor_dialog(LayerEditorDeps& deps);
void draw_smooth_cfg_dialog(LayerEditorDeps& deps);
void draw_block_props_dialog(LayerEditorDeps& deps);

}  // namespace quarrend::app::layers_editors
