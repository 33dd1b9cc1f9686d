// The graph image's tiles drawn on the GPU: the recorded canvas shapes rendered offscreen through
// the GUI's render state and read back as RGBA rows. UI thread only (the device's thread).
#pragma once

#include "app/panels/nodes_panel/drawing/capture.hpp"
#include "render/render_state.hpp"

namespace quarrend::app::nodes_panel {

// A tile renderer drawing on `state`'s device; the state must outlive it.
TileRenderer gpu_tile_renderer(const render::RenderState& state);

// The capture's surroundings in the running program: the screen's pixel density, half the free
// memory as the picture's limit, tiles drawn on `state` (none without a render state) and the
// picture handed to the desktop's clipboard tool (wl-copy under Wayland, else xclip) through the
// native services. The state must outlive the result.
CaptureServices graph_capture_services(AppContext& ctx, const render::RenderState* state);

}  // namespace quarrend::app::nodes_panel
