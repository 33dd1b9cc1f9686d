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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/agent/mcp_call.hpp"
#include "app/jobs/job.hpp"
#include "app/keymap/keymap.hpp"
#include "app/nodes_panel/node_undo.hpp"
#include "app/options.hpp"
#include "app/platform/clock.hpp"
#include "app/platform/native_services.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/image/image.hpp"
#include "core/platform/localization.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/project_load.hpp"
#include "render/governor.hpp"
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
};

// ---- dialogs ----------------------------------------------------------------------------------

struct NewProjectSettings {
  std::string name = "Untitled terrain";
  uint64_t width = 1024;
  uint64_t length = 1024;
  int16_t min_height = -64;
  int16_t max_height = 320;
  int16_t ground_height = 64;
  int16_t sea_level = 62;
  uint8_t terrain_type = 0;
};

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

struct Dialogs {
  std::optional<Message> message;
  std::optional<std::filesystem::path> locked_path;
  std::optional<PendingAction> pending_action;
  bool show_splash = false;
  bool show_preferences = false;
  bool keymap_window = false;
  bool about = false;
  // The command palette.
  bool palette_open = false;
  std::string palette_query;
  size_t palette_selected = 0;
  bool palette_focus = false;
};

// ---- jobs -------------------------------------------------------------------------------------

using SharedProject = std::shared_ptr<const core::TerrainProject>;

struct LoadJob {
  Job<io::LoadedProject> job;
  std::filesystem::path path;
  std::string display_name;
};

struct SaveJob {
  Job<io::QuarrendIndex> job;
  std::filesystem::path path;
};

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

// One slot per kind of background job, in the order the dialog host visits them.
struct AsyncJobs {
  std::optional<LoadJob> load;
  std::optional<SaveJob> save;
  std::optional<BakeJob> bake;
  std::optional<ErosionJob> erosion;
};

// ---- status bar values ----------------------------------------------------------------------------

inline constexpr float kProgressWidth = 180.0f;
inline constexpr float kProgressHeight = 6.0f;
// The filled width of the progress track: none without a job, at least 6 points otherwise.
float progress_fill_width(uint64_t done, uint64_t total);
// The water surface at a cell from its local water value, the sea level and its terrain height;
// none when it is not above the rounded terrain.
std::optional<int32_t> water_surface(int16_t local, int16_t sea, float terrain);

// ---- the object -------------------------------------------------------------------------------

// One saved image overlay with its picture.
struct ImageOverlay {
  std::string name;
  std::optional<std::filesystem::path> source;
  core::image::Rgba8Image image;
  float cx = 0, cz = 0, sx = 0, sz = 0, rot = 0, transparency = 0;
  bool visible = true;
};

// The dock's tabs (titled placeholders in one leaf for now).
enum class Tab : uint8_t { Tools, View2d, View3d, ViewFov, NodeEditor, RenderSettings, Layers, Scripts, Library,
                           Constraints, Minimap };
struct DockState {
  std::vector<Tab> leaf;
};

struct PaletteBrowser {};

// What the toolkit gives at creation.
struct CreationContext {
  AppHost& host;
  std::shared_ptr<platform::NativeServices> services;
  std::vector<std::string> args;  // the process arguments, index 0 the program
  bool has_gpu = false;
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

  // Starts loading a project file in the load slot (replacing the project when it finishes).
  void load_and_open(const std::filesystem::path& path);
  // Starts saving the project to `project_path` in the save slot; nothing without a path or
  // while a save runs.
  void save();

  // Agent calls: the job-completion side.
  void mcp_job_done(McpJob kind, McpReply reply);

  // Dialog host (dialog_host/).
  void draw_all_dialogs(AppHost& host);
  void draw_message_dialog(AppHost& host);
  // What the user did with the message dialog: OK (or its close button) or "Open anyway".
  enum class MessageChoice : uint8_t { Ok, OpenAnyway };
  void answer_message(MessageChoice choice);
  // The status bar's content (status_bar.cpp); needs a window to draw into.
  void draw_status_bar(AppHost& host);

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
  std::optional<DockState> dock;
  std::vector<Tab> ejected;
  std::optional<std::string> last_layout_json;
  bool fov_request = true;
  bool maximize_request = true;
  bool quit_after_save = false;
  Dialogs dialogs;
  AsyncJobs jobs;
  render::Governor governor;
  bool has_render_state = false;
  std::vector<std::string> retired_textures;
  std::shared_ptr<platform::NativeServices> services;

  // ---- views and rendering --------------------------------------------------------------------
  render::TerrainRenderer renderer;
  render::Camera3D orbit_camera;
  render::FpsCamera fp_camera;
  std::optional<std::pair<int64_t, int64_t>> hovered_cell;
  std::optional<PaletteBrowser> palette_browser;
  std::deque<std::string> block_thumbs;
  std::map<std::string, std::optional<render::UiTexture>> block_thumb_textures;
  bool has_snapshot_renderer = false;

  // ---- tools and editing ----------------------------------------------------------------------
  uint8_t tool = 17;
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

  // ---- node editor and scripts ----------------------------------------------------------------
  NodesUiState nodes_ui;
  core::NodeGraph node_graph;
  bool node_inputs_changed = false;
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
  float view2d_zoom = 1.0f;
  std::array<float, 2> view2d_pan{};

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
  void quit_sequence();
  void step_governor(AppHost& host);
  void step_paging_fault();
  void step_block_thumbnails(AppHost& host);
  void sync_overlay_options();
  void draw_dock_area();
  // Agent calls (agent/agent_calls.cpp).
  void step_agent_call(AppHost& host);
  // Job steps (dialog_host/job_steps.cpp).
  void step_load_job(AppHost& host);
  void step_save_job(AppHost& host);
  void step_bake_job(AppHost& host);
  void step_erosion_job(AppHost& host);
  void mark_changed_area(const core::CellRect& rect);
  void show_progress(AppHost& host, const io::Progress& progress, std::string label);
};

}  // namespace quarrend::app
