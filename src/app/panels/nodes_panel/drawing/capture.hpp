// The graph image: a capture pass of the canvas records its shapes (`take_scene_shapes`), and the
// next canvas pass renders them offscreen tile by tile at the screen's pixel density (lower when
// the picture would pass 64 million pixels) and puts the PNG on the system clipboard
// (`copy_graph_capture`).
//
// UI thread only; the GPU work is submitted and read back synchronously.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"
#include "app/panels/nodes_panel/drawing/capture_shapes.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::app::nodes_panel {

inline constexpr double kCapturePixelBudget = 64'000'000.0;
inline constexpr uint32_t kCaptureTile = 2048;
inline constexpr float kCaptureMargin = 24.0f;

// Copies what the open layer drew so far, with a background rectangle over the union of the
// shapes grown by the margin in front; clips the layer's own shapes to the visible rectangle
// (drawing coordinates) so the frame looks normal on screen.
CaptureShapes take_scene_shapes(const CanvasLayer& layer, ImVec2 visible_min, ImVec2 visible_max, ImU32 background);

// The picture's density and size for a rectangle of w × h drawing units at p pixels per point:
// k = min(sqrt(budget / (w·h·p²)), 1) · p, W = ceil(w·k), H = ceil(h·k) (saturating), and the
// origin's pixel offset floor(R.min · k).
struct CapturePlan {
  double k = 1.0;
  uint32_t width = 0, height = 0;
  double ox = 0.0, oy = 0.0;
};
CapturePlan plan_capture(const std::array<float, 4>& rect, float px_per_point);

// One tile: the shapes seen through the window at `display_pos` (drawing units) of `display_size`,
// at k pixels per unit, into width × height tightly packed RGBA rows, top row first.
struct CaptureTile {
  ImVec2 display_pos, display_size;
  float k = 1.0f;
  uint32_t width = 0, height = 0;
};
using TileRenderer = std::function<Result<std::vector<uint8_t>>(const CaptureShapes&, const CaptureTile&)>;

// Renders the plan tile by tile (tiles of at most `tile` pixels a side) into one W × H RGBA
// picture. Refuses before allocating when the picture exceeds `memory_limit` bytes, and fails on
// a tile that comes back short instead of copying past it.
[[nodiscard]] Result<std::vector<uint8_t>> render_capture(const CaptureShapes& shapes, const CapturePlan& plan,
                                                          uint32_t tile, uint64_t memory_limit,
                                                          const TileRenderer& render_tile);

// What the offscreen step needs of its surroundings.
struct CaptureServices {
  float px_per_point = 1.0f;
  uint32_t tile = kCaptureTile;
  uint64_t memory_limit = UINT64_MAX;
  TileRenderer render_tile;  // none: no GPU render state, nothing is copied
  // Puts PNG bytes on the system clipboard.
  std::function<Result<void>(const Bytes& png)> put_png;
};

// The offscreen step: nothing for empty shapes or without a renderer; otherwise the picture on
// the clipboard and "nodes.capture_copied", or "nodes.capture_failed" with the reason and nothing
// copied.
void copy_graph_capture(AppContext& ctx, const CaptureShapes& shapes, const CaptureServices& services);

}  // namespace quarrend::app::nodes_panel
