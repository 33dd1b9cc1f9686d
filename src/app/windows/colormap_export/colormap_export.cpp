// The window's colour-map export (colormap_export.hpp) and its tile count (shell/job_slots.hpp).
#include "app/windows/colormap_export/colormap_export.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <variant>

#include "app/kit/commands/tool_def.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "app/kit/shell/project_files.hpp"
#include "core/text/utf8.hpp"
#include "io/image/encode.hpp"
#include "render/paint_callback.hpp"
#include "render/terrain/picture_draw.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::app {
namespace {

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The most rows one band of a tile's drawing takes: a whole tile.
constexpr uint32_t kMostRows = 2048;

// The export's map frame without its matrix, from the settings captured at the start.
render::MapFrameRequest map_request(const ColormapExportJob& job) {
  render::MapFrameRequest request;
  request.view = render::kViewColorMap;
  request.visibility = job.visibility;
  request.sun = {job.sun_dir[0], job.sun_dir[1], job.sun_dir[2]};
  request.lod_2d = 0.0f;
  request.contour_step = job.contour_interval;
  request.selection_tint = job.selection_weight;
  request.selection = job.selection.get();
  request.billboards = job.billboards;
  request.object_tint = job.object_colors;
  request.textures = job.block_textures;
  return request;
}

}  // namespace

uint64_t colormap_tiles(uint64_t width, uint64_t depth, uint32_t max_dimension) {
  const uint32_t tile = render::project_map_tile(max_dimension);
  return ceil_div(width, tile) * ceil_div(depth, tile);
}

}  // namespace quarrend::app

namespace quarrend::app::colormap_export {

std::optional<uint32_t> texture_limit(const std::optional<render::RenderState>& render_state,
                                      const std::optional<uint32_t>& override_limit) {
  if (override_limit) return override_limit;
  if (!render_state) return std::nullopt;
  return render_state->device.limits().max_texture_dimension_2d;
}

void step(bool& request, AppContext& ctx, AppHost& host, const MapDrawing& drawing,
          const std::function<ViewSettings()>& views) {
  if (request) {
    request = false;
    start(ctx, drawing, views());
  }
  if (ctx.jobs.colormap) step_job(ctx, host, drawing);
}

namespace {

// The largest texture side the tiles may take; none (told on the status line) when no export can
// start now.
std::optional<uint32_t> startable(AppContext& ctx, const MapDrawing& drawing) {
  if (ctx.jobs.world_export || ctx.jobs.colormap || !ctx.before_project_job()) return std::nullopt;
  const std::optional<uint32_t> limit = texture_limit(drawing.render_state, drawing.texture_limit_override);
  if (!limit) {
    ctx.set_status(ctx.locale.getf("status.colormap_export_failed", {"no GPU render state"}));
    return std::nullopt;
  }
  if (!ctx.project || ctx.project->width == 0 || ctx.project->depth == 0) return std::nullopt;
  return limit;
}

void begin(AppContext& ctx, const ViewSettings& views, std::filesystem::path chosen, uint32_t limit);

}  // namespace

void start(AppContext& ctx, const MapDrawing& drawing, const ViewSettings& views) {
  if (!startable(ctx, drawing)) return;

  std::string proposed = files::sanitize_folder_name(ctx.project->name);
  if (proposed.empty()) proposed = "world";
  // The heightmap export proposes the project's name alone, in the same folder: a name of its
  // own keeps the colour map from overwriting the heightmap just written.
  proposed += "-colormap";
  const platform::FileFilter filter{ctx.locale.get("file.filter_png").str(), {"png"}};
  const std::filesystem::path start = ctx.options.heightmap_path ? std::filesystem::path(*ctx.options.heightmap_path)
                                                             : std::filesystem::path();
  // The picker may answer frames later: what can start is asked again then, of the project the
  // picker was asked for.
  (void)ctx.services->pick_save_file_later(
      ctx.locale.get("menu.export_colormap").str(), {filter}, proposed + ".png", start,
      for_this_document(ctx, [&ctx, drawing, views](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return;
        const std::optional<uint32_t> limit = startable(ctx, drawing);
        if (!limit) return;
        if (!chosen->has_extension()) *chosen += ".png";
        begin(ctx, views, std::move(*chosen), *limit);
      }));
}

namespace {

void begin(AppContext& ctx, const ViewSettings& views, std::filesystem::path chosen, uint32_t limit) {
  // A PNG is written as each band of tile rows is drawn, so only the band is held; the other
  // encoders take the whole image, held until the end. What is held is refused before it is
  // allocated when it would not fit.
  const uint64_t width = ctx.project->width, depth = ctx.project->depth;
  const uint64_t budget = core::planes::usable_bytes(ctx.services->ram_status());
  const uint32_t tile = render::project_map_tile(limit);
  const Result<io::image::RgbFormat> format = io::image::rgb_format_for(chosen);
  const bool banded = format && *format == io::image::RgbFormat::Png;
  const uint64_t rows_held = banded ? std::min<uint64_t>(tile, depth) : depth;
  if (width > UINT32_MAX || depth > UINT32_MAX || width * rows_held > budget / 3) {
    const std::string held = banded ? "a band of " + std::to_string(width) + " x " + std::to_string(rows_held)
                                    : "the " + std::to_string(width) + " x " + std::to_string(depth) + " image";
    ctx.set_status(ctx.locale.getf("status.colormap_export_failed",
                                   {held + " needs " + std::to_string(width * rows_held * 3) + " bytes, " +
                                    std::to_string(budget) + " are available"}));
    return;
  }

  ColormapExportJob job;
  job.banded = banded;
  // A second band's buffer lets a worker write the drawn band while the next is drawn (a big band
  // held its frame for a second on a busy machine, and ending the file, its sync, longer); without
  // the memory for it, each band is written in the frame that ends it.
  job.write_behind = banded && width * rows_held * 3 >= kBehindBandBytes && width * rows_held * 2 <= budget / 3;
  if (banded) {
    // Begun now, so that a target no write can take is told before any tile is drawn.
    Result<io::image::PngRgbStream> png =
        io::image::PngRgbStream::create(chosen, static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
    if (!png) {
      ctx.set_status(ctx.locale.getf("status.colormap_export_failed",
                                     {std::move(png).error().context("writing colormap PNG").to_string()}));
      return;
    }
    job.png = std::move(*png);
  }
  job.path = std::move(chosen);
  job.width = static_cast<uint32_t>(width);
  job.depth = static_cast<uint32_t>(depth);
  job.tile_size = tile;
  job.tiles_total = colormap_tiles(width, depth, limit);
  job.pixels.assign(width * rows_held * 3, 0);
  job.visibility = views.visibility;
  job.project = views.live_preview && ctx.preview_project ? ctx.preview_project : SharedProject(ctx.project);
  job.contour_interval = ctx.options.show_contours ? static_cast<float>(ctx.options.contour_step) : 0.0f;
  job.sun_dir = viewport_helpers::sun_direction(ctx.options.sun_time, ctx.options.sun_azimuth);
  job.billboards = ctx.options.object_render != core::ObjectRender::Color;
  job.object_colors = ctx.options.object_render != core::ObjectRender::Billboard;
  job.block_textures = ctx.options.show_block_textures;
  // Drawn when the selection tool is active or the overlay is on and something is selected. The
  // job keeps the selection's version of this moment: the tool goes on with a copy of its own.
  const bool has_selection = !ctx.selection.empty();
  job.selection_weight = (views.tool == Tool::Select || ctx.options.show_selection_overlay) && has_selection ? 1.0f : 0.0f;
  if (job.selection_weight > 0.0f) job.selection = ctx.selection.mask;
  ctx.status_progress_label = ctx.locale.get("progress.exporting_colormap").str();
  ctx.status_progress_done = 0;
  ctx.status_progress_total = job.tiles_total;
  ctx.jobs.colormap = std::move(job);
}

}  // namespace

namespace {

using Fail = std::function<void(const Error&)>;

// The tile at (tile_x, tile_z): prepared, a band of its rows drawn, and once drawn read back and
// placed, its band handed to the file when it ends one; false when it failed (told through `fail`).
bool draw_next_tile(const MapDrawing& drawing, ColormapExportJob& job, const Fail& fail);

// The finished write of a band taken back: the stream and the buffer for the next band but one.
Status take_written_band(ColormapExportJob& job) {
  JobOutcome<ColormapBandWrite> outcome = job.band_write.join();
  if (ColormapBandWrite* written = std::get_if<ColormapBandWrite>(&outcome)) {
    job.png = std::move(written->png);
    job.spare_pixels = std::move(written->pixels);
    job.file_ended = written->ended;
    return ok();
  }
  return Error::other(outcome_error_text(outcome));
}

// The band's first `bytes` of `job.pixels` handed to a worker with the stream; the next band is
// drawn into the spare buffer meanwhile. After the `last` band the worker ends the file too: its
// sync alone held the export's last frame for a tenth of a second or more. A stream that fails
// on the worker goes with the band, which removes its temporary file before the failure is taken.
void write_band_behind(ColormapExportJob& job, size_t bytes, bool last) {
  auto band = std::make_shared<ColormapBandWrite>(ColormapBandWrite{std::move(*job.png), std::move(job.pixels)});
  job.png.reset();
  if (last) {
    // No band follows: the buffer the next one would take is let go now.
    job.pixels = {};
    job.spare_pixels = {};
  } else {
    job.pixels = std::move(job.spare_pixels);
    job.pixels.resize(band->pixels.size());
  }
  job.band_write = Job<ColormapBandWrite>::start([band, bytes, last](io::Progress&) -> Result<ColormapBandWrite> {
    if (Status written = band->png.write_rows(ByteSpan(band->pixels.data(), bytes)); !written) {
      return std::move(written).error();
    }
    if (last) {
      if (Status finished = band->png.finish(); !finished) return std::move(finished).error();
      band->ended = true;
    }
    return std::move(*band);
  });
}

}  // namespace

void step_job(AppContext& ctx, AppHost& host, const MapDrawing& drawing) {
  ColormapExportJob job = std::move(*ctx.jobs.colormap);
  ctx.jobs.colormap.reset();
  host.request_repaint();

  const Fail fail = [&ctx, &drawing, &job](const Error& error) {
    // A band still being written ends first: its stream, dropped with it, removes the temporary
    // file before the failure is told.
    if (job.band_write.running()) {
      job.band_write.wait_for(std::chrono::hours(24));
      (void)job.band_write.join();
    }
    job.png.reset();
    ctx.status_progress_total = 0;
    drawing.renderer.forget_view(render::kViewColorMap);
    ctx.set_status(ctx.locale.getf("status.colormap_export_failed", {error.to_string()}));
  };
  if (job.band_write.running() && job.band_write.finished()) {
    if (Status taken = take_written_band(job); !taken) {
      return fail(std::move(taken).error().context("writing colormap PNG"));
    }
  }
  if (job.tile_z < job.depth && !draw_next_tile(drawing, job, fail)) return;
  if (job.tile_z < job.depth || job.band_write.running()) {
    // More tiles to draw, or a band still being written.
    ctx.status_progress_done = job.tiles_done;
    ctx.status_progress_total = job.tiles_total;
    ctx.jobs.colormap = std::move(job);
    return;
  }

  ctx.status_progress_total = 0;
  drawing.renderer.forget_view(render::kViewColorMap);
  if (job.banded) {
    // Renamed over the target only now: a failure before keeps the file that was there.
    if (!job.png) return fail(Error::other("writing colormap PNG: the stream was lost"));
    if (!job.file_ended) {
      if (Status finished = job.png->finish(); !finished) {
        return fail(std::move(finished).error().context("writing colormap PNG"));
      }
    }
  } else {
    if (job.pixels.size() < uint64_t{job.width} * job.depth * 3) return fail(Error::other("building colormap image"));
    if (Status written = io::image::write_rgb8(job.path, job.width, job.depth, job.pixels); !written) {
      return fail(std::move(written).error().context("writing colormap PNG"));
    }
  }
  if (job.path.has_parent_path()) {
    ctx.options.heightmap_path = job.path.parent_path().string();
    ctx.options.save();
  }
  ctx.set_status(ctx.locale.getf("status.colormap_exported", {utf8::lossy(job.path.string())}));
}

namespace {

bool draw_next_tile(const MapDrawing& drawing, ColormapExportJob& job, const Fail& fail) {
  if (!texture_limit(drawing.render_state, drawing.texture_limit_override)) {
    fail(Error::other("no GPU render state"));
    return false;
  }

  const render::MapTile tile = render::map_tile_at(job.width, job.depth, job.tile_size, job.tile_x, job.tile_z);
  if (!drawing.tile_renderer) {
    // The tile's pages stream in, then its rows are drawn, over as many frames as they take; the
    // progress stays where it is meanwhile.
    Result<bool> ready = prepare_tile(drawing, job, tile, drawing.prepare_budget.value_or(kPrepareBudget));
    if (!ready) {
      fail(ready.error());
      return false;
    }
    Result<bool> drawn = *ready ? draw_tile_rows(drawing, job, tile, kRowsBudget) : Result<bool>(false);
    if (!drawn) {
      fail(drawn.error());
      return false;
    }
    if (!*drawn) return true;
  }
  Result<std::vector<uint8_t>> rgba =
      drawing.tile_renderer ? drawing.tile_renderer(job, tile) : read_tile(drawing, job);
  job.tile_rounds = 0;
  job.tile_draw.reset();

  if (!rgba) {
    fail(rgba.error());
    return false;
  }
  const size_t expected = size_t{tile.width} * tile.height * 4;
  if (rgba->size() < expected) {
    fail(Error::other("tile " + std::to_string(tile.x0) + "," + std::to_string(tile.z0) + ": " +
                      std::to_string(rgba->size()) + " bytes drawn, " + std::to_string(expected) + " expected"));
    return false;
  }
  // A band's buffer holds the tile row alone: the tile goes to its top.
  render::place_map_tile(*rgba, job.banded ? render::MapTile{tile.x0, 0, tile.width, tile.height} : tile, job.width,
                         job.pixels);
  ++job.tiles_done;
  job.tile_x += tile.width;
  if (job.tile_x >= job.width) {
    if (job.banded) {
      // The band is drawn: its rows go to the file, and the buffer takes the next band.
      const size_t bytes = size_t{job.width} * tile.height * 3;
      const bool last = job.tile_z + tile.height >= job.depth;
      if (job.band_write.running()) {
        // The band before is still being written (its rows took longer than this band's tiles).
        job.band_write.wait_for(std::chrono::hours(24));
        if (Status taken = take_written_band(job); !taken) {
          fail(std::move(taken).error().context("writing colormap PNG"));
          return false;
        }
      }
      if (job.write_behind) {
        write_band_behind(job, bytes, last);
      } else if (Status written = job.png->write_rows(ByteSpan(job.pixels.data(), bytes)); !written) {
        fail(std::move(written).error().context("writing colormap PNG"));
        return false;
      }
    }
    job.tile_x = 0;
    job.tile_z += tile.height;
  }
  return true;
}

}  // namespace

Result<bool> prepare_tile(const MapDrawing& drawing, ColormapExportJob& job, const render::MapTile& tile,
                          std::chrono::nanoseconds budget) {
  std::optional<render::RenderState>& render_state = drawing.render_state;
  if (!render_state) return Error::other("no GPU render state");
  auto* gpu = drawing.callback_resources.find<render::terrain3d::TerrainGpu>();
  if (!gpu) return Error::other("terrain GPU resources are unavailable");
  const render::MapFrameRequest request = map_request(job);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // The views' frames of this pass stay: the renderer is theirs too.
    const bool more = render::prepare_map_tile_round(drawing.renderer, *gpu, render_state->device, render_state->queue,
                                                     *job.project, request, tile, false);
    job.tile_rounds = std::min(job.tile_rounds + 1, render::kMapTileRounds);
    if (!more || job.tile_rounds >= render::kMapTileRounds) return true;
    if (std::chrono::steady_clock::now() - start >= budget) return false;
  }
}

Result<bool> draw_tile_rows(const MapDrawing& drawing, ColormapExportJob& job, const render::MapTile& tile,
                            std::chrono::nanoseconds budget) {
  std::optional<render::RenderState>& render_state = drawing.render_state;
  if (!render_state) return Error::other("no GPU render state");
  auto* gpu = drawing.callback_resources.find<render::terrain3d::TerrainGpu>();
  if (!gpu) return Error::other("terrain GPU resources are unavailable");
  if (!job.tile_draw) {
    Result<render::MapRowsDraw> begun =
        render::MapRowsDraw::begin(render_state->device, tile.width, tile.height, render::kViewFormat);
    if (!begun) return std::move(begun).error();
    job.tile_draw = std::make_shared<render::MapRowsDraw>(std::move(*begun));
  }
  const auto start = std::chrono::steady_clock::now();
  const uint32_t rows = std::min(job.tile_draw_rows, job.tile_draw->rows_left());
  job.tile_draw->draw(*gpu, render_state->device, render_state->queue, render::kViewColorMap, rows);
  // The next band aims at the budget by this band's time; the picture does not depend on it.
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double aimed = std::chrono::duration<double>(budget).count();
  const double scaled = spent > 0.0 ? static_cast<double>(rows) * aimed / spent : static_cast<double>(kMostRows);
  job.tile_draw_rows = static_cast<uint32_t>(std::clamp(scaled, 1.0, static_cast<double>(kMostRows)));
  return job.tile_draw->rows_left() == 0;
}

Result<std::vector<uint8_t>> read_tile(const MapDrawing& drawing, const ColormapExportJob& job) {
  std::optional<render::RenderState>& render_state = drawing.render_state;
  if (!render_state) return Error::other("no GPU render state");
  if (!job.tile_draw) return Error::other("the tile was not drawn");
  return job.tile_draw->read(render_state->device, render_state->queue);
}

}  // namespace quarrend::app::colormap_export
