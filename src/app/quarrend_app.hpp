// The application object: every piece of interactive state (document and history, settings,
// language, key bindings, dock, dialogs, background jobs, cameras, tool states, renderer, node
// editor, agent calls) and the per-frame pass `ui` that the toolkit calls.
//
// Sections: host interface · dialogs · jobs · the object (creation, frame, status bar, lock file,
// dialog host, agent calls).
// Files: quarrend_app.cpp (creation, shared helpers), frame.cpp (`ui`), status_bar.cpp,
// lock_file.cpp, dialog_host/*.cpp (dialogs and job completion), agent/agent_calls.cpp.
//
// The project is shared copy-on-write: background jobs hold a reference to it, and the interface
// changes it in place only through `project_mut`, which yields it only while the application
// holds the only reference (it alone hands references out, on this thread).
// UI thread only; jobs are polled, never waited for (except `join_save`).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "app/agent/mcp_call.hpp"
#include "app/dock/dock_view.hpp"
#include "app/dock/layout_file.hpp"
#include "app/jobs/job.hpp"
#include "app/commands/command.hpp"
#include "app/keymap/keymap.hpp"
#include "app/keymap_window/keymap_window.hpp"
#include "app/menu_bar.hpp"
#include "app/layers_panel/active_layer.hpp"
#include "app/nodes_panel/node_undo.hpp"
#include "app/options.hpp"
#include "app/platform/clock.hpp"
#include "app/platform/native_services.hpp"
#include "app/views/render_settings.hpp"
#include "app/views/view_bar.hpp"
#include "app/clipboard/clipboard_popup.hpp"
#include "app/clipboard/eyedropper_popup.hpp"
#include "app/ruler/ruler.hpp"
#include "app/selection/selection_state.hpp"
#include "app/tools/symmetry.hpp"
#include "app/views/painter.hpp"
#include "app/views/view_input.hpp"
#include "app/views/view2d.hpp"
#include "app/workflows/files_export.hpp"
#include "app/workflows/heightmap_import.hpp"
#include "app/workflows/world_edit.hpp"
#include "core/bytes.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/image/image.hpp"
#include "core/platform/localization.hpp"
#include "core/project/terrain_project.hpp"
#include "core/layers/exported_layer.hpp"
#include "io/project_file/container.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/import/worldpainter/import_world.hpp"
#include "io/project_file/layer_files.hpp"
#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_load.hpp"
#include "render/governor.hpp"
#include "render/paint_callback.hpp"
#include "render/render_state.hpp"
#include "render/terrain/layer_visibility.hpp"
#include "render/terrain/project_map.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::theme {
struct ThemeState;
}

