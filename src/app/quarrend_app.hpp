// The application object, the composition root: it owns the context (shell/app_context.hpp) and
// every feature's state (root_state.hpp), runs the frame (`ui`, frame.cpp) and keeps the
// operations' names as forwarders (forwarders.cpp) into the feature folders, which never include
// this header.
//
// Files: quarrend_app.cpp (creation), frame.cpp (`ui`), forwarders.cpp, run_command.cpp,
// shortcuts.cpp, menu_bar_menus.cpp and dialog_host.cpp (the dialog host pass and the held
// actions); the steps these files share and nothing else calls are in root_steps.hpp.
// UI thread only; jobs are polled, never waited for (except `join_save`).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/root_state.hpp"

namespace quarrend::app {

struct AgentDoor;

// ---- the object -------------------------------------------------------------------------------

// What the toolkit gives at creation.
struct CreationContext {
  AppHost& host;
  std::shared_ptr<platform::NativeServices> services;
  std::vector<std::string> args;  // the process arguments, index 0 the program
  // The GUI's GPU render state; none without a GPU renderer.
  std::optional<render::RenderState> render_state;
  // Records the creation steps' numbers in order, when given (tests).
  std::vector<int>* trace = nullptr;
  // The agent tools (the table the process installed at its start, unless given).
  AgentToolTable agent_tools = agent::installed_tools();
  // The window's start: no heavy work holds the first frame back (the rolling start terrain is
  // made on a worker over a flat stand-in, the GPU programs wait until the window has its size).
  bool first_frame_first = false;
  // With `first_frame_first`, the worker already making the start terrain, which the application
  // takes over (`make` moves it out); none: the application starts one.
  mutable Job<std::shared_ptr<core::TerrainProject>> start_terrain = {};
};

class QuarrendApp : public AppContext, public RootState {
 public:
  [[nodiscard]] static std::unique_ptr<QuarrendApp> make(const CreationContext& ctx);
  ~QuarrendApp();
  QuarrendApp(const QuarrendApp&) = delete;
  QuarrendApp& operator=(const QuarrendApp&) = delete;

  // One frame (frame.cpp), inside the toolkit's frame.
  void ui(AppHost& host);
  // After `ui` and before the GUI renders: runs the views' queued paint callbacks on the window's
  // device (every prepare, then every paint); without a device drops them.
  void paint_views();


