// The agent tools that move terrain between the project and picture files: a 16-bit heightmap
// (one picture or stitched tiles) made the whole terrain or pasted into a zone, the heights written
// as a 16-bit PNG, and the top-down map written as a picture. All answer at once but the colour map
// of a big map, drawn as a job on a worker; only the import changes the project. UI thread only.
//
// Sections: helpers · import_heightmap · export_heightmap · export_colormap · the rows.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "app/agent/door/door.hpp"
#include "app/windows/heightmap_import/heightmap_import_model.hpp"
#include "core/platform/file.hpp"
#include "core/platform/log.hpp"
#include "io/export/heightmap.hpp"
#include "io/heightmap/decode.hpp"
#include "io/heightmap/resample.hpp"
#include "io/heightmap/tiles.hpp"
#include "io/image/encode.hpp"
#include "io/image/png.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/map_rect.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"
#include "render/terrain/project_map.hpp"
#include "render/terrain/project_region.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Value;

constexpr int64_t kZoneSideMax = 65536;

McpReply error(std::string text) { return McpReply(std::move(text)); }

std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

int64_t height_arg(const Value& a, std::string_view key, int64_t fallback) {
  return args::row_opt_int(a, key).value_or(fallback);
}

// ---- import_heightmap ---------------------------------------------------------------------------

// The decoded pictures as one: a single file as it is, several stitched at the grid places their
// names give. `note` receives the places for the answer.
Result<io::heightmap::DecodedHeightmap> stitch(std::vector<io::heightmap::DecodedHeightmap> decoded, const Value& a,
                                               std::string& note) {
  if (decoded.size() == 1) return std::move(decoded.front());
  std::vector<std::string> names;
  names.reserve(decoded.size());
  for (const auto& tile : decoded) names.push_back(tile.name);
  const std::vector<io::heightmap::TilePosition> layout = io::heightmap::auto_tile_layout(names);
  std::vector<io::heightmap::TileEntry> entries;
  std::string places;
  for (size_t i = 0; i < decoded.size() && i < layout.size(); ++i) {
    entries.push_back({&decoded[i], layout[i].column, layout[i].row});
    places += (places.empty() ? "" : ", ") + names[i] + " → (" + std::to_string(layout[i].column) + ", " +
              std::to_string(layout[i].row) + ")";
  }
  if (!entries.empty()) note = " Tiles: " + places + ".";
  const auto overlap = static_cast<size_t>(args::row_int(a, "tile_overlap"));
  Result<io::heightmap::DecodedHeightmap> whole = io::heightmap::assemble_tiles(entries, overlap, names.front());
  if (!whole) return Error::other("Cannot assemble tiles: " + whole.error().to_string());
  return whole;
}

