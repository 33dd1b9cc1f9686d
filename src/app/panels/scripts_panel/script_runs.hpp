// Script runs: loading the scripts folder, starting a run of a loaded script, its passes, and
// the per-frame step that adopts a finished pass.
//
//   reload_scripts           the folder's *.rhai files (any case) in name order; the built-in
//                            examples when there is no data folder
//   run_selected_script_async  a run of one loaded script: its map parameters get the tool
//                            constraints' mask, then its first pass starts
//   launch_script_pass       the next pass of the run, on a fresh copy of the project
//   step_script_job          once per frame: adopts a finished pass, then continues, finishes
//                            (one undo step, or a cleared history when not undoable) or restores
//                            the project after a cancel
//
// Every pass works on a full copy of the project, so the memory check precedes each one; the
// run keeps the project as it was before the first pass by reference. UI thread only; the pass
// runs on its own thread and shares only its progress record and its result slot.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/shell/mcp_call.hpp"
#include "app/panels/scripts_panel/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/layers/constraints.hpp"
#include "core/nodes/slot_values.hpp"

namespace quarrend::render {
class TerrainRenderer;
}

namespace quarrend::app {
struct ConstraintsState;
}

namespace quarrend::scripting {
class ScriptEngine;
}

namespace quarrend::app::scripts_panel {

// What the runs need besides the context and the tab's state. Every member may be left empty
// (tests): no renderer to mark, no tool constraints (no selection, masks of ones), no agent.
struct ScriptDeps {
  render::TerrainRenderer* renderer = nullptr;
  const ConstraintsState* tools = nullptr;
  std::function<void(McpJob, McpReply)> job_done;
  std::function<void()> repaint;
};

inline constexpr std::string_view kWorkerGone = "script worker terminated unexpectedly";
inline constexpr std::string_view kNotLoaded = "Script non charge.";

// Empties the list, the choice and the message, then loads `data_dir`/scripts (none: the six
// built-in examples) and chooses the first script.
void reload_scripts(ScriptsState& s, scripting::ScriptEngine& engine,
                    const std::optional<std::filesystem::path>& data_dir);

// The selection a tab run is restricted to: the selected cells and the row's exclude flag of the
// first Selection row of the tool constraints; none and false without such a row.
struct ScriptSelection {
  scripting::api::SharedSelection cells;
  bool exclude = false;
};
ScriptSelection script_selection(const ConstraintsState& tools, const AppContext& ctx);

// One value per cell (x + z × width): 1 where the set passes, 0 elsewhere; all ones for an
// empty set.
std::vector<float> constraint_mask(const core::TerrainProject& project, const core::brush::ConstraintSet& set);

// Starts a run of the script at `index`; refused silently while a pass or a world export runs or
// when a copy of the project does not fit, with the "not loaded" message for a script that
// failed to load.
void run_selected_script_async(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps, size_t index);

// Starts the next pass of `s.script_run`. A failed memory check ends the run keeping the passes
// adopted so far.
void launch_script_pass(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps);

// Map outputs of a pass become the values of the map parameters of the same id.
void feed_script_outputs(std::vector<scripting::ParamValue>& values, const std::vector<scripting::ParamSpec>& specs,
                         const scripting::api::Outputs& outputs);

// The node's outputs as the graph reads them, in a new table one revision above the node's
// previous entry (material indices clamped to 0..255).
core::ScriptResultsSlot store_script_outputs(const core::ScriptResults& results, uint32_t node,
                                             const scripting::api::Outputs& outputs, uint64_t fingerprint);

// The per-frame step: adopts a finished pass of `jobs.script` (see the header's top).
void step_script_job(AppContext& ctx, ScriptsState& s, const ScriptDeps& deps);

// Ends the run now, keeping the passes adopted: one undo step when undoable, the history cleared
// otherwise when `finish`, left alone otherwise (a failure).
void end_script_run(AppContext& ctx, ScriptsState& s, bool finish);

}  // namespace quarrend::app::scripts_panel