namespace quarrend::app {

// ---- host interface ---------------------------------------------------------------------------

// The toolkit side as the application sees it: the main window's commands, the repaint schedule,
// the texture store and the clock. The window and the tests each provide one.
class AppHost {
 public:
  virtual ~AppHost() = default;
  // The main window's close was requested since the last frame (by the user or by request_close).
  virtual bool close_requested() const = 0;
  virtual void cancel_close() = 0;
  // Asks the main window to close; the application sees the request in the next frame.
  virtual void request_close() = 0;
  virtual void maximize() = 0;
  virtual void set_title(std::string_view title) = 0;
  // Width of the main window's content area, in points.
  virtual float content_width() const = 0;
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(platform::Duration delay) = 0;
  virtual render::UiTextureStore& textures() = 0;
  virtual const platform::Clock& clock() const = 0;
  // Applies a theme by name (the window also rebuilds its fonts); headless hosts may ignore it.
  virtual void apply_theme(std::string_view name) = 0;
  // The paths of files dropped on the main window since the last call, in drop order.
  virtual std::vector<std::filesystem::path> take_dropped_paths() { return {}; }
  // The theme the toolkit draws in now: true for dark.
  virtual bool dark_theme() const = 0;
  // The main window's fullscreen state and the request to change it.
  virtual bool fullscreen() const = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void set_cursor_grab(bool grab) = 0;
  virtual void set_cursor_visible(bool visible) = 0;
  // Whether the main window has the keyboard focus (a captured pointer is let go when it has not).
  virtual bool has_focus() const { return true; }
  // This frame's input facts, which the shortcut pass reads and consumes from.
  virtual InputFrame& input() = 0;
};

// ---- dialogs ----------------------------------------------------------------------------------

enum class TerrainKind : uint8_t { Default = 0, Flat = 1, Void = 2 };

// The new-project dialog's record: what the dialog edits and the worker receives.
struct NewProjectSettings {
  std::string name = "Untitled terrain";
  uint64_t width = 1024;
  uint64_t length = 1024;
  int16_t min_height = -64;
  int16_t max_height = 320;
  int16_t flat_height = 60;
  int16_t sea_level = 62;
  TerrainKind terrain = TerrainKind::Default;
};
// Ground height and sea level moved into [min, max(max, min)], as the dialog does every frame.
void clamp_new_project_levels(NewProjectSettings& settings);

namespace pending {
struct Quit {};
struct NewProject {
  NewProjectSettings settings;
};
struct Open {};
struct OpenRecent {
  std::filesystem::path path;
};
struct ImportHeightmap {};
struct ImportDroppedHeightmap {
  std::filesystem::path path;
};
struct ImportWorldPainter {};
struct ImportDroppedWorld {
  std::filesystem::path path;
};
}  // namespace pending

// The operation held back by the unsaved-changes question.
using PendingAction = std::variant<pending::Quit, pending::NewProject, pending::Open, pending::OpenRecent,
                                   pending::ImportHeightmap, pending::ImportDroppedHeightmap,
                                   pending::ImportWorldPainter, pending::ImportDroppedWorld>;

struct Message {
  std::string title;
  std::string body;
};

// The heightmap export window's record; absent while the window is closed.
struct ExportHeightmapDialog {
  std::string file_name;
  std::optional<std::filesystem::path> dest;
  bool water_as_elevation = false;
  bool normalize = false;
};
// The name written: the sanitized name, with ".png" appended unless it already ends so (in any
// case, kept as typed).
std::string heightmap_file_name(std::string_view typed);
// The key of the message that keeps Export disabled: an empty (blank) name first, then a missing
// destination; none when the window can export.
std::optional<std::string_view> heightmap_dialog_problem(const ExportHeightmapDialog& dialog);
// "lo..hi" with the lower altitude rounded down and the upper one up, each saturated to 32 bits.
std::string altitude_text(float lo, float hi);

// The posterize window's state as far as a dropped colour map fills it: the decoded picture and
// the number of colour groups to reduce it to.
struct PosterizeDialog {
  core::image::Rgba8Image image;
  uint32_t k = 4;
};

// The WorldPainter import window: the chosen world, its shown name and the content switches.
struct WpImportDialog {
  std::filesystem::path path;
  std::string name;
  io::worldpainter::WpImportOptions options;
};
// The world's name as the window and the job show it: the file name when valid UTF-8, else "world".
std::string wp_world_name(const std::filesystem::path& path);
// The one-line summary of a finished import (not localized) and the report window's text.
std::string wp_summary_line(const std::string& name, const io::worldpainter::WpImportResult& result);
std::string wp_report_text(const localization::Locale& locale, const io::worldpainter::WpImportResult& result);
std::string wp_warning_text(const localization::Locale& locale, const io::worldpainter::ImportWarning& warning);

// One recent-project card of the start screen.
struct SplashRecent {
  std::optional<uint64_t> modified;  // seconds since the Unix epoch
  std::optional<std::string> preview;  // the name of its preview texture
  std::filesystem::path path;
  std::string name;
  std::string folder;
};

// What the user chose on the start screen in a frame.
namespace splash_action {
struct NewProject {};
struct OpenProject {};
struct OpenRecent {
  std::filesystem::path path;
};
struct RevealInFolder {
  std::filesystem::path path;
};
struct ForgetRecent {
  std::filesystem::path path;
};
struct ShowChangelog {};
}  // namespace splash_action
using SplashAction = std::variant<splash_action::NewProject, splash_action::OpenProject, splash_action::OpenRecent,
                                  splash_action::RevealInFolder, splash_action::ForgetRecent,
                                  splash_action::ShowChangelog>;

enum class AboutPage : uint8_t { Credits = 0, Changelog = 1 };

struct Dialogs {
  std::optional<NewProjectSettings> new_project;  // the new-project dialog, open while present
  std::optional<WpImportDialog> wp_import;
  // A dropped picture waiting for the question whether it is a heightmap or a colour map.
  std::optional<std::filesystem::path> dropped_image;
  std::optional<PosterizeDialog> posterize;
  std::optional<ExportHeightmapDialog> heightmap_export;
  std::optional<WorldEditDialog> world_edit;
  std::optional<HeightmapImportDialog> heightmap_import;  // the heightmap import window
  std::optional<Message> message;
  std::optional<std::filesystem::path> locked_path;
  std::optional<PendingAction> pending_action;
  bool show_splash = false;
  bool show_preferences = false;
  std::optional<KeymapWindow> keymap_window;  // absent: the key-binding editor is closed
  bool about = false;
  AboutPage about_page = AboutPage::Credits;
  bool show_sources = false;          // the block and texture sources window
  bool export_colormap_request = false;
  bool global_paint_confirm = false;  // the global painter's question
  std::optional<uint64_t> clear_category;  // erase a whole layer category from the map
  // The command palette: open exactly while `palette_query` is present.
  std::optional<std::string> palette_query;
  size_t palette_selected = 0;
  bool palette_focus = false;
  bool palette_scroll = false;
  bool palette_just_opened = false;
  // The start screen.
  std::optional<render::UiTexture> splash_image;
  std::optional<std::vector<SplashRecent>> splash_recents;
  bool splash_menu_open = false;
  // The Minecraft export window, and its overwrite question with the folder it asked about.
  std::optional<ExportDialog> world_export;
  bool export_overwrite_pending = false;
  std::optional<std::filesystem::path> export_overwrite_folder;
  // The layers chosen for export to layer files; taken by the dialog host (runs once).
  std::optional<std::vector<ActiveLayer>> layer_export;
};

// ---- jobs -------------------------------------------------------------------------------------

using SharedProject = std::shared_ptr<const core::TerrainProject>;

struct LoadJob {
  Job<io::LoadedProject> job;
  std::filesystem::path path;
  std::string display_name;
};

// A world job: a new project (kind 2) or a world edit (bit 0: the map's size or origin changed).
inline constexpr uint8_t kWorldJobNewProject = 2;
struct WorldJob {
  Job<std::shared_ptr<core::TerrainProject>> job;
  uint8_t kind = kWorldJobNewProject;
  SharedProject started_from;  // a world edit is adopted only onto this project
};

struct SaveJob {
  Job<io::QuarrendIndex> job;
  std::filesystem::path path;
};

// Everything a save thread needs, captured on the interface thread.
struct SaveRequest {
  std::filesystem::path path;
  std::optional<io::QuarrendIndex> index;  // of the file as last saved or loaded
  std::optional<Bytes> thumbnail;           // PNG
  SharedProject project;
  // The editor's graph, written in place of the project's own (a shared project cannot take it).
  std::optional<core::NodeGraph> graph;
  std::set<std::pair<int64_t, int64_t>> regions;  // changed since the last save
  uint64_t backups = 0;
  uint64_t schematic_count = 0;
  bool same_path = false;
  bool schematics_changed = false;
  // Keeps "<file>.bak1" of the file it replaces whatever `backups` says: the save after a read
  // fault writes the unreadable area blank, and the last good file must survive it.
  bool keep_backup = false;
};
using SaveWriter = std::function<Result<io::QuarrendIndex>(const SaveRequest&, io::Progress&)>;
// The save thread's work: the backups the request asks for, then a full or an incremental save.
[[nodiscard]] Result<io::QuarrendIndex> write_save_request(const SaveRequest& request, io::Progress& progress);

using ProjectLoader = std::function<Result<io::LoadedProject>(const std::filesystem::path&, io::Progress*)>;
using SchematicLoader = std::function<Result<core::Schematic>(const std::filesystem::path&)>;

// What a bake hands back: the baked copy, whether any cell changed, and its undo difference.
struct BakeOutput {
  std::shared_ptr<core::TerrainProject> project;
  bool changed = false;
  std::optional<core::UndoDiff> diff;
};

struct BakeJob {
  Job<BakeOutput> job;
  std::vector<uint32_t> sink_ids;
  SharedProject started_from;  // adopted only onto this project
};

struct ErosionJob {
  Job<std::shared_ptr<core::TerrainProject>> job;  // null: nothing eroded
  SharedProject started_from;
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

// The colour-map export: the whole map drawn from above one tile per frame on the interface
// thread, into an RGB image held whole and written at the end. The settings are captured at start.
struct ColormapExportJob {
  std::filesystem::path path;
  std::vector<uint8_t> pixels;  // width × depth × 3, row-major, pixel (x, z) showing cell (x, z)
  render::LayerVisibility visibility;
  SharedProject project;
  uint64_t tiles_done = 0;
  uint64_t tiles_total = 0;
  uint32_t width = 0, depth = 0;
  uint32_t tile_size = 1;
  uint32_t tile_x = 0, tile_z = 0;
  float contour_interval = 0.0f;
  std::array<float, 3> sun_dir{};
  float selection_weight = 0.0f;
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
  std::optional<SourceImportJob> source_import;

