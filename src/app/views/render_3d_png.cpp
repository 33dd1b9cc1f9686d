// The current project (the live preview's while it exists) drawn in 3D offscreen from an orbit camera through the terrain renderer's
// snapshot view, read back and encoded as PNG. The save's thumbnail and the agents' 3D previews
// both come from here.
#include "app/views/render_3d_png.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/views/thumbnail.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "core/platform/log.hpp"
#include "render/gpu/gpu_error.hpp"
#include "render/paint_callback.hpp"
#include "render/terrain/lod.hpp"
#include "render/terrain/picture_draw.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::app::views {
namespace {

constexpr int kMaxPreparePasses = 4096;
constexpr float kPreviewLodFactor = 15.0f;
// The save's picture is drawn in pieces of this many patches, as many a frame as fit in the share
// below (at least one): on the software rasteriser a piece costs a few milliseconds.
constexpr uint32_t kPiecePatches = 4;
constexpr std::chrono::milliseconds kFrameShare{12};
// The cells of water blocks one share of the save reads before its pieces are drawn: a 4096² map
// seen whole meets 4 Mi of them, 0.15–0.25 s in one frame on a core shared with other work.
constexpr uint64_t kShareWaterCells = uint64_t{1} << 18;

// How far a preparation goes: a whole picture reads every water block its patches meet; a share
// of the save's reads a few and leaves the rest to the next shares.
enum class Settle { Whole, Share };

// What a preparation left: the terrain's GPU record it was pumped into, and whether pages the
// picture shows still wait for their uploads (a share's single pass leaves them to the next).
struct Prepared {
  render::terrain3d::TerrainGpu* gpu = nullptr;
  bool pending = false;
};

// The snapshot view prepared for the camera over the project drawn: the request made and the
// prepare passes run until nothing is pending, or for a share one pass of them: each pass drains
// what is left of the frame's page budget or at least a couple of pages, so after an edit of the
// whole map the passes of one frame would build every page the picture sees on this thread.
// `passes` counts the passes made for one picture over all its shares.
Result<Prepared> prepare_snapshot(const AppContext& ctx, const SnapshotDeps& deps, const core::TerrainProject& drawn,
                                  const render::Camera3D& camera, uint32_t width, uint32_t height, bool cover,
                                  Settle settle, int& passes) {
  render::TerrainRenderer& renderer = deps.renderer;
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
    // The save's picture samples no finer than its pixels, from the pages the views keep resident
    // and the coarse pyramid, and never streams whole pages at full detail.
    request.finest_level = render::picture_level(std::max(drawn.width, drawn.depth), std::max(width, height));
    request.claim_fine_slots = false;
  }

  auto* gpu = deps.callback_resources.find<render::terrain3d::TerrainGpu>();
  if (!gpu) return Error(ErrorKind::Unsupported, "terrain GPU resources are unavailable");
  render::RenderState& rs = *deps.render_state;
  // Each pass drains a bounded batch of page uploads; a big map needs many before every page the
  // camera sees is resident. A whole picture goes on while water blocks under its patches are
  // unread: those patches would draw their water pass, which is not the settled picture.
  bool pending = false;
  for (int pass = 0; passes < kMaxPreparePasses; ++pass) {
    render::FrameRequest each = request;  // prepare may rewrite the billboard axes
    if (settle == Settle::Share) each.water_cells = pass == 0 ? kShareWaterCells : 0;
    pending = renderer.prepare(drawn, each);
    renderer.pump_gpu(*gpu, rs.device, rs.queue, render::kViewSnapshot);
    ++passes;
    if (settle == Settle::Share || (!pending && !renderer.water_owed)) break;
  }
  // Past the passes' limit the picture is drawn with what is resident, as it always was.
  return Prepared{gpu, pending && passes < kMaxPreparePasses};
}

// The project drawn, as the views draw it: the live preview's while it exists.
std::shared_ptr<const core::TerrainProject> drawn_project(const AppContext& ctx) {
  return ctx.preview_project ? ctx.preview_project : ctx.project;
}

void log_skipped(const std::string& why) { core::log::info("[thumbnail] project thumbnail skipped: " + why); }

// The save's picture between frames: the camera it is drawn from, then once prepared the target
// that keeps what the pieces drew so far.
struct SaveDrawing {
  SnapshotDeps deps;
  std::shared_ptr<const core::TerrainProject> drawn;
  render::Camera3D camera;
  const bool* device_lost = nullptr;
  std::optional<render::PictureDraw> picture;
  bool ended = false;
  int passes = 0;  // prepare passes made so far, over all the shares
};

