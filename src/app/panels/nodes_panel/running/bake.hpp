// Writing the node graph's sinks into the terrain: the start of a bake on the job helper (over a
// private copy of the project, made on the worker), the sinks a frame's "Apply group" bakes, and
// the sinks' on/off state kept in step with terrain undo and redo. The adoption of a finished bake
// is the document's job step (document/job_steps.cpp).
// UI thread only; the worker owns its graph copy and its project copy.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::app::nodes_panel {

// Undo step id -> the sink node ids that step's bake switched off.
using BakedSinkMap = std::map<uint64_t, std::vector<uint32_t>>;

// The default sink list of a whole-graph bake: every enabled sink other than ExportHeightmap, in
// node order, wired or not.
std::vector<uint32_t> default_bake_sinks(const core::NodeGraph& graph);

// Why a bake may not start now: another job that hands back the whole project (bake, world
// export, world edit or new project, heightmap import, erosion) or an empty map.
bool bake_refused(const AppContext& ctx);

// Starts a bake of the listed sinks, or of every sink when none is given. Refusals are silent.
// The graph's runtime inputs are refreshed first, and a float is settled before the project is
// shared with the worker.
void spawn_bake_job(AppContext& ctx, std::optional<std::vector<uint32_t>> sinks);

// The sinks "Apply group" bakes: the frame's nodes and those of its nested frames that exist, are
// sinks (ExportHeightmap included), are not switched off and have a wire into input 0.
std::vector<uint32_t> frame_sinks(const core::NodeGraph& graph, uint32_t frame);
// Bakes the frame's sinks; nothing when there are none.
void bake_frame(AppContext& ctx, uint32_t frame);

// After a terrain undo (`disabled` false) or redo (true) of `step`: the sinks that step's bake
// switched off follow it. Raises `node_inputs_changed` when an entry was found.
void sync_baked_sinks(AppContext& ctx, const BakedSinkMap& baked, std::optional<uint64_t> step, bool disabled);

}  // namespace quarrend::app::nodes_panel