  // Whether any job is in its slot.
  bool any() const {
    return world_export || wp_import || load || world || save || bake || erosion || heightmap_import || colormap ||
           source_import;
  }
};

// ---- status bar values ----------------------------------------------------------------------------

inline constexpr float kProgressWidth = 180.0f;
inline constexpr float kProgressHeight = 6.0f;
// The filled width of the progress track: none without a job, at least 6 points otherwise.
float progress_fill_width(uint64_t done, uint64_t total);
// The water surface at a cell from its local water value, the sea level and its terrain height;
// none when it is not above the rounded terrain.
std::optional<int32_t> water_surface(int16_t local, int16_t sea, float terrain);

// The autosave slider's value in whole steps of 5 minutes, 5 to 60.
int snap_autosave_minutes(int dragged);
// Whether the preferences warn about a brush radius bound this large.
bool brush_radius_warning(uint64_t radius_max);
// The five read-outs of the cell under the pointer (X, Z, height, slope, water), each an em dash
// when the cell is not usable (absent, negative or outside the project) or the value is absent.
std::array<std::string, 5> cell_readouts(const core::TerrainProject& project,
                                         const std::optional<std::pair<int64_t, int64_t>>& cell);
// Whether the range and bounds entries show their names: windows at least 1200 points wide.
inline bool entry_names_shown(float content_width) { return content_width >= 1200.0f; }

// ---- the object -------------------------------------------------------------------------------

// One saved image overlay with its picture.
struct ImageOverlay {
  std::string name;
  std::optional<std::filesystem::path> source;
  core::image::Rgba8Image image;
  float cx = 0, cz = 0, sx = 0, sz = 0, rot = 0, transparency = 0;
  bool visible = true;
  // `image` is the picture waiting for upload (empty once uploaded); the size is the picture's
  // own, before any reduction for the texture.
  uint32_t image_width = 0, image_height = 0;
  std::optional<render::UiTexture> texture;

  // The four screen corners (top left, top right, bottom right, bottom left of the picture) in a
  // 2D view placing cell (x, z) at origin + (x, z) × zoom.
  std::array<ImVec2, 4> corners(float origin_x, float origin_y, float zoom) const;
};

// The dock's panels.
using dock::Tab;

// The leaf a panel occupied when its option hid it.
struct TabSlot {
  uint64_t surface = 0;
  uint64_t node = 0;
};

struct PaletteBrowser {};

// What the toolkit gives at creation.
struct CreationContext {
  AppHost& host;
  std::shared_ptr<platform::NativeServices> services;
  std::vector<std::string> args;  // the process arguments, index 0 the program
  // The GUI's GPU render state; none without a GPU renderer.
  std::optional<render::RenderState> render_state;
  // Records the creation steps' numbers in order, when given (tests).
  std::vector<int>* trace = nullptr;
};

class QuarrendApp {
 public:
  using ExecMcpTool = std::function<McpOutcome(QuarrendApp&, const std::string& tool, const core::json::Value& args)>;
  using LabelMcpStep = std::function<void(QuarrendApp&, std::optional<uint64_t> mark, const std::string& tool,
                                          McpReply& answer)>;

  [[nodiscard]] static std::unique_ptr<QuarrendApp> make(const CreationContext& ctx);
  ~QuarrendApp();
  QuarrendApp(const QuarrendApp&) = delete;
  QuarrendApp& operator=(const QuarrendApp&) = delete;

  // One frame (frame.cpp), inside the toolkit's frame.
  void ui(AppHost& host);
  // After `ui` and before the GUI renders: runs the views' queued paint callbacks on the window's
  // device (every prepare, then every paint); without a device drops them.
  void paint_views();

  // True when a full copy of the project fits in memory; otherwise opens the low-memory message.
  bool can_copy_project();
  // Logs the text and shows it on the status line.
  void set_status(std::string text);
  // The project for an in-place change, only while no job shares it.
  core::TerrainProject* project_mut();
  // Replaces the project whole (the old one stays with whoever still holds it).
  void replace_project(std::shared_ptr<core::TerrainProject> project);

  // Lock file (lock_file.cpp).
  static std::filesystem::path lock_path(const std::filesystem::path& project_path);
  void create_lock();
  void clean_lock();
  // Waits for a running save; none, the error chain, or "worker panicked".
  std::optional<std::string> join_save();

  // ---- project workflows (workflows/) ----------------------------------------------------------
  // Puts the path first in the recent files and starts loading it in the load slot; a load
  // already there is dropped unjoined, so only the newest result is adopted.
  void load_and_open(const std::filesystem::path& path);
  // The file-open picker, the lock check ("File locked" question), then load_and_open.
  void open_dialog();
  // Saves to `project_path`, or asks for a path first.
  void save();
  // The "Save As" picker, then save_to_path; a cancelled picker starts nothing.
  void save_dialog();
  // Starts the save job for the path, with the 512 × 512 thumbnail rendered first (none once the
  // device is lost or when the render fails, which is logged); nothing while a save runs.
  void save_to_path(const std::filesystem::path& path);

  // ---- 3D image (views/render_3d_png.cpp) ----
  // The current project drawn offscreen from `camera` at width × height through the snapshot view,
  // as 8-bit RGB PNG bytes. `cover`: ground-cover models, object billboards and near blocks too.
  // Fails with "no GPU render state", "empty project", "terrain GPU resources are unavailable" or
  // the read-back's or encoder's error. UI thread only; blocks until the image is read back and
  // leaves no frame of the snapshot view behind.
  [[nodiscard]] Result<Bytes> render_3d_png(const render::Camera3D& camera, uint32_t width, uint32_t height,
                                            bool cover);
  // The save's thumbnail: render_3d_png with the framing camera at 512 × 512 without covers; none
  // once the device is lost or when the render fails, with "[thumbnail] project thumbnail
  // skipped: <why>" in the log.
  std::optional<Bytes> save_thumbnail();
  // Deletes the open project's lock and starts the new-project worker in the world slot.
  void new_project(const NewProjectSettings& settings);
  // Installs a finished project: as a new document without a file, or as the loaded file.
  void adopt_new_project(std::shared_ptr<core::TerrainProject> made);
  void apply_load_result(io::LoadedProject loaded, const std::filesystem::path& path);
  // The unsaved-changes guard: false lets the caller act now; true means the action is held
  // (replacing any held before) until the user answers.
  bool guard_dirty(PendingAction action);
  // Runs an action by its direct path.
  void perform_action(AppHost& host, PendingAction action);
  enum class DirtyAnswer : uint8_t { None, Save, Discard, Cancel };
  // Applies the user's answer to the held action.
  void answer_dirty(AppHost& host, DirtyAnswer answer);

