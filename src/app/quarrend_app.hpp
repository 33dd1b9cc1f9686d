// The application object, the composition root: it owns the context (shell/app_context.hpp) and
// every feature's state, runs the frame (`ui`, frame.cpp) and keeps the operations' names as
// forwarders (forwarders.cpp) into the feature folders, which never include this header.
//
// Files: quarrend_app.cpp (creation), frame.cpp (`ui`), forwarders.cpp, run_command.cpp,
// shortcuts.cpp, menu_bar_menus.cpp and dialog_host.cpp (the dialog host pass and the held
// actions).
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

#include "app/about/state.hpp"
#include "app/agent/agent_calls.hpp"
#include "app/agent/mcp_call.hpp"
#include "app/clipboard/clipboard_popup.hpp"
#include "app/clipboard/eyedropper_popup.hpp"
#include "app/command_palette/state.hpp"
#include "app/commands/command.hpp"
#include "app/dock/dock_area.hpp"
#include "app/dock/dock_view.hpp"
#include "app/dock/layout_file.hpp"
#include "app/dock/state.hpp"
#include "app/document/pending_action.hpp"
#include "app/export_heightmap/state.hpp"
#include "app/export_world/state.hpp"
#include "app/file_drop/state.hpp"
#include "app/heightmap_import/state.hpp"
#include "app/jobs/job.hpp"
#include "app/keymap/keymap.hpp"
#include "app/keymap_editor/state.hpp"
#include "app/layers_panel/active_layer.hpp"
#include "app/libraries/state.hpp"
#include "app/menu_bar/menu.hpp"
#include "app/new_project/state.hpp"
#include "app/nodes_panel/node_undo.hpp"
#include "app/paths/state.hpp"
#include "app/platform/clock.hpp"
#include "app/platform/native_services.hpp"
#include "app/preferences/state.hpp"
#include "app/selection/selection_state.hpp"
#include "app/settings/options.hpp"
#include "app/shell/app_context.hpp"
#include "app/shell/app_host.hpp"
#include "app/splash/state.hpp"
#include "app/status_bar/status_line.hpp"
#include "app/tools/state.hpp"
#include "app/tools/symmetry.hpp"
#include "app/views/painter.hpp"
#include "app/views/render_settings.hpp"
#include "app/views/view2d.hpp"
#include "app/views/view_bar.hpp"
#include "app/views/fov/state.hpp"
#include "app/views/map2d/state.hpp"
#include "app/views/orbit3d/state.hpp"
#include "app/views/view_deps.hpp"
#include "app/views/view_input.hpp"
#include "app/world_edit/state.hpp"
#include "app/worldpainter_import/state.hpp"
#include "core/bytes.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/image/image.hpp"
#include "core/layers/exported_layer.hpp"
#include "core/platform/localization.hpp"
#include "core/project/terrain_project.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/import/worldpainter/import_world.hpp"
#include "io/project_file/container.hpp"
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

// ---- dialogs ----------------------------------------------------------------------------------

struct Dialogs {
  std::optional<WpImportDialog> wp_import;
  // A dropped picture waiting for the question whether it is a heightmap or a colour map.
  std::optional<std::filesystem::path> dropped_image;
  std::optional<PosterizeDialog> posterize;
  std::optional<ExportHeightmapDialog> heightmap_export;
  std::optional<std::filesystem::path> locked_path;
  std::optional<PendingAction> pending_action;
  bool about = false;
  AboutPage about_page = AboutPage::Credits;
  bool show_sources = false;          // the block and texture sources window
  bool export_colormap_request = false;
  bool global_paint_confirm = false;  // the global painter's question
  std::optional<uint64_t> clear_category;  // erase a whole layer category from the map
  // The layers chosen for export to layer files; taken by the dialog host (runs once).
  std::optional<std::vector<ActiveLayer>> layer_export;
};


// ---- the object -------------------------------------------------------------------------------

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

class QuarrendApp : public AppContext {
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


  // Lock file and waiting for a running save (shell/lock_file.hpp).
  static std::filesystem::path lock_path(const std::filesystem::path& project_path);
  void create_lock();
  void clean_lock();
  std::optional<std::string> join_save();

  // ---- the document (document/) ----------------------------------------------------------------
  // Starts loading the path in the load slot; a load already there is dropped unjoined, so only
  // the newest result is adopted (and only an adopted one enters the recent files).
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
  using DirtyAnswer = app::DirtyAnswer;
  // Applies the user's answer to the held action.
  void answer_dirty(AppHost& host, DirtyAnswer answer);

