// What the agent's tool handlers reach of the window's context, and nothing more: the document
// they read and edit (the project and its file, the save's bookkeeping, the history, the node
// graph, the selection they read), the few settings they read, the job slots they look at, and
// the context's operations they start. Everything else of the context (the key map, the native
// services' dialogs and clipboard, the message window, the status line, the interface language)
// stays out of their sight: what an agent reads never follows the window's language.
//
// Built from a context by `agent::narrow_context`; it holds references into it and is valid only
// while that context lives. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/selection/selection_state.hpp"
#include "app/panels/nodes_panel/frames/group_save.hpp"
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/kit/settings/options.hpp"
#include "app/kit/shell/job_slots.hpp"
#include "core/codec/json_value.hpp"
#include "core/layers/exported_layer.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/store/plane_storage.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/container.hpp"

namespace quarrend::render {
class TerrainRenderer;
}

namespace quarrend::app {

struct AppContext;

// A copy of a project with the node graph baked in, made off the interface thread (see
// `AgentContext::baked_copier`); none when the bake fails.
using BakedCopier = std::function<std::optional<core::TerrainProject>(const core::TerrainProject& project)>;

struct AgentContext {
  // ---- the document -----------------------------------------------------------------------------
  std::shared_ptr<core::TerrainProject>& project;
  std::optional<std::filesystem::path>& project_path;
  std::optional<io::QuarrendIndex>& project_index;
  std::set<std::pair<int64_t, int64_t>>& dirty_regions;
  bool& dirty;
  bool& layers_changed;
  uint64_t& project_revision;
  core::UndoRedo& undo;
  std::pair<int16_t, int16_t>& height_range;
  std::shared_ptr<const core::TerrainProject>& preview_project;
  core::NodeGraph& node_graph;
  // Nodes the agent placed itself (see AppContext::mcp_auto_placed).
  std::set<uint32_t>& mcp_auto_placed;
  bool& node_inputs_changed;
  // Read only: the tools change the selection through `set_selection`.
  const SelectionState& selection;

  // ---- settings and jobs, read only -------------------------------------------------------------
  const Options& options;
  const AsyncJobs& jobs;

  // ---- the context's operations ------------------------------------------------------------------
  // The project for an in-place change, only while no job shares it.
  std::function<core::TerrainProject*()> project_mut;
  // Replaces the project whole.
  std::function<void(std::shared_ptr<core::TerrainProject> next)> replace_project;
  // The graph's runtime inputs brought up to date before a copy of it is evaluated.
  std::function<void()> sync_node_graph_inputs;
  // Total and available memory; none where the machine does not say.
  std::function<std::optional<core::planes::MemFigures>()> ram_status;
  // After cells inside the inclusive rectangle were written by other means than a brush stroke:
  // the height range, the renderer's dirty cells, the save's regions, the unsaved flag and the
  // graph's inputs brought in line.
  std::function<void(core::CellRect rect)> after_external_edit;
  // A whole-map write run a share per frame (kit/shell/map_write.hpp); a job without a label shows
  // the whole-map paint's.
  std::function<void(MapWriteJob job)> start_map_write;
  // The project with the node graph baked in, when the arguments ask for it and it can be made.
  std::function<std::optional<core::TerrainProject>(const core::json::Value& args)> baked_copy;
  // The same copy in two halves, for a reading job: what needs the interface thread (the memory
  // check, the graph's inputs brought up to date and the graph copied) is done here, and the copy
  // and the bake are left to the returned function, which any thread may run once on the project
  // it is given. None when the arguments do not ask for the bake or it cannot be made.
  std::function<std::optional<BakedCopier>(const core::json::Value& args)> baked_copier;
  // The selection replaced (an empty mask clears it), its outline and the graph's input with it.
  std::function<void(core::brush::SelectionCells mask)> set_selection;
  // The status line's text for what an undo step could not keep; empty when it kept everything.
  std::function<std::string(const core::Losses& losses, uint64_t lost_writes)> undo_loss_text;
  // When the project at the path is held by another editor: the sentence that says so.
  std::function<std::optional<std::string>(const std::filesystem::path& project)> held_elsewhere;
  // The project layer of the same kind and name as the file's, and whether it is the same layer.
  std::function<layer_library_window::ProjectSlot(const core::ExportedLayer& layer)> project_slot;
  // The node graph's bakes: the given sinks (none: every active one), or one frame's.
  std::function<void(std::optional<std::vector<uint32_t>> sinks)> spawn_bake_job;
  std::function<void(uint32_t frame)> bake_frame;
  // The frame's subtree written to the node library; false for an unknown frame or a failed write.
  std::function<bool(uint32_t frame, const nodes_panel::LayerChoicesOf& choices)> save_frame_to_library;
};

namespace agent {

// The narrow view of the context the tools get; the renderer is the one their edits refresh.
AgentContext narrow_context(AppContext& ctx, render::TerrainRenderer& renderer);

}  // namespace agent
}  // namespace quarrend::app