  // The heightmap export window (dialog_host/heightmap_export.cpp): opening it (replacing any
  // record), drawing it, and its Export, which closes it whatever the outcome.
  void export_heightmap_dialog();
  void draw_export_heightmap_dialog(AppHost& host);
  void export_heightmap_now(ExportHeightmapDialog dialog);

  // Dropped files (workflows/file_drop.cpp): each path routed by its extension, in order.
  void route_dropped_files(const std::vector<std::filesystem::path>& paths);
  // The dropped-picture question and its three answers.
  enum class DroppedImageChoice : uint8_t { None, Heightmap, Colormap, Cancel };
  void draw_dropped_image_dialog(AppHost& host);
  void answer_dropped_image(DroppedImageChoice choice);
  // WorldPainter import (workflows/wp_import.cpp): the picker, the window, the start (also the
  // agent tool's), and the completion the dialog host checks each frame.
  void pick_worldpainter_world();
  void draw_wp_import_dialog(AppHost& host);
  void start_wp_import(const WpImportDialog& request);
  void step_wp_import_job(AppHost& host);
  // Starts the block-source import of a dropped client jar.
  void drop_jar(const std::filesystem::path& path);
  // Opens the WorldPainter import window for a world file.
  void open_wp_import_dialog(const std::filesystem::path& path);
  // Imports a dropped picture as the project's heights.
  void import_dropped_heightmap(const std::filesystem::path& path);

  // The colour-map export (workflows/colormap_export.cpp): the request taken once per frame by
  // the dialog host, which starts the export (save dialog, captured settings) unless an export
  // runs, and then one tile per frame until the image is written or the export fails.
  void step_colormap_export(AppHost& host);
  void start_colormap_export(AppHost& host);
  void step_colormap_job(AppHost& host);
  // The largest 2D texture of the GUI's device; none without a GPU render state.
  std::optional<uint32_t> gpu_texture_limit() const;
  // Draws a tile with the window's renderer and the terrain's GPU record; fails without them.
  [[nodiscard]] Result<std::vector<uint8_t>> draw_colormap_tile(const ColormapExportJob& job,
                                                                const render::MapTile& tile);
  // Stands in for draw_colormap_tile when set (tests).
  ColormapTileRenderer colormap_tile_renderer;
  // Stands in for the device's texture limit when set (tests).
  std::optional<uint32_t> texture_limit_override;

  // Block-source import (workflows/source_import.cpp): the two pickers (menu, palette, sources
  // window), the starts (pickers, a dropped jar, the agent tool) and the completion the dialog host
  // runs every frame while a job exists. A start while an import runs is refused with the jar
  // error, so two imports never write one source folder.
  void pick_jar_file();
  void pick_texture_pack_zip();
  void start_jar_import(std::filesystem::path path);
  void start_pack_import(std::filesystem::path path);
  void step_source_import_job(AppHost& host);
  BlockSourceImporters block_importers;

  // The GPU device is lost: save if the user wants, restart on the project, end the process
  // (workflows/device_lost.cpp). Ends in services->exit(0), which fakes return from.
  void handle_device_lost();

  // ---- commands, menus and their windows ----------------------------------------------------------
  // Performs one command at once (commands/run_command.cpp); the palette and the shortcuts call it.
  void run_command(AppHost& host, const Command& command);
  // Selects a tool as its palette button does: the global painter only asks its question; every
  // other tool drops a floating selection first.
  void select_tool(uint8_t number);
  // Resets one view's camera (no repaint asked).
  void recenter(RecenterView view);
  // Flips a render option, giving the grid and contours their first step when they have none.
  void toggle_render(RenderToggle toggle);
  // Opens a page of the product's site ("/docs", ...) in the browser.
  void open_web_page(std::string_view page);
  // The display text of the first binding of the command's action; empty when it has none.
  std::string first_shortcut(const Command& command) const;
  // Theme, options reset and view toggles as the View and Help menus and the commands do them.
  void toggle_theme(AppHost& host);
  void reset_options(AppHost& host);
  // The File > New settings: the localized untitled name, 1024 × 1024, -64..320, ground 60, sea 62.
  NewProjectSettings default_new_project_settings() const;
  // Guarded New, Open, Open Recent, Import Heightmap, Import WorldPainter and Quit: held by the
  // unsaved-changes guard or done at once.
  void new_project_guarded();
  void open_guarded();
  void open_recent_guarded(const std::filesystem::path& path);
  void quit_guarded(AppHost& host);
  // The terrain history commands: abandon a floating paste, then step the history back or forth
  // and bring the renderer, the save's regions, the height range and the status line in line. A
  // project a job shares is left alone, silently; an empty stack says "Nothing to undo" / "redo".
  void undo_step();
  void redo_step();
  void history_step(bool forward);

  // Menu bar (menu_bar.cpp) and the command palette (commands/command_palette.cpp).
  void draw_menu_bar(AppHost& host);
  // File, Edit, View, Import, Export and Help as this frame shows them.
  std::vector<Menu> menu_bar_menus(AppHost& host);
  // The project's name, after "*" while there are unsaved changes.
  std::string bar_title() const;
  void draw_command_bar(AppHost& host);
  void draw_command_palette(AppHost& host);
  void open_palette();
  void close_palette() { dialogs.palette_query.reset(); }
  // Shortcut pass (shortcuts.cpp): once per frame for the main window and in every detached window.
  void handle_shortcuts(AppHost& host);

  // Preferences, key-binding editor, About (dialog_host/).
  void draw_preferences_dialog(AppHost& host);
  // Applies the undo limit to the history, saves the options and closes the window.
  void close_preferences();
  // "Max undo steps (Ctrl+Z)", with nothing in the parentheses when Undo is unbound.
  std::string undo_steps_label() const;
  // Switches the interface language and says "Ready" in it; false (nothing done) for the current
  // one.
  bool choose_language(const std::string& code);
  // The usage-statistics box: the option and the process's opt-in flag at once.
  void set_telemetry(bool on);
  // Applies one frame's requests of the key-binding editor's widgets; `copy` is the working copy
  // taken before the widgets were drawn and `unapplied` whether it differed from the key map.
  void apply_keymap_requests(const Keymap& copy, bool unapplied, KeymapRequests req);
  KeymapWindow new_keymap_window() const;
  void draw_keymap_window(AppHost& host);
  void draw_keymap_close_confirm(const Keymap& copy, float centre_x, float centre_y);
  void draw_about_dialog(AppHost& host);
  // The logo texture; none when the drawing cannot be read.
  std::optional<render::UiTexture> load_about_logo(AppHost& host);
  // Records the changelog of this version as seen, when no update is under way.
  void note_changelog_seen();

