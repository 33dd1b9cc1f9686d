// Script nodes: a node whose ports are the parameters and outputs its script declares. This file
// keeps the node in step with its script and turns its inputs into script parameters; the runs
// themselves go through the Scripts tab's machinery (scripts_panel/script_nodes.hpp), which the
// node's rows reach through the requests below.
//
//   sync_script_node     the node's inputs, outputs and name follow its loaded script; wires into
//                        moved ports follow their input by id, wires that no longer fit go
//   sync_script_inputs   the declared parameters as inputs, keeping the user's values by id
//   script_node_params   the parameters of a run, wired port inputs evaluated
//   ScriptNodeState, ScriptRequests  what the rows show and what they ask for
//
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/body/body_widgets.hpp"
#include "app/panels/nodes_panel/files/script_choice.hpp"
#include "core/node_eval/node_value.hpp"
#include "core/nodes/kinds/script_ports.hpp"
#include "core/nodes/node_graph.hpp"
#include "scripting/script_model.hpp"

namespace quarrend::app::nodes_panel {

// ---- declarations ---------------------------------------------------------------------------------

// The input a parameter declaration makes, with the declared default.
core::ScriptInput script_input_from_spec(const scripting::ParamSpec& spec);
// The inputs of `specs` in declaration order; an input of the same id and kind in `current` keeps
// its value (ranges clamp, choices shrink, a layer keeps its pick only under the same filter).
// A range whose minimum exceeds its maximum (or a NaN bound) keeps the old value unclamped.
std::vector<core::ScriptInput> sync_script_inputs(const std::vector<scripting::ParamSpec>& specs,
                                                  const std::vector<core::ScriptInput>& current);

// The loaded scripts without a load error, in load order.
std::vector<ScriptChoice> script_choices(const std::vector<scripting::LoadedScript>& scripts);
// The first loaded script of that file name; with `loaded_only`, the first that loaded.
const scripting::LoadedScript* find_script(const std::vector<scripting::LoadedScript>& scripts, std::string_view file,
                                           bool loaded_only);

// Brings the node's name, inputs and outputs in line with its script; true when it changed
// anything. A missing node, another kind, no file or no such loaded script change nothing.
bool sync_script_node(core::NodeGraph& graph, const std::vector<scripting::LoadedScript>& scripts, uint32_t id);

// ---- layer choices --------------------------------------------------------------------------------

struct ScriptLayerOption {
  core::LayerPick pick = core::LayerPick::Material;
  int64_t index = 0;
  std::string label;
  friend bool operator==(const ScriptLayerOption&, const ScriptLayerOption&) = default;
};
// The lists by category, in LayerPick order: materials, ground covers, biomes, object, resource,
// feature and combined layers, annotations.
using ScriptLayerLists = std::array<U8Entries, 8>;
// The choices of a layer parameter filtered by `pick`; `Any` lists every category, each label
// prefixed by its category.
std::vector<ScriptLayerOption> script_layer_options(core::LayerPick pick, const ScriptLayerLists& lists);

// ---- runs -----------------------------------------------------------------------------------------

// The script parameters of a run: one per declared input, wired port inputs taking their source's
// value evaluated over `project`. A wired material goes through `resolve` (which may add a
// material to the run's project); none gives 0.
using MaterialResolver = std::function<std::optional<uint8_t>(const core::MaterialValue&)>;
struct ScriptNodeParams {
  std::vector<scripting::ParamSpec> params;
  std::vector<scripting::ParamValue> values;
};
ScriptNodeParams script_node_params(const core::NodeGraph& graph, uint32_t id, const core::kinds::Script& node,
                                    const core::TerrainProject& project, const MaterialResolver& resolve);

// ---- the node's rows ------------------------------------------------------------------------------

enum class ScriptResultState : uint8_t { Fresh, Stale, NeverRun };

struct ScriptIterations {
  uint32_t pass = 0;
  uint32_t passes = 0;
  bool paused = false;
  friend bool operator==(const ScriptIterations&, const ScriptIterations&) = default;
};

struct ScriptNodeState {
  std::vector<ScriptChoice> choices;
  bool found = false;         // `file` names a loaded script
  bool not_undoable = false;  // the chosen script says its runs cannot be undone
  bool iterative = false;
  ScriptResultState result = ScriptResultState::NeverRun;
  std::optional<ScriptIterations> progress;  // a run of this node with two or more passes
  bool busy = false;                       // a pass or a world export is under way
};

struct ScriptRequests {
  enum class PauseResume : uint8_t { None, Pause, Resume };
  bool sync = false;
  bool run = false;
  PauseResume pause_resume = PauseResume::None;
  bool step = false;
  bool stop = false;
};

}  // namespace quarrend::app::nodes_panel
