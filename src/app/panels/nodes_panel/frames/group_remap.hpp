// A library group put into the working graph, and the rewiring of what its nodes point at that
// this project does not have: the missing references of the inserted nodes (layers by category
// and index, saved constraint sets, scripts, image files), a project layer found by its name, the
// rows of the rewiring window with their choices, and "From library", which imports the missing
// layers from the layers library by the names the group recorded.
//
// The window is rebuilt from the graph every frame while a rewiring is pending, so a rebound
// reference simply stops being listed, and the window ends when nothing is left.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/panels/nodes_panel/files/script_choice.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/nodes/node_group.hpp"
#include "io/project_file/layer_file.hpp"

namespace quarrend::app::nodes_panel {

// What the rewiring reads and calls outside the project: the loaded scripts and the step that
// brings a Script node's ports in line with its script (none until scripts are loaded at all).
struct RemapSources {
  std::vector<ScriptChoice> scripts;
  std::function<void(uint32_t)> sync_script_node;
};

// The first layer of the category whose display name is `name`, byte for byte.
std::optional<core::LayerRef> project_layer_named(const core::TerrainProject* project, core::LayerCat category,
                                                  std::string_view name);

// The missing references of the nodes, in the order given, at most one per node; ids that name
// no node are skipped.
MissingRefs missing_refs(const AppContext& ctx, const std::vector<uint32_t>& nodes,
                         const std::vector<ScriptChoice>& scripts);

// Puts the group at `at` (canvas units), selects it, marks the graph changed, opens the rewiring
// when something is missing and says how many nodes came in. An empty group does nothing.
// Returns the new node ids.
std::vector<uint32_t> insert_node_group(AppContext& ctx, NodesUiState& ui, const core::NodeGroup& group,
                                        std::array<float, 2> at, const std::vector<ScriptChoice>& scripts);

// ---- the rewiring window ------------------------------------------------------------------------

struct RemapRow {
  uint32_t node = 0;
  std::string node_label;     // the node kind's localized name; empty when the node is gone
  std::string missing_label;  // the layer's recorded name (else "#index"), the set, script or file name
  MissingRef ref;
  LayerChoices layer_choices;  // what a layer row offers; empty for other rows
};

// One row per missing reference, in their order.
std::vector<RemapRow> remap_rows(const AppContext& ctx, const GroupRemap& remap, const MissingRefs& missing);
// Whether some layer row (not an annotation) names a layer the group recorded by name.
bool library_import_possible(const GroupRemap& remap, const std::vector<RemapRow>& rows);

// The layers library's file kind of a category; none for annotations, which are no files.
std::optional<io::LayerTag> library_kind(core::LayerCat category);

// "From library": each layer row's recorded name found in the project, or else imported from the
// layers library (scanned once) and added to the project; the node is rebound to it. Imports are
// counted once per name; names found nowhere are listed once. Leaves the status message.
struct LibraryImport {
  size_t imported = 0;
  std::vector<std::string> not_found;
};
LibraryImport import_missing_layers(AppContext& ctx, const GroupRemap& remap, const std::vector<RemapRow>& rows);

// What the user chose in one frame of the window.
struct RemapPicks {
  std::optional<std::pair<uint32_t, core::LayerRef>> layer;
  std::optional<std::pair<uint32_t, std::string>> constraint_set;
  std::optional<std::pair<uint32_t, std::string>> script;  // the script's file
  std::optional<uint32_t> image;                           // the node whose picture is to be chosen
  bool from_library = false;
  bool close = false;
  bool window_open = true;  // false when the window's own close button was used
};
// Carries the picks out in the window's order; the pending rewiring is dropped on close.
void apply_remap_picks(AppContext& ctx, NodesUiState& ui, const std::vector<RemapRow>& rows, const RemapPicks& picks,
                       const RemapSources& sources);

// The window, every frame while a rewiring is pending (before the canvas).
void draw_group_remap_dialog(AppContext& ctx, NodesUiState& ui, const RemapSources& sources);

}  // namespace quarrend::app::nodes_panel