McpOutcome import_heightmap(const AgentDoor& door, const Value& a) {
  door.cancel_float();
  std::vector<std::filesystem::path> files;
  if (std::optional<std::string> one = args::path_arg(a)) files.emplace_back(*one);
  if (const Value* list = args::lookup(a, "paths", args::ArgType::Array)) {
    for (const Value& item : list->as_array()) {
      if (item.is_string()) files.emplace_back(item.as_string());
    }
  }
  if (files.empty()) return error("Missing field 'path' (PNG image) or 'paths' (tiles).");

  const core::TerrainProject& current = *door.ctx.project;
  const int64_t min_h = height_arg(a, "min_height", current.min_height);
  const int64_t max_h = height_arg(a, "max_height", current.max_height);
  const std::optional<int64_t> pixel_min_given = args::row_opt_int(a, "pixel_min_height");
  const std::optional<int64_t> pixel_max_given = args::row_opt_int(a, "pixel_max_height");
  const int64_t pixel_min = pixel_min_given.value_or(min_h);
  const int64_t pixel_max = pixel_max_given.value_or(max_h);
  // With the pixel heights given apart, upside-down bounds would pass the pixel check below and
  // leave the water level without a range to lie in: they are refused before any file is read.
  const bool pixels_given = pixel_min_given || pixel_max_given;
  if (pixels_given && max_h <= min_h) return error("max_height must be greater than min_height.");

  Result<std::vector<io::heightmap::DecodedHeightmap>> decoded = io::heightmap::decode_heightmaps(files);
  if (!decoded) return error("Cannot read image: " + decoded.error().to_string());
  std::string tile_note;
  Result<io::heightmap::DecodedHeightmap> stitched = stitch(std::move(*decoded), a, tile_note);
  if (!stitched) return error(stitched.error().to_string());
  const io::heightmap::DecodedHeightmap& image = *stitched;

  if (pixel_min >= pixel_max) return error("pixel_max_height must be greater than pixel_min_height.");
  const bool resize_project = args::row_flag(a, "resize_project");
  const bool full_range = args::row_flag(a, "full_range");
  std::optional<int64_t> sea_level = args::int_arg(a, "sea_level");
  if (sea_level) sea_level = std::min(std::max(*sea_level, min_h), max_h);

  const bool zone = args::arg(a, "zone_x") || args::arg(a, "zone_z");
  const int64_t zone_x = args::row_int(a, "zone_x");
  const int64_t zone_z = args::row_int(a, "zone_z");
  io::heightmap::ResampleOptions options;
  options.pixel_min_height = static_cast<int16_t>(pixel_min);
  options.pixel_max_height = static_cast<int16_t>(pixel_max);
  options.min_height = static_cast<int16_t>(min_h);
  options.max_height = static_cast<int16_t>(max_h);
  options.full_range = full_range;
  if (zone) {
    options.width = static_cast<size_t>(args::row_opt_int(a, "zone_width")
                                            .value_or(std::clamp(static_cast<int64_t>(image.width), int64_t{1}, kZoneSideMax)));
    options.height = static_cast<size_t>(args::row_opt_int(a, "zone_height")
                                             .value_or(std::clamp(static_cast<int64_t>(image.height), int64_t{1}, kZoneSideMax)));
  } else {
    options.resize_project = resize_project;
    options.width = current.width;
    options.height = current.depth;
  }
  // The window's check of the same import: a result (and for the whole map new planes) that
  // cannot fit in memory is refused before any of it is built.
  app::HeightmapImportPlan plan;
  if (zone) plan.zone = std::pair{zone_x, zone_z};
  plan.options = options;
  if (!zone && resize_project) {
    plan.options.width = image.width;
    plan.options.height = image.height;
  }
  if (Status fits = app::check_heightmap_import(plan, door.ctx.ram_status()); !fits) {
    const bool memory = fits.error().kind() == ErrorKind::OutOfMemory;
    return error(memory ? "Not enough free RAM for this operation on a map this size." : fits.error().to_string());
  }
  std::atomic<uint64_t> rows{0};
  Result<io::heightmap::ImportedHeightmap> resampled = io::heightmap::resample_heightmap(image, options, &rows);
  if (!resampled) return error("Cannot resample: " + resampled.error().to_string());
  float lowest = std::numeric_limits<float>::infinity();
  float highest = -std::numeric_limits<float>::infinity();
  for (float h : resampled->heights) {
    if (std::isnan(h)) continue;
    lowest = std::min(lowest, h);
    highest = std::max(highest, h);
  }
  if (lowest > highest) lowest = highest = 0.0f;
  const size_t result_w = resampled->width;
  const size_t result_d = resampled->height;

  core::TerrainProject* sole = door.ctx.project_mut();
  if (!sole) return app::mcp_busy();
  const uint64_t old_w = sole->width;
  const uint64_t old_d = sole->depth;
  std::string name = sole->name;
  if (zone) {
    io::heightmap::paste_imported_heightmap(*sole, std::move(*resampled), zone_x, zone_z);
  } else {
    io::heightmap::apply_imported_heightmap(*sole, std::move(*resampled));
  }
  sole->name = std::move(name);
  if (sea_level) sole->water_level = static_cast<int16_t>(*sea_level);
  if (auto warning = sole->maybe_enable_paging()) core::log::info(*warning);
  sole->range_dirty = true;
  if (sole->width != old_w || sole->depth != old_d) {
    // The saved file's regions no longer describe this grid: the next save writes it whole.
    door.ctx.project_index.reset();
    door.ctx.dirty_regions.clear();
    door.renderer.reset(*sole);
    door.reframe_views();
  }
  door.ctx.undo.clear();
  door.ctx.dirty = true;
  door.ctx.height_range = sole->min_max();
  ++door.ctx.project_revision;
  door.ctx.node_inputs_changed = true;
  const uint64_t map_w = sole->width;
  const uint64_t map_d = sole->depth;
  door.after_external_edit(0, 0, map_w - 1, map_d - 1);

  std::string zone_note;
  if (zone) {
    zone_note = " pasted at (" + std::to_string(zone_x) + ", " + std::to_string(zone_z) + ") in the " +
                std::to_string(map_w) + " × " + std::to_string(map_d) + " world";
  }
  const uint32_t low_pixel = full_range ? 0u : image.min;
  const uint32_t high_pixel = full_range ? 65535u : image.max;
  const std::string stretch_note =
      full_range || pixels_given
          ? ""
          : " (automatic stretch over the actual range of the image: pass pixel_min_height and pixel_max_height to "
            "force the scale)";
  return app::mcp_ok("Heightmap imported: " + std::to_string(result_w) + " × " + std::to_string(result_d) +
                     " blocks" + zone_note + "." + tile_note + " Pixel " + std::to_string(low_pixel) + " → height " +
                     std::to_string(pixel_min) + ", pixel " + std::to_string(high_pixel) + " → " +
                     std::to_string(pixel_max) + stretch_note + ". Resulting terrain: " + one_decimal(lowest) + ".." +
                     one_decimal(highest) + ", clamped to " + std::to_string(min_h) + ".." + std::to_string(max_h) +
                     ".");
}

