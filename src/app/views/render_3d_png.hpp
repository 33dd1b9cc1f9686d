// The current project drawn in 3D offscreen through the terrain renderer's snapshot view, read
// back and encoded as PNG: the save's thumbnail (drawn over several frames) and the agents' 3D
// previews (in one call).
// UI thread only; render_3d_png blocks until the image is read back.
#pragma once

#include <cstdint>
#include <optional>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/job_slots.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"
#include "render/paint_callback.hpp"
#include "render/render_state.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::views {

// What the snapshot draws with: the renderer, the window's device and the terrain's GPU record.
struct SnapshotDeps {
  render::TerrainRenderer& renderer;
  std::optional<render::RenderState>& render_state;
  render::CallbackResources& callback_resources;
};

// The project drawn from `camera` at width × height as 8-bit RGB PNG bytes. `cover`: ground-cover
// models, object billboards and near blocks too. Fails with "no GPU render state", "empty
// project", "terrain GPU resources are unavailable" or the read-back's or encoder's error; leaves
// no frame of the snapshot view behind.
[[nodiscard]] Result<Bytes> render_3d_png(const AppContext& ctx, const SnapshotDeps& deps, const render::Camera3D& camera,
                                          uint32_t width, uint32_t height, bool cover);
// The save's thumbnail: the picture render_3d_png makes with the framing camera at 512 × 512
// without covers, drawn a share per call (each call a frame's share: the first prepares the view,
// the next draw about 12 ms of it each), its PNG encoded by the save's worker. None once the device is lost or
// when it cannot be drawn, with "[thumbnail] project thumbnail skipped: <why>" in the log; a
// device lost or a project drawn replaced before it is done ends it the same way. The snapshot
// view stays prepared until the picture is done: whatever else draws that view finishes it first.
// `ctx`, `deps` and `device_lost` outlive the steps.
ThumbnailSteps save_thumbnail(const AppContext& ctx, const SnapshotDeps& deps, const bool& device_lost);

}  // namespace quarrend::app::views
