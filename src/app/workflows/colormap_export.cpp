// The window's colour-map export: the menu's request starts it (a save dialog, the view settings
// captured), then the dialog host draws one tile of the map per frame with the window's own
// renderer, so the window stays responsive, and the finished image is written in the format its
// extension names. The command line's colour map draws the same tiles on a device of its own.
#include <string>
#include <utility>

#include "app/commands/tool_def.hpp"
#include "app/quarrend_app.hpp"
#include "app/views/viewport_helpers.hpp"
#include "app/shell/project_files.hpp"
#include "core/text/utf8.hpp"
#include "io/image/encode.hpp"
#include "render/paint_callback.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::app {
namespace {


uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

uint64_t colormap_tiles(uint64_t width, uint64_t depth, uint32_t max_dimension) {
  const uint32_t tile = render::project_map_tile(max_dimension);
  return ceil_div(width, tile) * ceil_div(depth, tile);
}

std::optional<uint32_t> QuarrendApp::gpu_texture_limit() const {
  if (texture_limit_override) return texture_limit_override;
  if (!render_state) return std::nullopt;
  return render_state->device.limits().max_texture_dimension_2d;
}

void QuarrendApp::step_colormap_export(AppHost& host) {
  if (dialogs.export_colormap_request) {
    dialogs.export_colormap_request = false;
    start_colormap_export(host);
  }
  if (jobs.colormap) step_colormap_job(host);
}

void QuarrendApp::start_colormap_export(AppHost&) {
  if (jobs.world_export || jobs.colormap) return;
  const std::optional<uint32_t> limit = gpu_texture_limit();
  if (!limit) {
    set_status(locale.getf("status.colormap_export_failed", {"no GPU render state"}));
    return;
  }
  if (!project || project->width == 0 || project->depth == 0) return;

  std::string proposed = files::sanitize_folder_name(project->name);
  if (proposed.empty()) proposed = "world";
  const platform::FileFilter filter{locale.get("file.filter_png").str(), {"png"}};
  const std::filesystem::path start = options.heightmap_path ? std::filesystem::path(*options.heightmap_path)
                                                             : std::filesystem::path();
  std::optional<std::filesystem::path> chosen =
      services->pick_save_file(locale.get("menu.export_colormap").str(), {filter}, proposed + ".png", start);
  if (!chosen) return;
  if (!chosen->has_extension()) *chosen += ".png";

  // The whole image is held until the end: refused before it is allocated when it would not fit.
  const uint64_t width = project->width, depth = project->depth;
  const uint64_t budget = core::planes::usable_bytes(services->ram_status());
  if (width > UINT32_MAX || depth > UINT32_MAX || width * depth > budget / 3) {
    set_status(locale.getf("status.colormap_export_failed",
                           {"the " + std::to_string(width) + " x " + std::to_string(depth) + " image needs " +
                            std::to_string(width * depth * 3) + " bytes, " + std::to_string(budget) +
                            " are available"}));
    return;
  }

  ColormapExportJob job;
  job.path = std::move(*chosen);
  job.width = static_cast<uint32_t>(width);
  job.depth = static_cast<uint32_t>(depth);
  job.tile_size = render::project_map_tile(*limit);
  job.tiles_total = colormap_tiles(width, depth, *limit);
  job.pixels.assign(width * depth * 3, 0);
  job.visibility = layer_visibility();
  job.project = live_preview && preview_project ? preview_project : SharedProject(project);
  job.contour_interval = options.show_contours ? static_cast<float>(options.contour_step) : 0.0f;
  job.sun_dir = viewport_helpers::sun_direction(options.sun_time, options.sun_azimuth);
  job.billboards = options.object_render != core::ObjectRender::Color;
  job.object_colors = options.object_render != core::ObjectRender::Billboard;
  job.block_textures = options.show_block_textures;
  // Drawn when the selection tool is active or the overlay is on and something is selected; the
  // application keeps no cell selection yet, so nothing is selected.
  const bool has_selection = false;
  job.selection_weight = (tools.tool == Tool::Select || options.show_selection_overlay) && has_selection ? 1.0f : 0.0f;
  status_progress_label = locale.get("progress.exporting_colormap").str();
  status_progress_done = 0;
  status_progress_total = job.tiles_total;
  jobs.colormap = std::move(job);
}

void QuarrendApp::step_colormap_job(AppHost& host) {
  ColormapExportJob job = std::move(*jobs.colormap);
  jobs.colormap.reset();
  host.request_repaint();

  const auto fail = [this](const Error& error) {
    status_progress_total = 0;
    renderer.forget_view(render::kViewColorMap);
    set_status(locale.getf("status.colormap_export_failed", {error.to_string()}));
  };
  if (!gpu_texture_limit()) return fail(Error::other("no GPU render state"));

  const render::MapTile tile = render::map_tile_at(job.width, job.depth, job.tile_size, job.tile_x, job.tile_z);
  Result<std::vector<uint8_t>> rgba =
      colormap_tile_renderer ? colormap_tile_renderer(job, tile) : draw_colormap_tile(job, tile);
  if (!rgba) return fail(rgba.error());
  const size_t expected = size_t{tile.width} * tile.height * 4;
  if (rgba->size() < expected) {
    return fail(Error::other("tile " + std::to_string(tile.x0) + "," + std::to_string(tile.z0) + ": " +
                             std::to_string(rgba->size()) + " bytes drawn, " + std::to_string(expected) +
                             " expected"));
  }
  render::place_map_tile(*rgba, tile, job.width, job.pixels);
  ++job.tiles_done;
  job.tile_x += tile.width;
  if (job.tile_x >= job.width) {
    job.tile_x = 0;
    job.tile_z += tile.height;
  }
  if (job.tile_z < job.depth) {
    status_progress_done = job.tiles_done;
    status_progress_total = job.tiles_total;
    jobs.colormap = std::move(job);
    return;
  }

  status_progress_total = 0;
  renderer.forget_view(render::kViewColorMap);
  if (job.pixels.size() < uint64_t{job.width} * job.depth * 3) return fail(Error::other("building colormap image"));
  if (Status written = io::image::write_rgb8(job.path, job.width, job.depth, job.pixels); !written) {
    return fail(std::move(written).error().context("writing colormap PNG"));
  }
  if (job.path.has_parent_path()) {
    options.heightmap_path = job.path.parent_path().string();
    options.save();
  }
  set_status(locale.getf("status.colormap_exported", {utf8::lossy(job.path.string())}));
}

Result<std::vector<uint8_t>> QuarrendApp::draw_colormap_tile(const ColormapExportJob& job,
                                                             const render::MapTile& tile) {
  if (!render_state) return Error::other("no GPU render state");
  auto* gpu = callback_resources.find<render::terrain3d::TerrainGpu>();
  if (!gpu) return Error::other("terrain GPU resources are unavailable");
  render::MapFrameRequest request;
  request.view = render::kViewColorMap;
  request.visibility = job.visibility;
  request.sun = {job.sun_dir[0], job.sun_dir[1], job.sun_dir[2]};
  request.lod_2d = 0.0f;
  request.contour_step = job.contour_interval;
  request.selection_tint = job.selection_weight;
  request.billboards = job.billboards;
  request.object_tint = job.object_colors;
  request.textures = job.block_textures;
  // The views' frames of this pass stay: the renderer is theirs too.
  return render::render_map_tile(renderer, *gpu, render_state->device, render_state->queue, *job.project, request,
                                 tile, render::kViewFormat, false);
}

}  // namespace quarrend::app
