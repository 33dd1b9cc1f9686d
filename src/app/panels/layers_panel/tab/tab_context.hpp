// What every piece of the Layers tab reaches: `LayersTab`, filled by the application every frame
// (the context, the panel's state, the tools, the editors' and questions' requests, the texture
// store, where tile pictures come from and the operations the tab forwards to), the frame's
// delete request, a grid tile's item, and the name filter.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/kit/shell/active_layer.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "app/panels/layers_panel/layer_requests.hpp"
#include "app/panels/layers_panel/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/layers/rgb.hpp"
#include "core/schematic/schematic.hpp"
#include "render/billboard_snapshot.hpp"
#include "render/block_textures.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {
struct ToolAndLayer;
}  // namespace quarrend::app

namespace quarrend::app::layers_panel {

// Where the tiles' pictures come from. Each may be unset: a tile then shows its colour.
struct TileSources {
  // The 16 × 16 RGBA cell standing for a block id; none when the block sources know no picture.
  std::function<std::optional<render::block_textures::Cell>(std::string_view block)> block_cell;
  // The block sources' reload count (read each frame; a change rebuilds the block pictures).
  std::function<uint64_t()> generation;
  // An offscreen picture of a schematic; none while no renderer can draw one.
  std::function<std::optional<render::Thumbnail>(const core::Schematic&)> thumbnail;
};

// The layers the frame's rows, tiles and menus ask to delete (none: no request this frame).
using DeleteRequest = std::optional<std::vector<ActiveLayer>>;

// Everything the tab reads and writes beside the project.
struct LayersTab {
  AppContext& ctx;
  LayersPanelState& panel;
  ToolAndLayer& tools;
  LayerEditors& editors;
  std::optional<std::vector<ActiveLayer>>& pending_delete;
  std::optional<LayerClearRequest>& pending_clear;
  std::optional<std::vector<ActiveLayer>>& layer_export;
  render::UiTextureStore* textures = nullptr;
  render::TerrainRenderer* renderer = nullptr;
  TileSources sources{};
  std::function<void()> import_from_files{};
  std::function<void()> import_from_project{};
  // The layers library on a category (0 materials, 1 ground covers, 2 biomes, 3 schematics,
  // 4 resources, 5 features, 6 combined), and saving one layer into it.
  std::function<void(uint8_t category)> open_layer_library{};
  std::function<void(const ActiveLayer&)> save_to_library{};
  // Abandons a floating paste before the annotation tool is taken.
  std::function<void()> cancel_float{};

  layers::LayerOpsDeps ops() const { return {ctx, panel, tools, editors, renderer}; }
};

// One tile of the grid: the layer, its name and colour, and whether its own eye is off.
struct GridItem {
  ActiveLayer layer;
  std::string name;
  core::Rgb color{};
  bool hidden = false;
  friend bool operator==(const GridItem&, const GridItem&) = default;
};

// The filter value of a typed filter: its lower-case form, none when empty.
std::optional<std::string> filter_value(std::string_view typed);
// Whether a layer's name passes the filter (full Unicode lower-casing of the name).
bool passes_filter(std::string_view name, const std::optional<std::string>& filter);

}  // namespace quarrend::app::layers_panel
