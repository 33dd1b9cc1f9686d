// The object layer editor: the window in which the user edits one object layer live (name,
// colour, density, rotation, the weighted schematics with their sizes, the selected schematic's
// anchor block and trunk variation) beside an orbit preview of the selected schematic, where a
// hovered voxel shows its block and a double click makes it the anchor.
//
// Every control writes straight into the layer (no working copy, no undo step). A project layer
// is writable only while no background job shares the project; in such a frame the parts that
// need it are skipped and the rest is drawn. A schematic is shared between copies of the
// project, so an anchor edit replaces the entry's schematic with a changed copy.
//
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/kit/keymap/input_frame.hpp"
#include "app/panels/layers_editors/editor_deps.hpp"
#include "app/views/layer_preview/preview_gpu.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "core/layers/objects.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::object_editor {

// Minimum widths of the form and of the preview side, and the limits of the form's share.
inline constexpr float kMinForm = 280.0f;
inline constexpr float kMinPreview = 220.0f;
inline constexpr float kMinShare = 0.25f;

// What the window draws with besides the context and the editors' state, this frame.
struct ObjectEditorDeps {
  AppHost& host;     // the clock of the trunk cycle and its repaints
  InputFrame& input;  // this frame's input, for the preview's camera bindings
  layer_preview::PreviewGpu* gpu = nullptr;  // the schematic preview renderer; none draws no preview
  render::UiTextureStore* textures = nullptr;
  float& split;  // the form's share of the body width, kept by the application
  // The layer-library entry under edit (none: a library target does not resolve).
  layers_editors::LibraryEntry library{};
};

// What the application does after the window, beyond the editors' state.
struct ObjectEditorOutcome {
  bool library_requested = false;  // open the schematics library on this layer
  bool closed = false;             // the user closed the window (a changed library layer is written back)
};

// Draws the editor while `editors.object_editor` is set and applies what the user did.
ObjectEditorOutcome draw_object_editor_dialog(AppContext& ctx, LayerEditors& editors, const ObjectEditorDeps& deps);

// The layer a target names, for reading: a project index in range, or the library entry when it
// is an object layer; none when it does not resolve (the editor then closes).
const core::ObjectLayer* resolve_layer(const AppContext& ctx, const LayerEditTarget& target,
                                       const layers_editors::LibraryEntry& library = {});

// The anchor row of a double-clicked voxel at row `y` of a preview showing `extra` added trunk
// blocks over a stored schematic whose trunk starts at `trunk_base` (none: no trunk): a voxel of
// the added trunk maps back to the trunk base, one above it loses the added blocks.
int32_t stored_anchor_y(int32_t y, std::optional<uint16_t> trunk_base, uint8_t extra);

// The anchor Y the common field shows: that of the first loaded schematic when every loaded one
// agrees, otherwise 0 (also 0 when none is loaded).
int32_t common_anchor_y(const core::ObjectLayer& layer);

// Each loaded schematic's share of the total weight in percent, as the list shows it ("25%");
// empty for a missing schematic or a total of 0.
std::string weight_share(const core::ObjectLayer& layer, size_t entry, float total);
// The sum of max(weight, 0) over the entries whose schematic is loaded.
float loaded_weight_total(const core::ObjectLayer& layer);

}  // namespace quarrend::app::object_editor