  // The heightmap export window (export_heightmap/): opening it (replacing any
  // record), drawing it, and its Export, which closes it whatever the outcome.
  void export_heightmap_dialog();
  void draw_export_heightmap_dialog(AppHost& host);
  void export_heightmap_now(ExportHeightmapDialog dialog);

  // Dropped files (file_drop/): each path routed by its extension, in order.
  void route_dropped_files(const std::vector<std::filesystem::path>& paths);
  // The dropped-picture question and its three answers.
  using DroppedImageChoice = app::DroppedImageChoice;
  void draw_dropped_image_dialog(AppHost& host);
  void answer_dropped_image(DroppedImageChoice choice);
  // WorldPainter import (worldpainter_import/): the picker, the window, the start (also the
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

  // The colour-map export (colormap_export/): the request taken once per frame by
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

  // Block-source import (block_sources/): the two pickers (menu, palette, sources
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
  // (document/device_lost.cpp). Ends in services->exit(0), which fakes return from.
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

  // Menu bar (menu_bar/menu_bar.hpp, its menus built in menu_bar_menus.cpp).
  void draw_menu_bar(AppHost& host);
  // File, Edit, View, Import, Export and Help as this frame shows them.
  std::vector<Menu> menu_bar_menus(AppHost& host);
  // The project's name, after "*" while there are unsaved changes.
  std::string bar_title() const;
  // Shortcut pass (shortcuts.cpp): once per frame for the main window and in every detached window.
  void handle_shortcuts(AppHost& host);

  void draw_about_dialog(AppHost& host);
  // The logo texture; none when the drawing cannot be read.
  std::optional<render::UiTexture> load_about_logo(AppHost& host);
  // Records the changelog of this version as seen, when no update is under way.
  void note_changelog_seen();


  // ---- the features' operations by name (forwarders.cpp): each runs in its feature folder ------
  // Minecraft export (export_world/export_window.hpp).
  void export_anvil_dialog();
  void draw_export_dialog(AppHost& host);
  void draw_export_overwrite_dialog(AppHost& host);
  void press_export();
  void answer_export_overwrite(bool yes);
  void start_export(ExportDialog dialog);
  // World edit (world_edit/world_edit_window.hpp).
  void open_world_edit();
  void draw_world_edit_dialog(AppHost& host);
  void answer_world_edit(bool apply, bool cancel);
  void start_world_edit(WorldEditRequest request, bool geometry);
  // Heightmap import (heightmap_import/heightmap_import_window.hpp).
  void pick_heightmap_png();
  void open_heightmap_import(const std::vector<std::filesystem::path>& paths);
  void draw_heightmap_import_dialog(AppHost& host);
  void answer_heightmap_import(bool import, bool cancel);
  void start_heightmap_import(HeightmapImportDialog dialog);
  // New project (new_project/new_project_window.hpp); a confirmed dialog starts `new_project`.
  void draw_new_project_dialog(AppHost& host);
  void answer_new_project(bool confirm, bool cancel);
  // Preferences (preferences/preferences_window.hpp).
  void draw_preferences_dialog(AppHost& host);
  void close_preferences();
  std::string undo_steps_label() const;
  bool choose_language(const std::string& code);
  void set_telemetry(bool on);
  // Key-binding editor (keymap_editor/keymap_editor_window.hpp).
  KeymapWindow new_keymap_window() const;
  void draw_keymap_window(AppHost& host);
  void apply_keymap_requests(const Keymap& copy, bool unapplied, KeymapRequests req);
  // Start screen (splash/splash_screen.hpp); its choices are carried out by apply_splash_action
  // (splash/start_screen_choices.hpp).
  void draw_splash_screen(AppHost& host);
  void close_splash();
  std::vector<SplashRecent> load_splash_recents(AppHost& host);
  void load_splash_image(AppHost& host);
  void drop_splash_recents(AppHost& host);
  void apply_splash_action(AppHost& host, const SplashAction& action);
  // Command palette (command_palette/palette_window.hpp); a picked command runs at once.
  void open_palette();
  void close_palette() { palette.query.reset(); }
  void draw_command_palette(AppHost& host);
  void draw_command_bar(AppHost& host);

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

  // ---- layer exchange (layer_exchange/) ------------------------------------------------------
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

  // Agent calls: the job-completion side.
  void mcp_job_done(McpJob kind, McpReply reply);

  // Dialog host (dialog_host.cpp: the pass; document/project_dialogs.hpp: the message and
  // unsaved-changes windows).
  void draw_all_dialogs(AppHost& host);
  void draw_message_dialog(AppHost& host);
  DirtyAnswer draw_dirty_dialog(AppHost& host);
  using MessageChoice = app::MessageChoice;
  void answer_message(MessageChoice choice);
  // The status bar (status_bar/status_bar.hpp); needs a window to draw into.
  void draw_status_bar(AppHost& host);