// One frame's share of the save's picture, or all of it with `finish`: the first shares prepare
// the snapshot view until it has read the water under its patches, the next ones draw pieces.
// Once it is done, the PNG encoder for the save's
// worker. A device lost or a project replaced meanwhile (a load, the preview's next run) ends it
// without a thumbnail: what is drawn would show neither project.
std::optional<ThumbnailDone> step_drawing(SaveDrawing& d, const AppContext& ctx, bool finish) {
  render::TerrainRenderer& renderer = d.deps.renderer;
  auto give_up = [&](const std::string& why) {
    log_skipped(why);
    d.picture.reset();
    d.ended = true;
    renderer.forget_view(render::kViewSnapshot);
    return ThumbnailDone{};
  };
  if (*d.device_lost || render::gpu_error::LOST.load()) return give_up("the GPU device is lost");
  if (!d.deps.render_state) return give_up("no GPU render state");
  if (drawn_project(ctx) != d.drawn) return give_up("the project drawn was replaced");
  render::RenderState& rs = *d.deps.render_state;
  constexpr uint32_t side = thumbnail::kSaveSide;
  if (!d.picture) {
    // A picture finished at once gets the passes a whole picture has, whatever the shares made.
    int whole_passes = 0;
    Result<Prepared> prepared = prepare_snapshot(ctx, d.deps, *d.drawn, d.camera, side, side, false,
                                                 finish ? Settle::Whole : Settle::Share,
                                                 finish ? whole_passes : d.passes);
    if (!prepared) return give_up(prepared.error().to_string());
    // Drawn now, the patches over the water blocks not read yet would draw their water pass, which
    // along the map's border speckles the ground's wall with water: another picture each time, by
    // how many blocks the shares before had read. Pages still to build wait for the next shares.
    if (!finish && (prepared->pending || renderer.water_owed)) return std::nullopt;
    Result<render::PictureDraw> picture = render::PictureDraw::begin(*prepared->gpu, rs.device, render::kViewSnapshot,
                                                                     side, side, render::kViewFormat, kPiecePatches);
    if (!picture) return give_up(picture.error().to_string());
    d.picture = std::move(picture).value();
    if (!finish) return std::nullopt;
  }
  auto* gpu = d.deps.callback_resources.find<render::terrain3d::TerrainGpu>();
  if (!gpu) return give_up("terrain GPU resources are unavailable");
  if (!finish) {
    const auto until = std::chrono::steady_clock::now() + kFrameShare;
    do {
      d.picture->draw(*gpu, rs.device, rs.queue, 1);
    } while (d.picture->pieces_left() > 0 && std::chrono::steady_clock::now() < until);
    if (d.picture->pieces_left() > 0) return std::nullopt;
  }
  Result<std::vector<uint8_t>> rgba = d.picture->finish(*gpu, rs.device, rs.queue);
  if (!rgba) return give_up(rgba.error().to_string());
  d.picture.reset();
  d.ended = true;
  renderer.forget_view(render::kViewSnapshot);
  auto pixels = std::make_shared<const std::vector<uint8_t>>(std::move(rgba).value());
  return ThumbnailDone{[pixels]() -> std::optional<Bytes> {
    Result<Bytes> png = thumbnail::encode_png(*pixels, side, side);
    if (!png) {
      log_skipped(png.error().to_string());
      return std::nullopt;
    }
    return std::move(png).value();
  }};
}

}  // namespace

Result<Bytes> render_3d_png(const AppContext& ctx, const SnapshotDeps& deps, const render::Camera3D& camera,
                            uint32_t width, uint32_t height, bool cover) {
  render::TerrainRenderer& renderer = deps.renderer;
  if (!deps.render_state) return Error(ErrorKind::Unsupported, "no GPU render state");
  // Held for the whole call: a job adopted meanwhile cannot free the map being drawn. The live
  // preview's project while it exists, as the views draw it: the renderer's pages hold it then.
  const std::shared_ptr<const core::TerrainProject> drawn = drawn_project(ctx);
  if (!drawn || drawn->width == 0 || drawn->depth == 0) return Error(ErrorKind::InvalidData, "empty project");
  int passes = 0;
  Result<Prepared> prepared = prepare_snapshot(ctx, deps, *drawn, camera, width, height, cover, Settle::Whole, passes);
  if (!prepared) return std::move(prepared).error();
  render::RenderState& rs = *deps.render_state;
  Result<std::vector<uint8_t>> rgba = renderer.render_offscreen(*prepared->gpu, rs.device, rs.queue, render::kViewSnapshot,
                                                                width, height, render::kViewFormat);
  renderer.forget_view(render::kViewSnapshot);
  if (!rgba) return std::move(rgba).error();
  return thumbnail::encode_png(*rgba, width, height);
}

ThumbnailSteps save_thumbnail(const AppContext& ctx, const SnapshotDeps& deps, const bool& device_lost) {
  // A lost device answers nothing: the save must not wait on it or draw with it.
  if (device_lost || render::gpu_error::LOST.load()) {
    log_skipped("the GPU device is lost");
    return nullptr;
  }
  if (!deps.render_state) {
    log_skipped("no GPU render state");
    return nullptr;
  }
  const std::shared_ptr<const core::TerrainProject> drawn = drawn_project(ctx);
  if (!drawn || drawn->width == 0 || drawn->depth == 0) {
    log_skipped("empty project");
    return nullptr;
  }
  auto d = std::make_shared<SaveDrawing>(
      SaveDrawing{deps, drawn, thumbnail::camera(*ctx.project), &device_lost, std::nullopt, false});
  return [d, &ctx](bool finish) -> std::optional<ThumbnailDone> {
    if (d->ended) return ThumbnailDone{};
    return step_drawing(*d, ctx, finish);
  };
}

}  // namespace quarrend::app::views