// ---- export_heightmap -----------------------------------------------------------------------------

// The refusal of a picture's target that no write could take, given before the whole map is
// drawn or encoded: that holds the window for seconds on a large map, and a slip in an agent's
// path should cost none of them. None when the folder exists (the write may still fail).
std::optional<std::string> unwritable_target(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return "Cannot write: " + path.string() + ": the folder " + folder.string() + " does not exist";
}

// The heightmap written a band at a time, whole or not at all, so a failed write leaves the file
// it would replace as it was. A refusal before the file is begun (an empty map, a band beyond the
// memory left) is the encoding's; what fails after it, the write's. Touches nothing of the
// application: runs in the call or on a worker.
McpReply write_heightmap(const core::TerrainProject& project, const io::heightmap::HeightmapOptions& options,
                         const std::string& path) {
  bool begun = false;
  const Result<io::heightmap::HeightmapRange> written = io::heightmap::write_project_heightmap(
      project, options, std::filesystem::path(path), {.on_range = [&](const io::heightmap::HeightmapRange&) { begun = true; }});
  if (!written) return error((begun ? "Cannot write: " : "Cannot encode: ") + written.error().to_string());
  return app::mcp_ok("16-bit heightmap written: heights " + one_decimal(written->lo) + ".." + one_decimal(written->hi) +
                     " over 0..65535 (" + path + ").");
}