  // Start screen (splash/).
  void draw_splash_screen(AppHost& host);
  void close_splash();
  std::vector<SplashRecent> load_splash_recents(AppHost& host);
  void load_splash_image(AppHost& host);
  void apply_splash_action(AppHost& host, const SplashAction& action);
  // Drops the cards and their preview textures; they are built again on the next frame.
  void drop_splash_recents(AppHost& host);
  // The built-in illustration, the start screen's last picture before the About logo.
  std::function<std::optional<core::image::Rgba8Image>()> splash_builtin;

  // ---- operations of other areas, entry points that act once those areas exist --------------------
  void open_library(std::optional<std::filesystem::path> folder) { (void)folder; }
  void open_layer_library() {}
  void open_posterize_dialog() {}
  void import_schematics_to_library() {}
  void open_model_import() {}
  void cancel_float() {}
  // Records the placed-object list as it was before a change, against the list now, as one undo step.
  void push_placed_step(std::vector<core::PlacedObject> before);
  void nodes_undo() {}
  void nodes_redo() {}
  bool export_running() const { return jobs.world_export.has_value(); }
  // The update check: idle until updates exist.
  bool update_busy() const { return false; }

  // ---- layer exchange (workflows/layer_exchange.cpp) ------------------------------------------
  // The record of one layer of the project with everything it needs elsewhere (a combined
  // layer's components by name and their records); none for what has no definition. Reads only.
  std::optional<core::ExportedLayer> exported_layer_for(const ActiveLayer& layer) const;
  // Whether the project has a definition of the record's kind with its name, byte for byte.
  bool has_layer_named(const core::ExportedLayer& layer) const;
  // Appends the record as a new definition, shown last; a combined record first adds the
  // dependencies the project lacks by name and resolves its components by name. False when the
  // kind is full or a job shares the project (dependencies added before that test stay).
  bool add_imported_layer(core::ExportedLayer layer);
  // Overwrites the target with a record of its kind, keeping its position and every cell that
  // refers to it; false for a kind mismatch, a target past its list or a shared project.
  bool replace_imported_layer(const ActiveLayer& target, core::ExportedLayer layer);
  // The File menu's two layer imports: pickers, reads, merge, one status line.
  void import_layers_from_files();
  void import_layers_from_project();
  // Adds every definition of another project that this one lacks by name (defaults never come
  // in); the number added.
  uint64_t import_project_layers_common(io::ProjectLayers layers);
  // The dialog host's layer export: one layer to a chosen file, several into a chosen folder
  // (same names numbered); each failure on the status line, the others still written.
  void step_layer_export();

  // ---- Minecraft export (dialog_host/export_dialog.cpp) -----------------------------------------
  // Opens the export window from the project and the saved options; nothing while an export runs.
  void export_anvil_dialog();
  void draw_export_dialog(AppHost& host);
  void draw_export_overwrite_dialog(AppHost& host);
  // The window's Export: asks first when the world folder exists, else starts the export.
  void press_export();
  // The overwrite question's answer (yes: Continue).
  void answer_export_overwrite(bool yes);
  // Records the settings (project steps; options unless a dry run), then starts the export thread
  // in the export slot, unless the memory check refuses.
  void start_export(ExportDialog dialog);

  // Agent calls: the job-completion side.
  void mcp_job_done(McpJob kind, McpReply reply);

  // Dialog host (dialog_host/).
  void draw_all_dialogs(AppHost& host);
  void draw_message_dialog(AppHost& host);
  DirtyAnswer draw_dirty_dialog(AppHost& host);
  void draw_new_project_dialog(AppHost& host);
  // The world edit dialog (dialog_host/world_edit_dialog.cpp): opened fresh from the current
  // project, dropping one already open; drawn each frame while open; Apply (wins) or Cancel closes
  // it, and Apply starts the world edit job unless a world job runs.
  void open_world_edit();
  void draw_world_edit_dialog(AppHost& host);
  void answer_world_edit(bool apply, bool cancel);
  // Starts the world edit worker in the world slot; kind 1 when the geometry changes, else 0.
  void start_world_edit(WorldEditRequest request, bool geometry);
  // Starts the heightmap import worker for the dialog's settings (the dialog has closed), replacing
  // a running import unjoined. A target beyond 65536 a side is refused with a status line, one that
  // does not fit in memory with the low-memory message; nothing starts then.
  void start_heightmap_import(HeightmapImportDialog dialog);
  // The heightmap import window (dialog_host/heightmap_import_dialog.cpp). The picker: nothing
  // while an import runs; the picked files decoded together, then the dialog on one picture or on
  // the tiles (the size-mismatch message when they differ). A dropped picture opens the dialog
  // even while an import runs. A failed decode opens nothing and says why on the status line.
  void pick_heightmap_png();
  void open_heightmap_import(const std::vector<std::filesystem::path>& paths);
  void draw_heightmap_import_dialog(AppHost& host);
  // Import (wins when valid) or Cancel: closes the window; Import starts the job with the record.
  void answer_heightmap_import(bool import, bool cancel);
  // The dialog's confirm (wins) or cancel: closes it; confirm starts the worker unless a world
  // job runs.
  void answer_new_project(bool confirm, bool cancel);
  // What the user did with the message dialog: OK (or its close button) or "Open anyway".
  enum class MessageChoice : uint8_t { Ok, OpenAnyway };
  void answer_message(MessageChoice choice);
  // The status bar's content (status_bar.cpp); needs a window to draw into.
  void draw_status_bar(AppHost& host);

  // Dock (dock_area.cpp). The per-frame step: show options applied, the dock and its corner
  // handles drawn in what the menu and status bars leave, then detach requests, the node editor
  // and the first-person view's request.
  void draw_dock_area();
  // Puts a panel the options bring back where it was hidden from, when that leaf still exists;
  // else into the focused leaf, else the main area's first leaf.
  void restore_hidden_tab(dock::DockState& state, Tab tab);
  // Draws the detached panels' windows (the dialog host's first step).
  void show_ejected_windows();
  // Returns a detached panel to the dock: its old leaf if that is still a leaf, else the focused
  // leaf, as the last and active tab.
  void dock_back(const dock::EjectedEntry& entry);
  // True when the panel is in the dock or detached.
  bool panel_placed(const dock::DockState& state, Tab tab) const;
  void reset_layout();
  // Reads layout.json once at creation; any failure keeps the default arrangement.
  void load_layout();
  // Writes layout.json when its text differs from the last written (the dialog host's last step).
  void save_layout();

