// The background jobs' records and their slots: one slot per kind of job, which the application's
// context holds and the features fill and adopt from. Each record carries the worker's handle and
// what its adoption needs besides the result.
// UI thread only; the workers own their inputs and share only their progress.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/jobs/job.hpp"
#include "app/kit/shell/mcp_call.hpp"
#include "core/bytes.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/layers/constraints.hpp"
#include "core/project/terrain_project.hpp"
#include "core/schematic/schematic.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/heightmap/resample.hpp"
#include "io/image/png.hpp"
#include "io/import/worldpainter/import_world.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/project_load.hpp"
#include "render/terrain/layer_visibility.hpp"
#include "render/terrain/project_map.hpp"
#include "scripting/script_job.hpp"

namespace quarrend::render {
class MapRowsDraw;
}

namespace quarrend::app {

using SharedProject = std::shared_ptr<const core::TerrainProject>;

struct LoadJob {
  Job<io::LoadedProject> job;
  std::filesystem::path path;
  std::string display_name;
  // The map on screen, held while the file loads: the loaded map takes its place, so an edit made
  // meanwhile would be dropped unseen; held, the edits wait with the busy text. A failed load lets
  // go of it unchanged.
  SharedProject held;
};

// A world job: a new project (kind 2) or a world edit (bit 0: the map's size or origin changed).
inline constexpr uint8_t kWorldJobNewProject = 2;
struct WorldJob {
  Job<std::shared_ptr<core::TerrainProject>> job;
  uint8_t kind = kWorldJobNewProject;
  SharedProject started_from;  // a world edit is adopted only onto this project
  SharedProject held;          // a new project's: the map it replaces, held as a load holds it
};

// Everything a save thread needs, captured on the interface thread.
struct SaveRequest {
  std::filesystem::path path;
  std::optional<io::QuarrendIndex> index;  // of the file as last saved or loaded
  std::optional<Bytes> thumbnail;           // PNG
  // Encodes the thumbnail on the save's worker before the write, in place of `thumbnail`.
  std::function<std::optional<Bytes>()> encode_thumbnail;
  SharedProject project;
  // The editor's graph, written in place of the project's own (a shared project cannot take it).
  std::optional<core::NodeGraph> graph;
  // The path tools' live paths, written in place of the project's for the same reason.
  std::optional<core::PathSet> river_paths;
  std::optional<core::PathSet> curve_paths;
  std::set<std::pair<int64_t, int64_t>> regions;  // changed since the last save
  uint64_t backups = 0;
  uint64_t schematic_count = 0;
  bool same_path = false;
  bool schematics_changed = false;
  // Keeps "<file>.bak1" of the file it replaces whatever `backups` says: the save after a read
  // fault writes the unreadable area blank, and the last good file must survive it.
  bool keep_backup = false;
  // The saved file's lock and its text, written by the worker once the file is saved (none: no
  // lock). Its write and sync cost a frame on a disk busy with other writes.
  std::filesystem::path lock;
  std::string lock_text;
};
using SaveWriter = std::function<Result<io::QuarrendIndex>(const SaveRequest&, io::Progress&)>;

// A save's thumbnail drawn a share per frame while the save waits for it. Each call draws one
// frame's share (with `finish`, all that is left) and answers once the picture is done: with the
// encoder the save's worker runs, or with none when there is no thumbnail (the reason logged).
struct ThumbnailDone {
  std::function<std::optional<Bytes>()> encode;
};
using ThumbnailSteps = std::function<std::optional<ThumbnailDone>(bool finish)>;

// A caller besides the window that waits for a save's end (the agent's call): told the outcome
// in the frame the save ends, none when it saved, else the failure's text. A failure someone
// waits for is theirs to report: the window opens no message for it.
struct SaveWaiter {
  std::optional<std::optional<std::string>> outcome;
};

// A save: while its thumbnail is still being drawn the request waits in `waiting` and no worker
// runs yet; then the worker writes the file.
struct SaveJob {
  Job<io::QuarrendIndex> job;
  std::filesystem::path path;
  std::optional<SaveRequest> waiting;
  ThumbnailSteps thumbnail;
  std::shared_ptr<SaveWaiter> waiter;
};
// The save thread's work: the backups the request asks for, then a full or an incremental save.
[[nodiscard]] Result<io::QuarrendIndex> write_save_request(const SaveRequest& request, io::Progress& progress);

using ProjectLoader = std::function<Result<io::LoadedProject>(const std::filesystem::path&, io::Progress*)>;
using SchematicLoader = std::function<Result<core::Schematic>(const std::filesystem::path&)>;

// What a bake hands back: the baked copy, whether any cell changed, and its undo difference.
struct BakeOutput {
  std::shared_ptr<core::TerrainProject> project;
  bool changed = false;
  std::optional<core::UndoDiff> diff;
  // Cells of unreadable tiles the bake could not write: the bake is adopted but not called done.
  uint64_t lost_writes = 0;
};

struct BakeJob {
  Job<BakeOutput> job;
  std::vector<uint32_t> sink_ids;
  SharedProject started_from;  // adopted only onto this project
  // Done and total the evaluation advances (the graph's own counter pair); none: the job's.
  std::shared_ptr<core::ProgressPair> counters;
};

struct ErosionJob {
  // The difference the erosion makes to `started_from`, built on the worker; null: nothing eroded.
  Job<std::shared_ptr<core::UndoDiff>> job;
  // The joined difference, waiting for the map to be the document's alone to be written into it.
  std::shared_ptr<core::UndoDiff> joined;
  SharedProject started_from;
  // Raised by Cancel; the simulation reads it before each pass and then gives nothing.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

struct WpImportJob {
  std::string name;
  std::shared_ptr<io::worldpainter::ProgressInner> progress;
  Job<std::shared_ptr<io::worldpainter::WpImportResult>> job;
};
using WpReader = std::function<Result<io::worldpainter::WpImportResult>(
    const std::filesystem::path&, const io::worldpainter::WpImportOptions&, io::worldpainter::ProgressInner&)>;

// An existing world folder moved aside while a new world replaces it.
struct SetAsideWorld {
  std::filesystem::path folder;
  std::filesystem::path aside;
};

// A Minecraft world export: the summary text, or the error.
struct ExportJob {
  Job<std::string> job;
  std::string world_name;  // the folder's name, shown with the progress
  uint64_t total = 0;      // 16 × 16 chunks
  std::optional<SetAsideWorld> replaced;  // deleted after a success, moved back otherwise
};

// A heightmap import: the resampling worker, and what its adoption needs besides the result. A
// result that arrives while another job shares the project waits in `waiting` until the project
// is free.
struct HeightmapImportJob {
  Job<io::heightmap::ImportedHeightmap> job;
  std::optional<std::pair<int64_t, int64_t>> zone;
  std::string name;
  uint64_t total = 0;
  int16_t sea_level = 0;
  std::optional<io::heightmap::ImportedHeightmap> waiting;
};

// The heightmap export of a big map: the heights gathered, encoded and written on a worker from a
// share of the project (edits wait for it), so the window keeps drawing; the folder is
// remembered and the outcome shown when it is taken in. The worker answers the altitudes the
// greys span.
struct HeightmapExportJob {
  Job<std::pair<float, float>> job;
  std::filesystem::path target;
  std::filesystem::path dest;
};

// The colour-map export: the whole map drawn from above one tile per frame on the interface
// thread. A PNG is written a band of tile rows at a time through `png`, as each band is drawn, so
// only the band is held; another format's image is held whole and written at the end. The
// settings are captured at start.
// A band of the colour map's PNG written on a worker: the stream and the band's buffer, handed
// back once the rows are in the file. After the last band the worker ends the file too (its sync
// and rename), and says so in `ended`.
struct ColormapBandWrite {
  io::image::PngRgbStream png;
  std::vector<uint8_t> pixels;
  bool ended = false;
};
struct ColormapExportJob {
  std::filesystem::path path;
  // With `png`: the band of tile rows being drawn, width × tile_size × 3 (its first row is tile_z,
  // pixel (x, r) showing cell (x, tile_z + r)); else width × depth × 3, pixel (x, z) showing cell
  // (x, z). Row-major either way.
  std::vector<uint8_t> pixels;
  std::optional<io::image::PngRgbStream> png;  // the file being written, while no worker has it
  bool banded = false;  // written as a PNG a band at a time; else written whole at the end
  // With memory for two big bands, a drawn band is written on a worker (which holds `png`
  // meanwhile) while the next is drawn into `pixels`; the written band's buffer comes back as
  // `spare_pixels`. The last band's worker ends the file as well, and the export ends in the frame
  // that finds it done.
  bool write_behind = false;
  bool file_ended = false;  // the stream's file synced and renamed over `path` by the last band's worker
  Job<ColormapBandWrite> band_write;
  std::vector<uint8_t> spare_pixels;
  render::LayerVisibility visibility;
  SharedProject project;
  uint64_t tiles_done = 0;
  uint64_t tiles_total = 0;
  uint32_t width = 0, depth = 0;
  uint32_t tile_size = 1;
  uint32_t tile_x = 0, tile_z = 0;
  int tile_rounds = 0;  // the rounds of preparation the tile at (tile_x, tile_z) had, over its frames
  // The tile at (tile_x, tile_z) drawn a band of rows a frame (none before its first rows), and the
  // rows its next band takes.
  std::shared_ptr<render::MapRowsDraw> tile_draw;
  uint32_t tile_draw_rows = 128;
  float contour_interval = 0.0f;
  std::array<float, 3> sun_dir{};
  float selection_weight = 0.0f;
  core::brush::SelectionCells selection;  // drawn with `selection_weight`; none: nothing selected
  bool billboards = false;
  bool object_colors = false;
  bool block_textures = false;
};
// Draws one tile of the export as RGBA rows, top row first (tile.width × tile.height × 4 bytes).
using ColormapTileRenderer =
    std::function<Result<std::vector<uint8_t>>(const ColormapExportJob&, const render::MapTile&)>;
// The colour map's tile count for a device whose largest 2D texture is `max_dimension` (0 counts
// as 1): ceil(width / tile) × ceil(depth / tile) with tile = min(max(limit, 1), 2048).
uint64_t colormap_tiles(uint64_t width, uint64_t depth, uint32_t max_dimension);

// A block-source import: a client jar or a resource pack read into a new source's folder on a
// worker; the worker's result is the number of items imported.
struct SourceImportJob {
  std::string file_name;  // the archive's file name; empty when it has none or is not UTF-8
  std::string source_id;  // "jar-" or "pack-" and the slug of the file name
  io::block_sources::SourceManifest manifest;
  Job<uint64_t> handle;   // its progress is the importer's
  uint64_t block_count = 0;  // jar: the block ids found before the start; pack: 0
};
// The archive readers the block-source import calls (tests hand in fakes).
struct BlockSourceImporters {
  std::function<Result<std::vector<std::string>>(const std::filesystem::path&)> extract_block_ids =
      io::jar::extract_block_ids;
  std::function<Result<uint64_t>(const std::filesystem::path&, const std::string&, const std::vector<std::string>&,
                                 io::Progress&)>
      import_jar = io::jar::import_jar_blocks;
  std::function<std::optional<std::string>(const std::filesystem::path&)> pack_name =
      io::resource_pack::zip_pack_name;
  std::function<Result<uint64_t>(const std::filesystem::path&, const std::string&, io::Progress&)> import_pack =
      io::resource_pack::import_pack_zip;
};
// The archive's file name as the import shows it, and the source's display names: a jar's file
// name without every trailing ".jar" (case-sensitive), a pack's description or else its file name
// without every trailing ".zip".
std::string source_file_name(const std::filesystem::path& path);
std::string jar_display_name(std::string file_name);
std::string pack_display_name(const std::optional<std::string>& description, std::string file_name);

// A whole-map write made a share per frame on the interface thread (an undo or redo of a big step,
// an agent's planned paint), so that the window keeps drawing meanwhile. Until `write` answers
// done the map is half written: the slot keeps a reference to the document's project, so nothing
// changes it in place (`project_mut` yields none), and no job or reader that takes a share of it
// starts (`AppContext::before_project_job` refuses); the views may show it as it goes.
struct MapWriteJob {
  std::shared_ptr<core::TerrainProject> project;
  // Writes the next share, stopping once the budget has passed; true once everything is written.
  std::function<bool(core::TerrainProject&, std::chrono::nanoseconds budget)> write;
  // Tiles written and tiles in all.
  std::function<std::pair<uint64_t, uint64_t>()> progress;
  // The finished write taken in (the history moved, the views and the status told), once the
  // slot is empty and the project the document's alone again.
  std::function<void(core::TerrainProject&)> done;
  std::string label;  // shown with the progress
  // The agent tool that makes the same write, as an agent's job list names a write the user
  // started: an undo or redo is the history's, a whole-map paint the global paint's.
  McpJob kind = McpJob::History;
};

// One slot per kind of background job, in the order the dialog host visits them.
struct AsyncJobs {
  std::optional<ExportJob> world_export;
  std::optional<WpImportJob> wp_import;
  std::optional<LoadJob> load;
  std::optional<WorldJob> world;
  std::optional<SaveJob> save;
  std::optional<BakeJob> bake;
  std::optional<ErosionJob> erosion;
  std::optional<HeightmapImportJob> heightmap_import;
  std::optional<ColormapExportJob> colormap;
  std::optional<HeightmapExportJob> heightmap_export;
  std::optional<SourceImportJob> source_import;
  std::optional<scripting::ScriptJobHandle> script;  // the script run's pass now running
  std::optional<MapWriteJob> map_write;

  // Whether any job is in its slot.
  bool any() const {
    return world_export || wp_import || load || world || save || bake || erosion || heightmap_import || colormap ||
           heightmap_export || source_import || script || map_write;
  }
};

}  // namespace quarrend::app
