// What the composition root owns besides the context: every feature's state, the shell's own
// settings and file readers, the GPU records and what this frame read. The application object
// (quarrend_app.hpp) is made of the context, this record and the operations; only it includes
// this header.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/agent/server/agent_calls.hpp"
#include "app/kit/shell/mcp_call.hpp"
#include "app/agent/server/posterize_session.hpp"
#include "app/panels/brushes_panel/state.hpp"
#include "app/kit/command_palette/state.hpp"
#include "app/kit/commands/command.hpp"
#include "app/panels/constraints_panel/state.hpp"
#include "app/dialogs.hpp"
#include "app/kit/dock/layout_file.hpp"
#include "app/kit/dock/state.hpp"
#include "app/kit/document/pending_action.hpp"
#include "app/windows/export_heightmap/state.hpp"
#include "app/windows/export_world/state.hpp"
#include "app/windows/heightmap_import/state.hpp"
#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/keymap/keymap.hpp"
#include "app/windows/keymap_editor/state.hpp"
#include "app/views/layer_preview/layer_preview.hpp"
#include "app/views/object_previews/block_thumbs.hpp"
#include "app/views/object_previews/object_previews.hpp"
#include "app/kit/shell/active_layer.hpp"
#include "app/panels/layers_panel/state.hpp"
#include "app/windows/layer_library_window/state.hpp"
#include "app/windows/schematic_library/state.hpp"
#include "app/panels/scripts_panel/script_runs.hpp"
#include "app/panels/scripts_panel/state.hpp"
#include "app/kit/menu_bar/menu.hpp"
#include "app/windows/model_import/model.hpp"
#include "app/kit/new_project/state.hpp"
#include "app/windows/palette_browser/palette_browser.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/panels/nodes_panel/running/preview_worker.hpp"
#include "app/kit/platform/clock.hpp"
#include "app/kit/platform/native_services.hpp"
#include "app/windows/preferences/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/kit/splash/state.hpp"
#include "app/views/fov/state.hpp"
#include "app/views/map2d/state.hpp"
#include "app/windows/update/update_ui.hpp"
#include "app/views/orbit3d/state.hpp"
#include "app/kit/view_kit/view_deps.hpp"
#include "app/kit/view_kit/view_kind.hpp"
#include "app/windows/world_edit/state.hpp"
#include "app/windows/worldpainter_import/state.hpp"
#include "core/bytes.hpp"
#include "core/layers/exported_layer.hpp"
#include "core/project/terrain_project.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/import/worldpainter/import_world.hpp"
#include "io/project_file/layer_files.hpp"
#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_layers.hpp"
#include "io/project_file/project_load.hpp"
#include "render/block_provider.hpp"
#include "render/governor.hpp"
#include "render/paint_callback.hpp"
#include "render/render_state.hpp"
#include "render/terrain/layer_visibility.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::scripting {
class ScriptEngine;
}

namespace quarrend::app {

using palette_browser::PaletteBrowser;

struct ToolsState;
struct EyedropperEntry;

struct RootState {
  // Made and destroyed where the map tools' state is known (quarrend_app.cpp).
  RootState();
  ~RootState();
  RootState(const RootState&) = delete;
  RootState& operator=(const RootState&) = delete;

  // ---- the features' states -------------------------------------------------------------------
  MenuBarState menu_bar;
  DockAreaState dock_area;
  Dialogs dialogs;
  update::UpdateUi update_ui;
  ExportWorldState export_world;
  WorldEditState world_edit;
  HeightmapImportState heightmap_import;
  NewProjectState new_project_window;
  PreferencesState preferences;
  KeymapEditorState keymap_editor;
  SplashState splash;
  PaletteState palette;
  // The map tools' state (app/map_tools/tools/state.hpp) lives out of line, so that a change to any tool's
  // state rebuilds what uses the tools and not everything that includes this header.
  std::unique_ptr<ToolsState> tools_storage;
  ToolsState& tools;
  brushes_panel::BrushesPanelState brushes_panel;
  constraints_panel::ConstraintSetsState constraint_sets;
  LayersPanelState layers_panel;
  NodesUiState nodes_ui;
  // Loads and checks the scripts on this thread; made in creation step 15.
  std::unique_ptr<scripting::ScriptEngine> script_engine;
  scripts_panel::ScriptsState scripts_tab;
  nodes_panel::NodePreviewState node_preview;
  layer_library_window::LayerLibraryState layer_library;
  schematic_library::SchematicLibraryState schematic_library;
  std::optional<model_import::ModelImportState> model_import;
  AgentCallsState agent_calls;
  McpPosterizeState mcp_posterize;  // the agent's posterize session (src/mcp/app/posterize.cpp)
  Map2dState map2d;
  Orbit3dState orbit3d;
  FovState fov;

