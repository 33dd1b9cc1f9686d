// The window's colour-map export: the menu's request starts it (a save dialog, the view settings
// captured), then the dialog host draws one tile of the map per frame with the window's own
// renderer, so the window stays responsive. A PNG is written a band of tile rows at a time as the
// bands are drawn, so a map of any size gives its file; the image of another format named by the
// extension is held whole and written at the end. The command line's colour map draws the same tiles on a device of its own.
// Free functions over the application's context and what they draw with.
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/map_tools/tools/tool.hpp"
#include "render/paint_callback.hpp"
#include "render/render_state.hpp"
#include "render/terrain/layer_visibility.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::colormap_export {

// The time one frame gives the rounds of a tile's preparation (at least one round is made): the
// pages of a big map's tile stream in over a few frames, where drained in one they held it long.
inline constexpr std::chrono::milliseconds kPrepareBudget{60};
// The time one frame gives the drawing of a tile's rows: a 2048² tile took two seconds on the
// software rasteriser, drawn in one pass.
inline constexpr std::chrono::milliseconds kRowsBudget{100};

// The least band whose rows are written on a worker while the next band is drawn: a smaller one
// is encoded and written in less than a frame, in the frame that ends it.
inline constexpr uint64_t kBehindBandBytes = uint64_t{4} << 20;

// What the export draws with: the window's renderer, GPU state and terrain records, and the test
// stand-ins for the device's texture limit, for the tile drawing and for the preparation's time a
// frame (kPrepareBudget when none).
struct MapDrawing {
  render::TerrainRenderer& renderer;
  std::optional<render::RenderState>& render_state;
  render::CallbackResources& callback_resources;
  const std::optional<uint32_t>& texture_limit_override;
  const ColormapTileRenderer& tile_renderer;
  const std::optional<std::chrono::nanoseconds>& prepare_budget;
};

// The view settings a start captures besides the options: the layers shown, whether the live
// node preview is on, and the current tool.
struct ViewSettings {
  render::LayerVisibility visibility;
  bool live_preview = false;
  Tool tool = Tool::None;
};

// The largest 2D texture of the GUI's device (or the stand-in when set); none without a GPU render
// state.
std::optional<uint32_t> texture_limit(const std::optional<render::RenderState>& render_state,
                                      const std::optional<uint32_t>& override_limit);
// Once per frame: takes the menu's `request` and starts the export (save dialog, captured
// settings) unless an export runs, then draws one tile while the export runs.
void step(bool& request, AppContext& ctx, AppHost& host, const MapDrawing& drawing,
          const std::function<ViewSettings()>& views);
void start(AppContext& ctx, const MapDrawing& drawing, const ViewSettings& views);
// One tile, and at the end the image written (or the failure on the status line).
void step_job(AppContext& ctx, AppHost& host, const MapDrawing& drawing);
// Prepares the tile's view with the window's renderer, a round at a time (at least one) until
// `budget` has passed, counting them in `job.tile_rounds`: true once no upload is owed or the tile
// has had render::kMapTileRounds rounds, so that its rows may be drawn in this frame as the
// offscreen map draws its tiles. Fails without the GPU render state or the terrain's GPU record.
[[nodiscard]] Result<bool> prepare_tile(const MapDrawing& drawing, ColormapExportJob& job, const render::MapTile& tile,
                                        std::chrono::nanoseconds budget);
// Draws the next band of the prepared tile's rows into `job.tile_draw` (begun with the first),
// its rows chosen by the last band's time to take about `budget`; true once every row is drawn.
// Fails like prepare_tile.
[[nodiscard]] Result<bool> draw_tile_rows(const MapDrawing& drawing, ColormapExportJob& job, const render::MapTile& tile,
                                          std::chrono::nanoseconds budget);
// The drawn tile's RGBA rows, top row first, read back.
[[nodiscard]] Result<std::vector<uint8_t>> read_tile(const MapDrawing& drawing, const ColormapExportJob& job);

}  // namespace quarrend::app::colormap_export
