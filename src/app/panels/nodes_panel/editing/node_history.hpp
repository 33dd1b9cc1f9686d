// The node editor's undo and redo: the per-frame recording step that turns the graph's changes
// into undo steps (merging parameter-only edits less than 0.6 s apart), the two history moves,
// the repair of the editor state that pointed at what a restore removed, and the dropping of
// per-node textures when nodes go away.
//
// Edits are not recorded by the operations that make them: the panel compares the working graph
// with the history's baseline once per frame after the canvas, and only when no gesture is in
// progress and no pointer button is held. UI thread only.
#pragma once

#include <cstdint>

#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::nodes_panel {

inline constexpr double kMergeWindowSeconds = 0.6;

// A drag, resize, wire draw, handle drag or selection band still held.
bool gesture_in_progress(const NodesUiState& ui);
// The recording step, run once per panel frame after the canvas. `start_of_pass` is the graph as
// the frame began (a change from it marks the project dirty); `now` is the GUI clock in seconds.
void record_node_history(AppContext& ctx, NodesUiState& ui, const core::NodeGraph& start_of_pass, double now,
                         bool pointer_down);
// One step back or forth; an empty stack only says so on the status line.
void nodes_undo(AppContext& ctx, NodesUiState& ui);
void nodes_redo(AppContext& ctx, NodesUiState& ui);
// After a restore: selections keep only what exists, the frame title edit ends, caches of
// vanished nodes are dropped, the graph counts as changed and the project as dirty.
void after_nodes_history_change(AppContext& ctx, NodesUiState& ui);
// Takes the node's entries out of the caches, their textures to `retired_textures`.
void drop_node_textures(NodesUiState& ui, uint32_t id);
// The same for every cached node id the graph no longer holds.
void drop_orphan_node_textures(NodesUiState& ui, const core::NodeGraph& graph);

}  // namespace quarrend::app::nodes_panel
