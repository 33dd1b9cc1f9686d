// The current project (the live preview's while it exists) drawn in 3D offscreen from an orbit camera through the terrain renderer's
// snapshot view, read back and encoded as PNG. The save's thumbnail and the agents' 3D previews
// both come from here.
#include "app/views/render_3d_png.hpp"

#include <algorithm>
#include <cmath>

#include "app/views/thumbnail.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "core/platform/log.hpp"
#include "render/gpu/gpu_error.hpp"
#include "render/paint_callback.hpp"
#include "render/terrain/lod.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::app::views {
namespace {

constexpr int kMaxPreparePasses = 4096;
constexpr float kPreviewLodFactor = 15.0f;

}  // namespace

Result<Bytes> render_3d_png(const AppContext& ctx, const SnapshotDeps& deps, const render::Camera3D& camera,
                            uint32_t width, uint32_t height, bool cover) {
  render::TerrainRenderer& renderer = deps.renderer;
  if (!deps.render_state) return Error(ErrorKind::Unsupported, "no GPU render state");
  // Held for the whole call: a job adopted meanwhile cannot free the map being drawn. The live
  // preview's project while it exists, as the views draw it: the renderer's pages hold it then.
  const std::shared_ptr<const core::TerrainProject> drawn = ctx.preview_project ? ctx.preview_project : ctx.project;
  if (!drawn || drawn->width == 0 || drawn->depth == 0) return Error(ErrorKind::InvalidData, "empty project");

  render::FrameRequest request;
  request.view = render::kViewSnapshot;
  const float aspect = height == 0 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);
  request.view_proj = camera.view_proj(std::max(aspect, 0.1f));
  request.eye = camera.eye();
  const auto [right, up] = render::camera::right_up(request.eye, camera.target);
  request.bb_right = right;
  request.bb_up = up;
  request.sun = viewport_helpers::sun_direction(ctx.options.sun_time, ctx.options.sun_azimuth);
  // Every layer, water and lava, whatever the layers panel hides: the picture stands for the file.
  request.visibility = render::LayerVisibility{};
  request.lod_factor = kPreviewLodFactor;
  request.selection_tint = 0.0f;
  request.object_tint = false;
  request.textures = true;
  request.spawn_marker = false;
  request.cover_tint = false;
  request.selection = nullptr;
  if (cover) {
    request.blocky_distance = 100.0f;
    request.billboard_distance = 1600.0f;
    request.cover_distance = 1600.0f;
    request.billboards = true;
    request.cover_models = true;
    // The covers were built around the interactive camera; rebuild them around this one.
    renderer.cover_radius = -1.0f;
    renderer.covers_dirty = true;
  } else {
    request.blocky_distance = 0.0f;
    request.billboard_distance = 0.0f;
    request.cover_distance = 0.0f;
    request.billboards = false;
    request.cover_models = false;
    // The save's picture costs one frame: it samples no finer than its pixels, from the pages the
    // views keep resident and the coarse pyramid, and never streams whole pages at full detail.
    request.finest_level = render::picture_level(std::max(drawn->width, drawn->depth), std::max(width, height));
    request.claim_fine_slots = false;
  }

  auto* gpu = deps.callback_resources.find<render::terrain3d::TerrainGpu>();
  if (!gpu) return Error(ErrorKind::Unsupported, "terrain GPU resources are unavailable");
  render::RenderState& rs = *deps.render_state;
  // Each pass drains a bounded batch of page uploads; a big map needs many before every page the
  // camera sees is resident.
  for (int pass = 0; pass < kMaxPreparePasses; ++pass) {
    render::FrameRequest each = request;  // prepare may rewrite the billboard axes
    const bool pending = renderer.prepare(*drawn, each);
    renderer.pump_gpu(*gpu, rs.device, rs.queue, render::kViewSnapshot);
    if (!pending) break;
  }
  Result<std::vector<uint8_t>> rgba = renderer.render_offscreen(*gpu, rs.device, rs.queue, render::kViewSnapshot,
                                                                width, height, render::kViewFormat);
  renderer.forget_view(render::kViewSnapshot);
  if (!rgba) return std::move(rgba).error();
  return thumbnail::encode_png(*rgba, width, height);
}

std::optional<Bytes> save_thumbnail(const AppContext& ctx, const SnapshotDeps& deps, bool device_lost) {
  // A lost device answers nothing: the save must not wait on it or draw with it.
  if (device_lost || render::gpu_error::LOST.load()) {
    core::log::info("[thumbnail] project thumbnail skipped: the GPU device is lost");
    return std::nullopt;
  }
  Result<Bytes> png =
      render_3d_png(ctx, deps, thumbnail::camera(*ctx.project), thumbnail::kSaveSide, thumbnail::kSaveSide, false);
  if (!png) {
    core::log::info("[thumbnail] project thumbnail skipped: " + png.error().to_string());
    return std::nullopt;
  }
  return std::move(png).value();
}

}  // namespace quarrend::app::views
