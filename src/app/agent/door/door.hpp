// What the agent's tool handlers reach of the application, and nothing more: the narrow view of
// the context (agent_context.hpp: the document, the settings and job slots they read, the
// context's operations), the parts of the map tools' state the tools read and write (the brushes,
// the stroke's spray count, the clipboard, the overlays, the placed-object selection, the symmetry
// and the paths, never the whole of it), the renderer and previews they refresh, and the
// operations of the application they start. The composition root builds one for every call;
// handlers take it, never the application nor its whole context. Tests build one from parts of
// their own (tests/support/door_fixture.hpp), without an application.
//
// A door holds references: it is valid only while the application that built it lives, and it is
// built anew for each call rather than kept.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/agent/door/agent_context.hpp"
#include "app/agent/server/posterize_session.hpp"
#include "app/agent/server/state.hpp"
#include "app/kit/shell/active_layer.hpp"
#include "app/kit/shell/job_slots.hpp"
#include "core/bytes.hpp"
#include "core/layers/exported_layer.hpp"
#include "core/nodes/node_group.hpp"
#include "core/layers/objects.hpp"
#include "core/result.hpp"
#include "io/project_file/project_load.hpp"

namespace quarrend::render {
class TerrainRenderer;
class DiskBlockProvider;
struct RenderState;
struct Camera3D;
}  // namespace quarrend::render

namespace quarrend::app {

struct BrushChoice;
struct BrushStrokeState;
struct CopyPasteState;
struct OverlayState;
struct PlaceState;
struct SymmetryState;
namespace paths {
struct PathsState;
}
struct NodesUiState;
struct ExportDialog;
struct WpImportDialog;
namespace scripts_panel {
struct ScriptsState;
}
namespace object_previews {
struct Previews;
}

struct AgentDoor {
  // ---- state ----------------------------------------------------------------------------------
  AgentContext ctx;
  // Of the map tools' state: the brush groups and the active brush; the stroke in progress and
  // the spray dabs' count; the terrain clipboard; the reference images; the selected placed
  // object; the symmetry strokes follow; the river and curve paths.
  BrushChoice& brushes;
  BrushStrokeState& strokes;
  CopyPasteState& copy_paste;
  OverlayState& overlays;
  PlaceState& placing;
  SymmetryState& symmetry;
  paths::PathsState& paths;
  NodesUiState& nodes_ui;
  scripts_panel::ScriptsState& scripts_tab;
  McpPosterizeState& mcp_posterize;
  AgentCallsState& agent_calls;
  render::TerrainRenderer& renderer;
  // The interface's block provider (none before the first block source is read).
  std::unique_ptr<render::DiskBlockProvider>& block_provider;
  // The window's GPU render state; none without a GPU.
  std::optional<render::RenderState>& render_state;
  object_previews::Previews& previews;
  // Texture names the interface lets go of at the next frame.
  std::vector<std::string>& retired_textures;
  render::Camera3D& orbit_camera;
  const ProjectLoader& project_loader;

  // ---- the application's operations, as the window runs them ---------------------------------
  // Drops a floating selection back into the project (before anything reads or replaces it).
  std::function<void()> cancel_float;
  // The terrain history stepped back or forth, with the renderer and status line in line.
  std::function<void()> undo_step;
  std::function<void()> redo_step;
  // Records the placed-object list as it was before a change as one undo step.
  std::function<void(std::vector<core::PlacedObject> before)> push_placed_step;
  // The document: the lock file, a loaded or a new project taken over, every view framed anew.
  std::function<void()> create_lock;
  std::function<void()> clean_lock;
  std::function<void(io::LoadedProject loaded, const std::filesystem::path& path)> apply_load_result;
  std::function<void(std::shared_ptr<core::TerrainProject> made)> adopt_new_project;
  // The window's save of the whole project to the path, `waiter` told its end; false when it
  // could not start.
  std::function<bool(const std::filesystem::path& path, std::shared_ptr<SaveWaiter> waiter)> save_whole;
  std::function<void()> reframe_views;
  // The 3D view's picture at a size, of the project as the window shows it.
  std::function<Result<Bytes>(const render::Camera3D& camera, uint32_t width, uint32_t height, bool cover)>
      render_3d_png;
  // Layers: one removed as the layers panel removes it, and layers exchanged with other projects.
  std::function<Status(const ActiveLayer& layer)> delete_layer;
  std::function<std::optional<core::ExportedLayer>(const ActiveLayer& layer)> exported_layer_for;
  std::function<bool(const core::ExportedLayer& layer)> has_layer_named;
  std::function<bool(core::ExportedLayer layer)> add_imported_layer;
  std::function<bool(const ActiveLayer& target, core::ExportedLayer layer)> replace_imported_layer;
  // The node editor: the graph emptied with the editor's own state, its own history, layout and
  // the node-group library.
  std::function<void()> clear_node_graph;
  std::function<void()> nodes_undo;
  std::function<void()> nodes_redo;
  std::function<void()> auto_arrange_nodes;
  std::function<void(uint32_t id)> auto_place_node;
  std::function<void(core::NodeGroup group, std::array<float, 2> at)> insert_node_group;
  // Scripts: the list read again, a run of one of the list or of a Script node.
  std::function<void()> reload_scripts;
  std::function<void(size_t index)> run_selected_script_async;
  std::function<void(uint32_t node)> run_script_node;
  // A reference image decoded and added; the refusal's text when the picture cannot be read.
  std::function<std::optional<std::string>(std::string_view name, ByteSpan bytes, const std::filesystem::path& path)>
      add_overlay;
  // Background jobs the window also starts, and the schematics library read again.
  std::function<void(ExportDialog dialog)> start_export;
  std::function<void(const WpImportDialog& request)> start_wp_import;
  std::function<void(std::filesystem::path path)> start_jar_import;
  std::function<void(std::filesystem::path path)> start_pack_import;
  std::function<void()> refresh_library;

  // ---- services of the tools ---------------------------------------------------------------
  void after_external_edit(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) const {
    ctx.after_external_edit(core::CellRect{x0, z0, x1, z1});
  }
  std::optional<core::TerrainProject> mcp_baked_copy(const core::json::Value& args) const { return ctx.baked_copy(args); }
  std::optional<BakedCopier> mcp_baked_copier(const core::json::Value& args) const { return ctx.baked_copier(args); }
  bool export_running() const { return ctx.jobs.world_export.has_value(); }
};

namespace agent {

// The same services for the application's own forwarders.
void after_external_edit(AppContext& ctx, render::TerrainRenderer& renderer, uint64_t x0, uint64_t z0, uint64_t x1,
                         uint64_t z1);
std::optional<core::TerrainProject> baked_copy(AppContext& ctx, const core::json::Value& args);
std::optional<BakedCopier> baked_copier(AppContext& ctx, const core::json::Value& args);
// A reference image added as the window adds one; the refusal the status line shows when the
// picture cannot be decoded.
std::optional<std::string> add_overlay(OverlayState& overlays, AppContext& ctx, std::string_view name, ByteSpan bytes,
                                       const std::filesystem::path& path);

}  // namespace agent
}  // namespace quarrend::app