  // ---- the features' operations by name (forwarders.cpp, except where a file is named): each
  // runs in its feature folder, whose header says what it does.
  // Lock file and waiting for a running save (shell/lock_file.hpp).
  static std::filesystem::path lock_path(const std::filesystem::path& project_path);
  void create_lock();
  void clean_lock();
  std::optional<std::string> join_save();
  // The document (document/document.hpp); the held actions (dialog_host.cpp).
  void load_and_open(const std::filesystem::path& path);
  void open_dialog();
  void save();
  // `then` runs once the picker's answer has been acted on (not when it is dropped).
  void save_dialog(std::function<void()> then = {});
  void save_to_path(const std::filesystem::path& path);
  // The same save for a caller who waits for its end (the agent), writing the whole file; false
  // when it could not start (a save already runs, or a whole-map write holds the map).
  bool save_whole_for(const std::filesystem::path& path, std::shared_ptr<SaveWaiter> waiter);
  void new_project(const NewProjectSettings& settings);
  void adopt_new_project(std::shared_ptr<core::TerrainProject> made);
  void apply_load_result(io::LoadedProject loaded, const std::filesystem::path& path);
  bool guard_dirty(PendingAction action);
  void perform_action(AppHost& host, PendingAction action);
  using DirtyAnswer = app::DirtyAnswer;
  void answer_dirty(AppHost& host, DirtyAnswer answer);
  using MessageChoice = app::MessageChoice;
  void answer_message(MessageChoice choice);
  // The device loss (document/device_lost.hpp): ends in services->exit(0), which fakes return from.
  void handle_device_lost();
  // The 3D image and the save's thumbnail (views/render_3d_png.hpp). Both draw the snapshot view:
  // a save's thumbnail still being drawn is finished first.
  [[nodiscard]] Result<Bytes> render_3d_png(const render::Camera3D& camera, uint32_t width, uint32_t height,
                                            bool cover);
  ThumbnailSteps save_thumbnail();
  // Heightmap export (export_heightmap/).
  void export_heightmap_dialog();
  void export_heightmap_now(ExportHeightmapDialog dialog);
  // Dropped files (file_drop/).
  void route_dropped_files(const std::vector<std::filesystem::path>& paths);
  using DroppedImageChoice = app::DroppedImageChoice;
  void answer_dropped_image(DroppedImageChoice choice);
  void drop_jar(const std::filesystem::path& path);
  void import_dropped_heightmap(const std::filesystem::path& path);
  // WorldPainter import (worldpainter_import/).
  void pick_worldpainter_world();
  void open_wp_import_dialog(const std::filesystem::path& path);
  void start_wp_import(const WpImportDialog& request);
  // Colour-map export (colormap_export/), with what stands in for the device in tests.
  void step_colormap_export(AppHost& host);
  ColormapTileRenderer colormap_tile_renderer;
  std::optional<uint32_t> texture_limit_override;
  std::optional<std::chrono::nanoseconds> colormap_prepare_budget;  // none: the export's own
  // Block-source import (block_sources/).
  void pick_jar_file();
  void pick_texture_pack_zip();
  void start_jar_import(std::filesystem::path path);
  void start_pack_import(std::filesystem::path path);
  BlockSourceImporters block_importers;
  // The block sources window (block_sources/sources_window.hpp), drawn while `show_sources` is
  // set, and the step every change of the source stack ends with.
  void draw_sources_window();
  void refresh_block_appearance(std::vector<core::SourceRef> refs);
  // Minecraft export (export_world/).
  void export_anvil_dialog();
  void press_export();
  void answer_export_overwrite(bool yes);
  void start_export(ExportDialog dialog);
  bool export_running() const { return jobs.world_export.has_value(); }
  // World edit (world_edit/).
  void open_world_edit();
  void answer_world_edit(bool apply, bool cancel);
  // Heightmap import (heightmap_import/).
  void pick_heightmap_png();
  void open_heightmap_import(const std::vector<std::filesystem::path>& paths);
  void answer_heightmap_import(bool import, bool cancel);
  void start_heightmap_import(HeightmapImportDialog dialog);
  // New project (new_project/); a confirmed dialog starts `new_project`.
  void answer_new_project(bool confirm, bool cancel);
  NewProjectSettings default_new_project_settings() const;
  // Preferences (preferences/).
  void close_preferences();
  std::string undo_steps_label() const;
  bool choose_language(const std::string& code);
  void set_telemetry(bool on);
  // Key-binding editor (keymap_editor/).
  KeymapWindow new_keymap_window() const;
  void apply_keymap_requests(const Keymap& copy, bool unapplied, KeymapRequests req);
  // Start screen (splash/).
  void close_splash();
  void apply_splash_action(AppHost& host, const SplashAction& action);
  // Command palette (command_palette/); a picked command runs at once.
  void open_palette();
  void close_palette() { palette.query.reset(); }
  void draw_command_palette(AppHost& host);
  // Layer exchange (layer_exchange/).
  std::optional<core::ExportedLayer> exported_layer_for(const ActiveLayer& layer) const;
  bool has_layer_named(const core::ExportedLayer& layer) const;
  bool add_imported_layer(core::ExportedLayer layer);
  bool replace_imported_layer(const ActiveLayer& target, core::ExportedLayer layer);
  void import_layers_from_files();
  void import_layers_from_project();
  uint64_t import_project_layers_common(io::ProjectLayers layers);
  // Agent calls: a tool run through the table handed at creation, the services the tools share
  // (agent/door.hpp); the transport (agent/mcp_server.hpp) started and stopped with its option.
  McpOutcome exec_mcp_tool(const std::string& tool, const core::json::Value& args);
  AgentDoor agent_door();  // agent_door_root.cpp
  void label_mcp_step(std::optional<uint64_t> before, const std::string& tool, McpReply& result);
  void mcp_job_done(McpJob kind, McpReply reply);
  void after_external_edit(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  std::optional<core::TerrainProject> mcp_baked_copy(const core::json::Value& args);
  std::vector<McpToolInfo> mcp_tool_list() const;
  void set_mcp_server(bool on);
  void copy_mcp_token();
  // Dock (dock/dock_area.hpp): docking a detached panel back, and the layout reset.
  void dock_back(const dock::EjectedEntry& entry);
  void reset_layout();

  // ---- commands and menus (run_command.cpp, menu_bar_menus.cpp, shortcuts.cpp) ------------------
  // Performs one command at once; the palette and the shortcuts call it.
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
  void toggle_theme(AppHost& host);
  void reset_options(AppHost& host);
  // Guarded New, Open, Open Recent and Quit: held by the unsaved-changes guard or done at once.
  void new_project_guarded();
  void open_guarded();
  void open_recent_guarded(const std::filesystem::path& path);
  void quit_guarded(AppHost& host);
  // The terrain history commands: abandon a floating paste, then step the history back or forth
  // and bring the renderer, the save's regions, the height range and the status line in line. A
  // project that a job only reading it shares (the node preview, which is cancelled, or a save)
  // keeps the step until it is free (`take_held_history_steps`, every frame); one that a job
  // changing it shares is left alone, silently; an empty stack says "Nothing to undo" / "redo".
  void undo_step();
  void redo_step();
  // A step of many tiles over a big map is written a share per frame (kit/shell/map_write.hpp) and
  // taken in once whole; meanwhile the map is held as by a job that changes it.
  void history_step(bool forward);
  // The bookkeeping after a step was written into `p`: the paths, the baked sinks, the views, the
  // save's regions, the height range and the status line.
  void take_history_step(core::TerrainProject& p, bool forward, std::optional<uint64_t> step_id,
                         const core::StepResult& step);
  void take_held_history_steps(AppHost& host);
  // Undo or Redo of the selection tool's own history; false when it had no step to take.
  bool selection_undo_step(bool redo);
  // Records the placed-object list as it was before a change, against the list now, as one undo step.
  void push_placed_step(std::vector<core::PlacedObject> before);
  // The menu bar's File, Edit, View, Import, Export and Help as this frame shows them.
  std::vector<Menu> menu_bar_menus(AppHost& host);
  // The project's name, after "*" while there are unsaved changes.
  std::string bar_title() const;
  // Shortcut pass: once per frame for the main window and in every detached window.
  void handle_shortcuts(AppHost& host);
  // Applies the active path tool (the Apply key and the path options' button).
  void apply_path_tool();

  // The node editor (nodes_panel/): its tab, and its own undo history, which the undo shortcuts
  // step while the pointer is over the canvas.
  void draw_nodes_panel();
  // The graph image's offscreen step: the recorded shapes rendered and put on the clipboard.
  void copy_graph_capture(nodes_panel::CaptureShapes shapes);
  void nodes_undo();
  void nodes_redo();
  void after_nodes_history_change();
  void drop_node_textures(uint32_t id);
  // The whole graph laid out (marks the project changed); one node moved to its free spot.
  void auto_arrange_nodes();
  void auto_place_node(uint32_t id);
  // The node-group library: a group put into the graph at a point (status line, rewiring window
  // when something is missing), the missing references of nodes, a project layer by its name.
  void insert_node_group(core::NodeGroup group, std::array<float, 2> at);
  nodes_panel::MissingRefs missing_refs(const std::vector<uint32_t>& nodes) const;
  std::optional<core::LayerRef> project_layer_named(core::LayerCat category, std::string_view name) const;

  // The object layer editor window (layers_editors/object_editor.hpp), at its step of the dialog pass.
  void draw_object_editor_dialog(AppHost& host);
  // The posterize window (posterize/): a picture chosen in the file picker opens it; the dialog
  // host draws it.
  void open_posterize_dialog();
  void draw_posterize_dialog();

  // The layers library (layer_library_window/): `tag` is the layer-file kind of the layers panel's
  // section (pick mode), none from the menu.
  void open_layer_library(std::optional<uint8_t> tag);
  // The palette composer (palette_browser/), opened by the material and ground-cover editors.
  void draw_palette_browser();
  void save_layer_to_library(const ActiveLayer& layer);
  void flush_library_layer();

  // The schematics library (schematic_library/, schematic_library_root.cpp): opened with no
  // target, or on the object layer that "Add to layer" adds to.
  void open_library(std::optional<schematic_library::LibraryTarget> target);
  void refresh_library();
  void library_navigate(std::filesystem::path folder);
  void import_schematics_to_library();

  // The model and picture import window (model_import/, model_import_root.cpp): a model from the
  // Import menu, the command or the library; a picture from the library's folder `folder`; drawn
  // by the dialog host while `model_import` is set.
  void open_model_import();
  void open_image_import(const std::filesystem::path& folder);
  void draw_model_import_window(AppHost& host);

  // The script editor (script_editor/, dialog_host.cpp): a new script from the template in the
  // data folder's scripts folder, and its window, drawn by the dialog host while
  // `dialogs.script_editor` is set.
  void new_script();
  void draw_script_editor_dialog(AppHost& host);
  // The Scripts tab and script runs (scripts_panel/): the list from the data folder's scripts,
  // a run of one of them, its next pass, the selection a tab run is restricted to, the tab.
  void reload_scripts();
  void run_selected_script_async(size_t index);
  void launch_script_pass();
  scripts_panel::ScriptSelection script_selection() const;
  void draw_scripts_panel();
  scripts_panel::ScriptDeps script_deps();
  // The tab's "New" and "Edit" requests, answered by the script editor.
  void answer_script_editor_request(const scripts_panel::ScriptEditorRequest& request);

  // ---- the floating selection and the update dialog -------------------------------------------
  void cancel_float();
  // The update state (update/): busy unless it rests; the update dialog, drawn by the dialog host
  // in frames where the state asks for it ("Restart now" goes through the unsaved-changes guard).
  bool update_busy() const { return !update_ui.rests(); }
  void draw_update_dialog(AppHost& host);

  // ---- the terrain views by name (forwarders.cpp; views/) --------------------------------------
  // What the terrain views need besides the context and their own state, for this frame.
  ViewDeps view_deps();
  void draw_render_settings_panel();
  void draw_view_bar(ImVec2 view_min, ImVec2 view_max, ViewKind kind);
  void draw_hover_hud(ImDrawList* painter, ImVec2 view_min, ImVec2 view_max);
  void draw_2d_viewport();
  void draw_minimap();
  void draw_3d_viewport();
  void draw_fov_viewport(AppHost& host, ImVec2 min, ImVec2 max);
  void release_fov_pointer(AppHost& host);
  bool selection_has_cells() const { return !selection.empty(); }
  // The eyedropper's pick list while `tools.eyedropper_pick` is set, and picking from it
  // (eyedropper/, tools/tool_entry.hpp).
  void draw_eyedropper_popup();
  void pick_eyedropper_entry(const EyedropperEntry& entry);
  // What the terrain views draw of the layers, built fresh before each frame preparation.
  render::LayerVisibility layer_visibility() const { return render::layer_visibility(layers_panel.layer_display); }

 private:
  QuarrendApp() = default;
};

}  // namespace quarrend::app