  // ---- document -------------------------------------------------------------------------------
  std::shared_ptr<core::TerrainProject> project;
  std::optional<std::filesystem::path> project_path;
  std::optional<io::QuarrendIndex> project_index;
  std::set<std::pair<int64_t, int64_t>> dirty_regions;
  bool dirty = false;
  bool layers_changed = false;
  uint64_t project_revision = 0;
  uint64_t selection_revision = 0;
  core::UndoRedo undo{100, 268435456};
  std::pair<int16_t, int16_t> height_range{0, 0};
  std::shared_ptr<const core::TerrainProject> preview_project;

  // ---- settings and shell ---------------------------------------------------------------------
  Options options;
  bool options_dirty = false;
  bool keymap_dirty = false;
  localization::Locale locale;
  Keymap keymap;
  std::string status;
  uint64_t status_progress_done = 0;
  uint64_t status_progress_total = 0;
  std::string status_progress_label;
  std::string window_title;
  // The dock (dock_area.cpp): always present between frames; the dock area holds it while it
  // draws.
  std::optional<dock::DockState> dock;
  std::vector<dock::EjectedEntry> ejected;
  std::map<Tab, TabSlot> tab_locations;
  std::optional<Tab> pending_detach;
  dock::DockInteraction dock_ui;
  std::optional<std::string> last_layout_json;
  bool fov_request = true;
  bool maximize_request = true;
  bool quit_after_save = false;
  // The action the unsaved-changes question held, run once the save it started has succeeded.
  std::optional<PendingAction> action_after_save;
  // The next save keeps a backup of the file it replaces (after a paging read fault).
  bool backup_next_save = false;
  platform::TimePoint last_autosave{};
  SaveWriter save_writer = write_save_request;
  ProjectLoader project_loader = io::open_project;
  SchematicLoader schematic_loader = io::schems::load_schematic_any;
  WpReader wp_reader = io::worldpainter::import_world;
  std::shared_ptr<const io::LayerFiles> layer_files = io::default_layer_files();
  Dialogs dialogs;
  AsyncJobs jobs;
  render::Governor governor;
  bool has_render_state = false;
  std::optional<render::RenderState> render_state;
  std::vector<std::string> retired_textures;
  std::shared_ptr<platform::NativeServices> services;

  // ---- views and rendering --------------------------------------------------------------------
  render::TerrainRenderer renderer;
  render::Camera3D orbit_camera;
  render::FpsCamera fp_camera;
  // What the layers panel shows and hides; sized to the project's lists, all shown at first.
  render::LayerDisplayState layer_display;
  std::optional<std::pair<int64_t, int64_t>> hovered_cell;
  std::optional<PaletteBrowser> palette_browser;
  std::deque<std::string> block_thumbs;
  std::map<std::string, std::optional<render::UiTexture>> block_thumb_textures;
  bool has_snapshot_renderer = false;
  // The GPU records the paint callbacks draw with (the terrain's, made at start on the window's
  // device), and this frame's queued callbacks, one per view drawn.
  render::CallbackResources callback_resources;
  render::PaintQueue paint_queue;

  // ---- commands and windows -------------------------------------------------------------------
  std::optional<render::UiTexture> about_logo;

  // ---- tools and editing ----------------------------------------------------------------------
  uint8_t tool = 17;
  std::optional<uint8_t> saved_tool;  // the tool the temporary hand stands in for
  std::optional<size_t> selected_overlay;
  bool stroke_active = false;
  std::optional<uint64_t> selected_object;
  std::vector<ImageOverlay> overlays;
  uint64_t constraints_revision = 0;
  std::string layer_filter;
  bool layer_view_grid = true;
  std::array<bool, 9> layer_cat_shown{};
  uint64_t select_shape = 0;
  // The brush groups (never empty, group 0 "Built-in"), the selected group (always valid) and the
  // selected brush in it (may run past the group's last brush).
  std::vector<core::brush::BrushGroup> brush_groups;
  size_t brush_group_index = 0;
  size_t brush_index = 1;

  // What the terrain views draw of the layers, built fresh before each frame preparation.
  render::LayerVisibility layer_visibility() const { return render::layer_visibility(layer_display); }

  // ---- node editor and scripts ----------------------------------------------------------------
  NodesUiState nodes_ui;
  core::NodeGraph node_graph;
  bool node_inputs_changed = false;
  // The terrain selection, and the saved constraint sets by name (replaced whole, never changed
  // in place); the node graph reads both through its input slots.
  SelectionState selection;
  core::ConstraintPresetsSlot constraint_presets =
      std::make_shared<const std::unordered_map<std::string, core::brush::ConstraintPreset>>();
  // Replaces the graph's runtime inputs with the application's current values, shared, not
  // copied: the selection (absent when empty) and the constraint sets (always present). Block
  // colours, images and script results stay absent until their sources exist. Run before the
  // graph is copied for a bake, a preview or an export.
  void sync_node_graph_inputs();
  bool live_preview = true;

  // ---- agent calls ----------------------------------------------------------------------------
  std::shared_ptr<McpCallQueue> mcp_server;  // absent: no call is ever received
  std::optional<McpCall> mcp_call;
  std::optional<McpJobWait> mcp_job;
  ExecMcpTool exec_mcp_tool;
  LabelMcpStep label_mcp_step;

  // ---- view state -----------------------------------------------------------------------------
  uint8_t hovered_view = 255;  // 0 2D, 1 3D, 2 first-person, 255 none
  bool fov_captured = false;
  bool fov_placed = false;
  float fp_vertical_speed = 0.0f;
  float view2d_zoom = 1.0f;
  std::array<float, 2> view2d_pan{};
  // Screen points per cell of the 2D view, and the map cells (x0, z0, x1, z1) it shows, clamped
  // to the map; both recomputed every frame by the 2D view.
  float view2d_scale = 1.0f;
  std::optional<std::array<float, 4>> view2d_visible_cells;
  // The pointer in screen points, copied from the input every frame (none: outside the window).
  std::optional<std::array<float, 2>> pointer_pos;
  uint8_t stroke_view = 2;  // the view that owns the stroke: 0 2D, 1 3D, 2 none
  double stroke_timer = 0.0;  // seconds towards the next held dab
  uint8_t stroke_release_frames = 0;  // frames of a stroke with no pointer button down