  // Dock (dock/dock_area.hpp): the per-frame step, restoring a hidden panel, the detached
  // panels' windows (the dialog host's first step), docking one back, the layout reset and the
  // layout file (read at creation, written by the dialog host's last step).
  void draw_dock_area();
  void restore_hidden_tab(dock::DockState& state, Tab tab);
  void show_ejected_windows();
  void dock_back(const dock::EjectedEntry& entry);
  bool panel_placed(const dock::DockState& state, Tab tab) const;
  void reset_layout();
  void load_layout();
  void save_layout();

  // ---- settings and shell ---------------------------------------------------------------------
  MenuBarState menu_bar;
  DockAreaState dock_area;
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
  // The features' states.
  ExportWorldState export_world;
  WorldEditState world_edit;
  HeightmapImportState heightmap_import;
  NewProjectState new_project_window;
  PreferencesState preferences;
  KeymapEditorState keymap_editor;
  SplashState splash;
  PaletteState palette;
  PathsState paths;          // empty until the path tools arrive
  LibrariesState libraries;  // empty until the library windows arrive
  render::Governor governor;
  bool has_render_state = false;
  std::optional<render::RenderState> render_state;
  std::vector<std::string> retired_textures;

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
  ToolsState tools;
  uint64_t constraints_revision = 0;
  std::string layer_filter;
  bool layer_view_grid = true;
  std::array<bool, 9> layer_cat_shown{};

  // What the terrain views draw of the layers, built fresh before each frame preparation.
  render::LayerVisibility layer_visibility() const { return render::layer_visibility(layer_display); }

  // ---- node editor and scripts ----------------------------------------------------------------
  NodesUiState nodes_ui;
  bool live_preview = true;

  // ---- agent calls (agent/agent_calls.hpp) ----------------------------------------------------
  AgentCallsState agent_calls;
  ExecMcpTool exec_mcp_tool;
  LabelMcpStep label_mcp_step;

  // ---- view state -----------------------------------------------------------------------------
  std::optional<ViewKind> hovered_view;  // the terrain view under the pointer in this frame
  // The pointer in screen points, copied from the input every frame (none: outside the window).
  std::optional<std::array<float, 2>> pointer_pos;
  // The host of the frame being drawn (none when a view is drawn outside the frame pass).
  AppHost* frame_host = nullptr;
  // The interface's texture store, taken from the host at the start of every frame.
  render::UiTextureStore* ui_textures = nullptr;
  // Where a view drawn without the frame pass keeps the input it read from the toolkit.
  InputFrame view_input_fallback;
  // The views' states.
  Map2dState map2d;
  Orbit3dState orbit3d;
  FovState fov;
  // The GPU device was lost in this run: nothing is rendered for saves any more.
  bool device_lost = false;
  // What the terrain views need besides the context and their own state, for this frame.
  ViewDeps view_deps();

  // ---- terrain views and tools by name (forwarders.cpp) --------------------------------------
  // The "Render options" tab's content, in the current window.
  void draw_render_settings_panel();
  // The view bar over the view rectangle (its recentre button recentres the view).
  void draw_view_bar(ImVec2 view_min, ImVec2 view_max, ViewKind kind);
  // The hovered-cell read-out at the top centre of the view rectangle.
  void draw_hover_hud(ImDrawList* painter, ImVec2 view_min, ImVec2 view_max);
  // The 2D map, the minimap, the orbit view and the first-person view, in the current window.
  void draw_2d_viewport();
  void draw_minimap();
  void draw_3d_viewport();
  void draw_fov_viewport(AppHost& host, ImVec2 min, ImVec2 max);
  void capture_fov_pointer(AppHost& host);
  void release_fov_pointer(AppHost& host);
  bool selection_has_cells() const { return !selection.empty(); }
  // The eyedropper's pick list at its screen point while `tools.eyedropper_pick` is set.
  void draw_eyedropper_popup();
  // Makes a pick-list entry the active layer (clipboard/, tools/tool_entry.hpp).
  void pick_eyedropper_entry(const EyedropperEntry& entry);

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
  // The views' panel bodies as the dock area draws them.
  dock_area::PanelBodies panel_bodies();
  // Agent calls (agent/agent_calls.hpp).
  void step_agent_call(AppHost& host);
  // Job steps (document/job_steps.cpp).
  void step_load_job(AppHost& host);
  void step_save_job(AppHost& host);
  void step_bake_job(AppHost& host);
  void step_world_job(AppHost& host);
  void step_erosion_job(AppHost& host);
  void step_heightmap_import_job(AppHost& host);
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
  void step_export_job(AppHost& host);
};

}  // namespace quarrend::app
