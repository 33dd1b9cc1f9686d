// The structural changes the layers panel makes to the project's layer lists: adding a layer of
// any kind with its defaults, duplicating one, deleting one with everything that names layers by
// position renumbered, and erasing layers or a whole category from the map as one undoable step.
// Deleting and erasing are asked first: requests wait in the dialogs' record until their
// question is confirmed.
//
// Every change needs the project alone: while a job shares it nothing changes and the status line
// says the project is busy. UI thread only.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/panels/layers_panel/edit_target.hpp"
#include "app/panels/layers_panel/layer_requests.hpp"
#include "app/panels/layers_panel/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/result.hpp"

namespace quarrend::app {
struct ToolAndLayer;
}  // namespace quarrend::app

namespace quarrend::render {
struct TerrainRenderer;
}

namespace quarrend::app::layers {

// What the operations change beside the project; the renderer is none where nothing is drawn.
struct LayerOpsDeps {
  AppContext& ctx;
  LayersPanelState& panel;
  ToolAndLayer& tools;
  LayerEditors& editors;
  render::TerrainRenderer* renderer = nullptr;
};

// A kind holds at most this many layers (cells store 8-bit indices, stack ids 1..255).
inline constexpr size_t kMaxPlaneLayers = 256;
inline constexpr size_t kMaxStackLayers = 255;

// Append a layer with the kind's defaults, list it last, make it active and open its editor;
// biomes and stacked layers also pick paint unless a painting tool is current. A full kind
// changes nothing and says so.
void add_material(LayerOpsDeps d);
void add_biome(LayerOpsDeps d);
void add_stack_layer(LayerOpsDeps d, core::LayerKind kind);

// Append a deep copy named with `suffix` added, listed last; the active layer, the editors and
// the tool stay. Erasers, liquids, annotations, `NoLayer` and missing layers do nothing.
void duplicate_layer(LayerOpsDeps d, const ActiveLayer& layer, std::string_view suffix);

// Removes one layer at once: its cells fall back (material or biome 0, no layer), later positions
// move down in the cells, the order lists, the flags, the active layer, the editors' requests,
// combined components and node parameters; the undo history is emptied. The default material and
// biome, erasers, liquids and missing layers are refused without effect (an error).
Status delete_layer(LayerOpsDeps d, const ActiveLayer& layer);

// Files a deletion request: highest position first, each layer once, so deleting one after the
// other never moves an entry still to come.
void request_delete_layers(std::optional<std::vector<ActiveLayer>>& pending, std::vector<ActiveLayer> layers);

// Carries out a confirmed erasure: the definitions stay, the cells fall back; one undo step.
Status erase_from_map(LayerOpsDeps d, const LayerClearRequest& request);

// The questions, drawn each frame while their request is pending; a confirmed one runs above.
void draw_delete_layer_dialog(LayerOpsDeps d, std::optional<std::vector<ActiveLayer>>& pending);
void draw_clear_layer_dialog(LayerOpsDeps d, std::optional<LayerClearRequest>& pending);

}  // namespace quarrend::app::layers
