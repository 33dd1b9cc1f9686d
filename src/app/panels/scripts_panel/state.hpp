// The Scripts tab's state on the application: the loaded scripts and the chosen one, the tab's
// message and the run (`ScriptRun`) that the pass in the job slot `jobs.script` belongs to across
// its passes. Runs of Script nodes and agent calls go through the same record and slot.
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "scripting/script_job.hpp"
#include "scripting/script_model.hpp"

namespace quarrend::scripting {
struct ScriptRunInputs;
}

namespace quarrend::app::scripts_panel {

// A run in progress, kept between its passes.
struct ScriptRun {
  std::string source;  // run again for every pass
  std::vector<scripting::ParamSpec> params;
  std::vector<scripting::ParamValue> values;  // handed to the next pass; map outputs feed them
  std::optional<uint32_t> node_id;            // the Script node of the run; none from the tab
  // The project before the first pass (a second reference, not a copy): the single undo step
  // and the restore after a cancel are taken against it.
  std::shared_ptr<core::TerrainProject> base_project;
  uint64_t fingerprint = 0;  // of a node's script and inputs; 0 for the tab's runs
  scripting::api::BlockColors block_colors;
  uint32_t pass = 0;    // passes adopted; the iteration number of the next pass
  uint32_t passes = 1;  // requested, at least 1
  bool paused = false;   // no pass starts by itself
  bool step = false;     // one pass started while paused; cleared when a pass ends
  bool stop = false;     // the run ends when the running pass ends
  bool waiting = false;  // a pass ended while paused and the next one has not started
  // The script's display name when the run started: the finish message names it even when the
  // list was reloaded or emptied meanwhile.
  std::string name;
};

// Starts one pass on its own thread; tests replace it with passes they finish themselves.
using PassStarter = std::function<Result<scripting::ScriptJobHandle>(std::string source, core::TerrainProject project,
                                                                     scripting::ScriptRunInputs inputs)>;
PassStarter standard_pass_starter();

// What the tab's "New" and "Edit" buttons asked for in the frame: the script editor opens on a
// new script, or on the script at `index`.
struct ScriptEditorRequest {
  enum class Kind : uint8_t { New, Edit };
  Kind kind = Kind::New;
  size_t index = 0;  // with Edit
  friend bool operator==(const ScriptEditorRequest&, const ScriptEditorRequest&) = default;
};

struct ScriptsState {
  std::vector<scripting::LoadedScript> scripts;  // file name order; see reload_scripts
  std::optional<size_t> selected_script;         // none or a valid index
  std::string script_message;                    // shown only when not empty
  bool script_message_is_error = false;          // error colour, else success colour
  std::optional<ScriptRun> script_run;
  bool script_undoable = false;  // the run in progress forms one undo step (or restores on cancel)
  PassStarter start_pass = standard_pass_starter();
  // Set by the tab's buttons; the application takes it after drawing the tab.
  std::optional<ScriptEditorRequest> editor_request;
};

}  // namespace quarrend::app::scripts_panel
