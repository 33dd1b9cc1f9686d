// The selection where empty canvas is involved: band release, clicks on wires or empty canvas,
// the Delete key, and the selection menu (`multi_menu`) that every context menu becomes while
// more than one node and frame are selected, with the commands it records (switch on or off,
// fold, solo, combine masks, frame, delete) carried out late in the same pass.
//
// State steps are pure functions over the graph and `NodesUiState`; `multi_menu` draws into an
// open popup. UI thread only.
#pragma once

#include <optional>
#include <vector>

#include "app/panels/nodes_panel/canvas/wires.hpp"
#include "core/platform/localization.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::nodes_panel {

// What lies inside a band.
struct BandTargets {
  std::vector<uint32_t> frames;
  std::vector<uint32_t> nodes;
  std::vector<core::Connection> wires;
};
// Nodes whose box meets the band rectangle (drawing coordinates), and wires with both ends in it.
struct NodeBox {
  uint32_t id;
  ImVec2 min, max;
};
BandTargets band_targets(ImVec2 a, ImVec2 b, const std::vector<NodeBox>& boxes, const std::vector<WireRecord>& wires);
void release_band(NodesUiState& ui, const BandTargets& band, bool additive);
// A primary click on empty canvas with the wire hit there, if any.
void canvas_click(NodesUiState& ui, const std::optional<core::Connection>& hit, bool additive);
// The Delete key: frames removed at once (with their subtrees' nodes queued), selected wires cut,
// the nodes to delete returned. Sets `changed` when wires or frames went.
std::vector<uint32_t> delete_selection(core::NodeGraph& graph, NodesUiState& ui, bool& changed);
// Removes the queued nodes. Returns whether any were listed.
bool carry_out_delete_list(core::NodeGraph& graph, NodesUiState& ui, const std::vector<uint32_t>& ids);

// More than one node and frame together selected.
bool multi_selection(const NodesUiState& ui);

enum class SelectionCommand : uint8_t { Enable = 0, Collapse = 1, Solo = 2, Frame = 3, Combine = 4, Delete = 5 };
struct CommandRecord {
  SelectionCommand command = SelectionCommand::Enable;
  uint8_t argument = 0;
  friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};

// The menu's entries as they read now: (text key, icon, record), and whether combine is offered.
struct MultiMenuEntry {
  const char* key;
  const char* icon;
  CommandRecord record;
};
std::vector<MultiMenuEntry> multi_menu_entries(const core::NodeGraph& graph, const NodesUiState& ui);
// Draws the entries into the open popup; a fired entry closes it and fills `record`.
void multi_menu(const core::NodeGraph& graph, const NodesUiState& ui, const core::localization::Locale& locale,
                render::UiTextureStore* textures, std::optional<CommandRecord>& record);
// Carries out the command on the selection taken again now. Returns whether the graph changed.
bool run_selection_command(core::NodeGraph& graph, NodesUiState& ui, const CommandRecord& record);
// Wires the selected Mask nodes, top to bottom then left to right, into a new Combine placed to
// their right, which becomes the selection.
void combine_selected_nodes(core::NodeGraph& graph, NodesUiState& ui);

}  // namespace quarrend::app::nodes_panel