  // ---- the shell ------------------------------------------------------------------------------
  bool maximize_request = true;
  bool quit_after_save = false;
  // The action the unsaved-changes question held, run once the save it started has succeeded.
  std::optional<PendingAction> action_after_save;
  // The next save keeps a backup of the file it replaces (after a paging read fault).
  bool backup_next_save = false;
  platform::TimePoint last_autosave{};
  // The readers and writers of files (tests replace them).
  SaveWriter save_writer = write_save_request;
  ProjectLoader project_loader = io::open_project;
  SchematicLoader schematic_loader = io::schems::load_schematic_any;
  WpReader wp_reader = io::worldpainter::import_world;
  std::shared_ptr<const io::LayerFiles> layer_files = io::default_layer_files();
  std::optional<render::UiTexture> about_logo;
  bool live_preview = true;
  // Frame steps' numbers in order, when given (tests).
  std::vector<int>* frame_trace = nullptr;
  // The status bar's height in the last frame, which the dock leaves free.
  float status_bar_height = 0.0f;

  // ---- rendering ------------------------------------------------------------------------------
  render::Governor governor;
  bool has_render_state = false;
  std::optional<render::RenderState> render_state;
  // The GPU device was lost in this run: nothing is rendered for saves any more.
  bool device_lost = false;
  std::vector<std::string> retired_textures;
  render::TerrainRenderer renderer;
  // The interface's block provider, kept for the whole run (the renderer and the previews make
  // their own per build); invalidated after a block-source import.
  std::unique_ptr<render::DiskBlockProvider> block_provider;
  render::Camera3D orbit_camera;
  render::FpsCamera fp_camera;
  // The GPU records the paint callbacks draw with (the terrain's, made at start on the window's
  // device), and this frame's queued callbacks, one per view drawn.
  render::CallbackResources callback_resources;
  render::PaintQueue paint_queue;
  // The schematic preview renderer of the object editor and the layer library, made on the
  // window's device; none draws no preview. The object editor's share of its body for the form.
  std::shared_ptr<layer_preview::PreviewGpu> schematic_preview;
  layer_preview::LayerPreviewSlots layer_previews;
  // The GPU previews and the block snapshot renderer, made at start with the render state.
  object_previews::Previews previews;
  // The render state is there but its programs are not built yet (a window's first frame).
  bool gpu_pending = false;
  // The start's programs were built without the 3D views' first draws, which the frame after the
  // first one shown makes ahead of its views (`root::warm_scene`).
  bool scene_warm_pending = false;
  // The window's start has still to draw its map: the previews, the block and layer pictures and
  // their programs wait for it (`root::start_previews`).
  bool previews_pending = false;
  // Undo (false) and Redo (true) presses that came while a job that only reads the project (the
  // node preview, a save) shared it, in order, and when the first came: taken as soon as the
  // project is the editor's alone again, rather than lost.
  std::vector<bool> held_history_steps;
  std::optional<platform::TimePoint> history_held_since;
  // The start's rolling terrain while a worker makes it, and the flat stand-in the views wait on.
  Job<std::shared_ptr<core::TerrainProject>> start_terrain;
  const core::TerrainProject* start_stand_in = nullptr;
  float object_editor_split = 0.5f;
  std::optional<PaletteBrowser> palette_browser;
  object_previews::BlockThumbs block_thumbs;

  // ---- this frame -----------------------------------------------------------------------------
  std::optional<std::pair<int64_t, int64_t>> hovered_cell;
  std::optional<ViewKind> hovered_view;  // the terrain view under the pointer
  // The pointer in screen points, copied from the input every frame (none: outside the window).
  std::optional<std::array<float, 2>> pointer_pos;
  // The host of the frame being drawn (none when a view is drawn outside the frame pass).
  AppHost* frame_host = nullptr;
  // The interface's texture store, taken from the host at the start of every frame.
  render::UiTextureStore* ui_textures = nullptr;
  // Where a view drawn without the frame pass keeps the input it read from the toolkit.
  InputFrame view_input_fallback;
};

}  // namespace quarrend::app