  // ---- terrain views: render options tab, view bar, hovered-cell read-out (app/views) ---------
  // The "Render options" tab's content, in the current window.
  void draw_render_settings_panel();
  // The view bar over the view rectangle; sets options_dirty when an item changed an option.
  void draw_view_bar(ImVec2 view_min, ImVec2 view_max, ViewKind kind);
  // The bar's items in order; true when one changed an option (the recentre button never does).
  bool view_bar_items(ViewKind kind);
  // The popover panels; each true when the user changed a value this frame.
  bool quality_popover(ViewKind kind);
  bool grid_popover();
  bool contour_popover();
  bool sun_popover();
  // The hovered-cell read-out at the top centre of the view rectangle.
  void draw_hover_hud(ImDrawList* painter, ImVec2 view_min, ImVec2 view_max);
  // The three render-mode choice lists with their localized labels, in variant order.
  std::vector<render_settings::Choice<core::LodQuality>> lod_choices() const;
  std::vector<render_settings::Choice<core::ObjectRender>> object_render_choices() const;
  std::vector<render_settings::Choice<core::CoverRender>> cover_render_choices() const;
  // The interface's texture store, taken from the host at the start of every frame.
  render::UiTextureStore* ui_textures = nullptr;

  // ---- tool entry points the terrain views call (tools/tool_entry.cpp) ------------------------
  // Until the tools arrive these keep their final signatures and change nothing.
  // One dab of the current tool at the cell (and its symmetry images); the first opens the stroke.
  void apply_brush_stroke(int64_t x, int64_t z, bool secondary);
  // Ends the current stroke as one undo step.
  void finish_stroke();
  // A wheel turn with a brush modifier over a view changes the brush; true when it did (the view
  // then does not zoom).
  bool handle_brush_wheel();
  // Stands in for the brush settings' wheel handling until it exists (tests make it take the turn).
  std::function<bool()> brush_wheel_hook;
  // The opaque display colour of the painting tools' layer; light grey when the tool paints none.
  ImU32 brush_color() const;
  // The brush at the current group and index, or the first group's second brush when out of range
  // (its first brush when it has only one; none when the group is empty).
  const core::brush::Brush* current_brush() const;
  void handle_symmetry_input(const ViewResponse& response, std::optional<ImVec2> centre, std::optional<ImVec2> axis_point);
  // The floating tool palette and tool options inside a view.
  void draw_tools_overlay(ImVec2 view_min, ImVec2 view_max, ViewKind kind);
  void draw_tool_options_overlay(ImVec2 view_min, ImVec2 view_max, ViewKind kind);
  // Selection, path, placement, annotation and overlay tools (no effect until those tools arrive).
  bool has_float() const { return false; }
  bool selection_has_cells() const { return !selection.empty(); }
  uint64_t selection_cell_count() const { return selection.empty() ? 0 : selection.mask->size(); }
  void handle_select_input(const ViewResponse& response, const ViewContext& view);
  void handle_float_input(const ViewResponse& response, const ViewContext& view);
  void handle_path_input(const ViewResponse& response, const ViewContext& view, const CellToScreen& to_screen,
                         std::optional<std::array<float, 2>> pointer_cell);
  void handle_place_object_input_2d(const ViewResponse& response, float origin_x, float origin_y, float points_per_cell);
  void handle_place_object_input_3d(const ViewResponse& response, const render::math::Mat4& view_proj, ImVec2 view_min,
                                    ImVec2 view_max);
  void handle_annotation_input(const ViewResponse& response);
  void handle_overlay_input_2d(const ViewResponse& response, float origin_x, float origin_y, float points_per_cell);
  void draw_path_overlay(Painter& painter, const ViewContext& view, const CellToScreen& to_screen);
  void draw_float_overlay(Painter& painter, const ViewContext& view);
  // The cells the annotation text would cover at the pointer.
  std::vector<Cell> annotation_text_preview_cells() const { return {}; }
  RulerState ruler;
  SymmetryState symmetry;
  // The copy popup while it is open.
  std::optional<ClipboardState> clipboard_popup;
  // The eyedropper's pick list request (the cell and where the pointer was), and the one-frame
  // guard that keeps the click which opened it from closing it.
  std::optional<EyedropperPick> eyedropper_pick;
  bool eyedropper_guard = false;
  // The layer the painting tools paint with.
  ActiveLayer active_layer = active::NoLayer{};
  // The eyedropper's pick list at its screen point while `eyedropper_pick` is set (clipboard/).
  void draw_eyedropper_popup();
  // Makes a pick-list entry the active layer (an annotation also becomes the annotation tool's
  // colour and tool) and says so in the status line.
  void pick_eyedropper_entry(const EyedropperEntry& entry);