McpOutcome export_heightmap(const AgentDoor& door, const Value& a) {
  door.cancel_float();
  const std::optional<std::string> path = args::path_arg(a);
  if (!path) return error("Missing field 'path' (PNG file).");
  io::heightmap::HeightmapOptions options;
  options.water_as_elevation = args::row_flag(a, "water_as_elevation");
  options.normalize = args::row_flag(a, "normalize");
  if (std::optional<std::string> refused = unwritable_target(*path)) return error(std::move(*refused));
  const core::TerrainProject& map = *door.ctx.project;
  if (map.width == 0 || map.depth == 0 || tiles_under(MapRect{0, map.width - 1, 0, map.depth - 1}) <= kInCallTiles) {
    return write_heightmap(map, options, *path);
  }
  // Gathering and encoding a big map's heights takes seconds: the export runs as the agent's
  // reading job, from a share of the project (edits wait for it, as for the statistics), and the
  // call is answered at its end while the window goes on. A map half written by a whole-map write
  // is no map to export: the call waits for its end.
  if (door.agent_calls.reading || door.ctx.jobs.map_write) return app::mcp_busy();
  door.agent_calls.reading = app::Job<McpReply>::start(
      [project = std::shared_ptr<const core::TerrainProject>(door.ctx.project), options,
       path = *path](io::Progress&) -> Result<McpReply> { return write_heightmap(*project, options, path); });
  door.agent_calls.reading_kind = app::McpJob::HeightmapExport;
  return app::McpDeferred{app::McpJob::HeightmapExport, {}};
}

// ---- export_colormap ------------------------------------------------------------------------------

// A PNG is drawn and written in bands of rows, so that a map whose picture would not fit in memory
// (a 65536² map's is 12.9 GB) still gives its file: memory holds one band and its encoded bytes.
// The file is begun with the first band, so a map the drawing refuses leaves no file behind; render
// failures and write failures keep their own prefixes. `rows_done` counts the rows written.
McpReply write_colormap_png(const core::TerrainProject& project, const render::ProjectMapOptions& options,
                            const std::string& path, uint64_t max_bytes, std::atomic<uint64_t>& rows_done) {
  std::optional<io::image::PngRgbStream> png;
  std::optional<Error> write_failed;
  const auto write_band = [&](uint64_t, const core::image::Rgb8Image& band) -> Status {
    if (!png) {
      Result<io::image::PngRgbStream> made =
          io::image::PngRgbStream::create(path, band.width, static_cast<uint32_t>(project.depth));
      if (!made) {
        write_failed = made.error();
        return std::move(made).error();
      }
      png = std::move(*made);
    }
    Status written = png->write_rows(ByteSpan(band.pixels));
    if (!written) write_failed = written.error();
    rows_done.fetch_add(band.height, std::memory_order_relaxed);
    return written;
  };
  const Status drawn = render::render_project_bands(
      project, options, write_band, [] { return render::gpu::Instance::surfaceless(); }, max_bytes);
  if (write_failed) return error("Cannot write: " + write_failed->to_string());
  if (!drawn) return error("Cannot render: " + drawn.error().to_string());
  if (const Status finished = png->finish(); !finished) return error("Cannot write: " + finished.error().to_string());
  return app::mcp_ok("Colormap " + std::to_string(project.width) + " × " + std::to_string(project.depth) +
                     " px written: " + path);
}

// What one export draws and where it goes, read from the call's arguments on the interface thread.
struct ColormapRequest {
  std::string path;
  render::ProjectMapOptions options;
  io::image::RgbFormat format = io::image::RgbFormat::Png;
  uint64_t budget = 0;
};

// The picture drawn on a device of its own and written: a PNG in bands, the other encoders whole
// (they take the picture whole, so it is drawn whole, within the memory budget). Touches neither
// the window's device nor the application: runs in the call or on a worker alike.
McpReply write_colormap(const core::TerrainProject& project, const ColormapRequest& r,
                        std::atomic<uint64_t>& rows_done) {
  if (r.format == io::image::RgbFormat::Png) return write_colormap_png(project, r.options, r.path, r.budget, rows_done);
  Result<core::image::Rgb8Image> rendered = render::render_project_map(
      project, r.options, [] { return render::gpu::Instance::surfaceless(); }, r.budget);
  if (!rendered) return error("Cannot render: " + rendered.error().to_string());
  const Status written =
      io::image::write_rgb8(std::filesystem::path(r.path), rendered->width, rendered->height, ByteSpan(rendered->pixels));
  if (!written) return error("Cannot write: " + written.error().to_string());
  rows_done.store(rendered->height, std::memory_order_relaxed);
  return app::mcp_ok("Colormap " + std::to_string(rendered->width) + " × " + std::to_string(rendered->height) +
                     " px written: " + r.path);
}

