// Runs of Script nodes through the Scripts tab's machinery (script_runs.hpp): a node run is a
// `ScriptRun` with the node's id, so node and tab runs share one job slot, one pass loop, one undo
// step per run, and the per-pass storage of the node's outputs (`store_script_outputs`).
//
//   run_script_node            evaluates the node's wired inputs, records the run, starts pass 0
//   script_node_state          what the node's rows show: picker, warnings, fresh or stale
//                              results, the pass counter of its run
//   carry_out_script_requests  Sync, Run, Pause/Resume, Step and Stop after the rows
//
// A node's results are fresh while the fingerprint of its script text and inputs equals the one
// its last run stored. UI thread only.
#pragma once

#include <cstdint>

#include "app/panels/nodes_panel/body/script.hpp"
#include "app/panels/scripts_panel/script_runs.hpp"

namespace quarrend::app::scripts_panel {

// Starts a run of the node's script with its inputs (wired ones evaluated over the current
// project). Does nothing during a script run, a world export or a bake, on an empty map, or for a
// node that is not a Script node; says "Script not found" when its script is not loaded; the
// memory check refuses when the copy and the wired maps do not fit.
void run_script_node(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, uint32_t id);

nodes_panel::ScriptNodeState script_node_state(const AppContext& ctx, const ScriptsState& s, uint32_t id);

// Sync, run, pause or resume, step, stop, in that order; the run controls act on the current run.
void carry_out_script_requests(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, uint32_t id,
                               const nodes_panel::ScriptRequests& req);

}  // namespace quarrend::app::scripts_panel