  // ---- 2D map view and minimap (views/view2d_draw.cpp) ----------------------------------------
  // The tabs' content, in the current window: the map, its overlays and its pointer input.
  void draw_2d_viewport();
  void draw_minimap();
  // The host of the frame being drawn (none when a view is drawn outside the frame pass).
  AppHost* frame_host = nullptr;
  render::ViewTarget view2d_target;
  render::ViewTarget minimap_target;
  // The first-person camera's marker is being dragged on the minimap.
  bool minimap_camera_drag = false;
  // The 2D brush cursor's texture and what it was made for.
  struct BrushCursorCache {
    view2d::BrushCursorKey key;
    ImTextureID texture{};
  };
  std::optional<BrushCursorCache> brush_cursor;
  // This frame's input for the views' key bindings.
  InputFrame& view_input();
  InputFrame view_input_fallback;
  render::MapFrameRequest map_request(uint32_t view, const render::math::Mat4& matrix, float scale, bool contours) const;
  void show_map_view(render::ViewTarget& target, const render::MapFrameRequest& request, ImVec2 min, ImVec2 max);
  std::optional<ImTextureID> spawn_head_texture();
  void draw_map_overlays(Painter& painter, const view2d::Geometry& g);
  void dispatch_tool_2d(const ViewResponse& response, const view2d::Geometry& g, InputFrame& input);
  void draw_tool_overlays_2d(Painter& painter, const ViewResponse& response, const view2d::Geometry& g);
  void draw_brush_cursor_2d(Painter& painter, const MapTransform& map, const Cell& cell);
  // The image overlays over the map, each uploaded first when it carries a new picture.
  void draw_image_overlays_2d(Painter& painter, const view2d::Geometry& g);
  // The selection, annotation and placed-object previews at the hovered cell.
  void draw_selection_preview_2d(Painter& painter, const MapTransform& map);
  void draw_annotation_preview_2d(Painter& painter, const MapTransform& map);
  void draw_placed_object_marker_2d(Painter& painter, const MapTransform& map);
  // The live node preview's picture of the whole map, set by the node preview while it runs.
  std::optional<render::UiTexture> node_preview_texture;
  void draw_symmetry_overlay_2d(Painter& painter, const MapTransform& map, bool brush_tool);
  // ---- 3D orbit view (views/view3d_draw.cpp) --------------------------------------------------
  // The tab's content, in the current window: the orbit camera's input, the pick, the tool input,
  // the frame of renderer view 0 and the tools' 3D overlays.
  void draw_3d_viewport();
  render::ViewTarget view3d_target;
  // The pointer at the orbit view's last pick; none when it was not over the view.
  std::optional<ImVec2> view3d_pick_at;
  void dispatch_tool_3d(const ViewResponse& response, const render::math::Mat4& vp, InputFrame& input);
  void draw_overlays_3d(Painter& painter, const ViewResponse& response, const render::math::Mat4& vp);
  void draw_ruler_3d(Painter& painter, const render::math::Mat4& vp, ImVec2 min, ImVec2 max);
  void draw_symmetry_3d(Painter& painter, const render::math::Mat4& vp, ImVec2 min, ImVec2 max, bool show_images);
  void draw_ground_quad(Painter& painter, const render::math::Mat4& vp, ImVec2 min, ImVec2 max, const Cell& cell,
                        ImU32 colour);
  // ---- first-person view (app/views/fov_viewport.cpp) -----------------------------------------
  // The ascend action's state in the previous frame, and the GUI time of its last press that did
  // not switch flying (−∞ after a switch).
  bool fov_ascend_held = false;
  double fov_last_ascend = -std::numeric_limits<double>::infinity();
  // How long the eye has rested on the spawn marker, whether the surprise was shown in this run,
  // and when the alternative marker image goes away.
  double spawn_gaze_time = 0.0;
  bool spawn_gaze_done = false;
  std::optional<double> spawn_gaze_until;
  render::ViewTarget fov_target;
  // The view over the region: hint, teleport, capture, look, movement, the frame for renderer view
  // 1, the view points bar and the sliders; the option clamps run even while an export hides it.
  void draw_fov_viewport(AppHost& host, ImVec2 min, ImVec2 max);
  // Confines and hides the pointer for looking / lets it go and shows it again.
  void capture_fov_pointer(AppHost& host);
  void release_fov_pointer(AppHost& host);
  // A click on view point `slot`: a set slot moves the camera there, an empty one stores the
  // camera; `clear` empties a set slot. Storing and clearing need the project unshared (a job
  // reading it makes the click do nothing) and mark it changed. True when the project changed.
  bool use_view_point(size_t slot, bool clear);
  void draw_view_points_bar(ImVec2 min, ImVec2 max);
  void draw_fov_sliders(ImVec2 min, ImVec2 max);
  // The GPU device was lost in this run: nothing is rendered for saves any more.
  bool device_lost = false;

  // Frame steps' numbers in order, when given (tests).
  std::vector<int>* frame_trace = nullptr;
  // The status bar's height in the last frame, which the dock leaves free.
  float status_bar_height = 0.0f;

 private:
  QuarrendApp() = default;
  void note_frame_step(int step) {
    if (frame_trace) frame_trace->push_back(step);
  }
  // Frame steps (frame.cpp).
  void step_settings_files(bool pointer_busy, bool close_requested);
  bool step_close_request(AppHost& host);
  // The end of the process: lock removed, this run's scratch files swept, the new instance
  // started when `restart` is given (not waited for), the clean exit marked, status 0.
  void quit_sequence(const std::optional<std::vector<std::string>>& restart = std::nullopt);
  void step_governor(AppHost& host);
  void step_paging_fault();
  void step_block_thumbnails(AppHost& host);
  void sync_overlay_options();
  void apply_panel_options(dock::DockState& state);
  void draw_panel(Tab tab);
  dock::DockCallbacks tab_viewer();
  // Agent calls (agent/agent_calls.cpp).
  void step_agent_call(AppHost& host);
  // Job steps (dialog_host/job_steps.cpp).
  void step_load_job(AppHost& host);
  void step_save_job(AppHost& host);
  void step_bake_job(AppHost& host);
  void step_world_job(AppHost& host);
  void step_erosion_job(AppHost& host);
  void step_heightmap_import_job(AppHost& host);
  // Writes a finished import into the sole project and resets what depended on the old terrain.
  void adopt_imported_heightmap(const HeightmapImportJob& job, io::heightmap::ImportedHeightmap result);
  void step_autosave(AppHost& host);
  void step_dirty_dialog(AppHost& host);
  // Views re-centred on the project: the orbit camera and the first-person camera.
  void place_orbit_camera();
  void place_fp_camera();
  // Every view framed anew on the project: both cameras placed, the field of view asked again, the
  // 2D view back to its origin at zoom 1.
  void reframe_views();
  // The shared part of both adoptions.
  void adopt_common(std::shared_ptr<core::TerrainProject> next, bool loaded);
  void mark_changed_area(const core::CellRect& rect);
  void show_progress(const io::Progress& progress, std::string label);
  // Minecraft export (dialog_host/export_dialog.cpp). A folder set aside comes back when nothing
  // is started; the answer is whether a job was.
  bool start_export_replacing(ExportDialog dialog, std::optional<SetAsideWorld> replaced);
  void step_export_job(AppHost& host);
  void draw_export_world_fields(ExportDialog& dialog);
  void draw_generator_menu(core::worldgen::WorldGenerator& generator);
  template <class Layers>
  void name_checkboxes(const char* heading, const Layers& layers, std::vector<std::string>& selected);
  // Layer exchange (workflows/layer_exchange.cpp): `depth` bounds nested dependencies.
  bool add_imported_layer_at(core::ExportedLayer layer, int depth);
  void add_missing_dependencies(const core::ExportedLayer& layer, int depth);
  // The heightmap import window's parts.
  void draw_heightmap_import_form(HeightmapImportDialog& d);
  void draw_heightmap_tile_rows(HeightmapImportDialog& d);
  void draw_heightmap_import_pane(AppHost& host, HeightmapImportDialog& d, const std::optional<render::UiTexture>& picture,
                                  float width, float height);
  // The world edit dialog's parts.
  std::pair<int16_t, int16_t> world_edit_terrain_range();
  void draw_world_edit_settings(WorldEditDialog& d, bool valid, int16_t terrain_low, int16_t terrain_high,
                                uint64_t old_w, uint64_t old_d);
};

}  // namespace quarrend::app