// The colour map of a map of more tiles than kInCallTiles is drawn as the agent's editing job
// (a 16384² map held the window for a minute when drawn in the call): on a worker, on a device of
// its own, from a share of the project, so the map cannot change under the drawing (edits wait for
// the share to go, as for the other jobs that read the map) and the window's frames go on. The
// call is answered at the job's end with what the call would have answered.
McpOutcome start_colormap_job(const AgentDoor& door, ColormapRequest request) {
  const uint64_t depth = door.ctx.project->depth;
  auto rows_done = std::make_shared<std::atomic<uint64_t>>(0);
  auto job = std::make_shared<app::Job<McpReply>>(app::Job<McpReply>::start(
      [map = std::shared_ptr<const core::TerrainProject>(door.ctx.project), request = std::move(request),
       rows_done](io::Progress&) -> Result<McpReply> { return write_colormap(*map, request, *rows_done); }));
  auto finish = [job]() -> std::optional<McpReply> {
    app::JobOutcome<McpReply> outcome = job->join();
    if (McpReply* reply = std::get_if<McpReply>(&outcome)) return std::move(*reply);
    return McpReply("Cannot render: " + app::outcome_error_text(outcome));
  };
  app::AgentCallsState::EditingJob editing{app::McpJob::ColormapExport, [job] { return job->finished(); },
                                           std::move(finish)};
  editing.progress = [rows_done, depth] { return std::pair{rows_done->load(std::memory_order_relaxed), depth}; };
  door.agent_calls.editing = std::move(editing);
  return app::McpDeferred{app::McpJob::ColormapExport, {}};
}

McpOutcome export_colormap(const AgentDoor& door, const Value& a) {
  door.cancel_float();
  const std::optional<std::string> path = args::path_arg(a);
  if (!path) return error("Missing field 'path' (PNG file).");
  const std::string mode = args::row_word(a, "mode");
  ColormapRequest request;
  request.path = *path;
  request.options.contour_step = static_cast<float>(args::row_number(a, "contours"));
  request.options.textures = mode == "textures";
  request.options.biomes = mode == "biomes";
  request.options.annotations = true;
  Result<io::image::RgbFormat> format = io::image::rgb_format_for(*path);
  if (!format) return error("Cannot write: " + std::move(format).error().context(*path).to_string());
  request.format = *format;
  if (std::optional<std::string> refused = unwritable_target(*path)) return error(std::move(*refused));
  request.budget = render::project_map_budget(door.ctx.ram_status());
  const core::TerrainProject& map = *door.ctx.project;
  if (map.width > 0 && map.depth > 0 && tiles_under(MapRect{0, map.width - 1, 0, map.depth - 1}) > kInCallTiles) {
    // One job at a time; a map half written by a whole-map write is no map to draw.
    if (door.agent_calls.editing || door.ctx.jobs.map_write) return app::mcp_busy();
    return start_colormap_job(door, std::move(request));
  }
  std::atomic<uint64_t> rows_done{0};
  return write_colormap(map, request, rows_done);
}

}  // namespace

// ---- the handlers the catalogue names ---------------------------------------------------------------------------------------

namespace tools {

app::McpOutcome import_heightmap(const app::AgentDoor& door, const core::json::Value& args) { return mcp::import_heightmap(door, args); }
app::McpOutcome export_heightmap(const app::AgentDoor& door, const core::json::Value& args) { return mcp::export_heightmap(door, args); }
app::McpOutcome export_colormap(const app::AgentDoor& door, const core::json::Value& args) { return mcp::export_colormap(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp
