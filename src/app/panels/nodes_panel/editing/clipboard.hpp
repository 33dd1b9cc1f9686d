// The node clipboard: the selected nodes, the wires between them and the selected frames with
// their contents as one JSON record (`NodeClip`), put on the system clipboard, and pasted back as
// new nodes and frames under fresh ids, placed at the pointer (or 24 units from where they were
// copied). A whole graph document pastes too.
//
//   {"quarrend_nodes":1,"nodes":[...],"connections":[...],"frames":[...]}
//
// The record is read like every record (any key order, unknown keys skipped, a repeated key
// refused, the array form accepted, "frames" optional, nothing but white space after it), with the
// JSON parser's depth bound. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/kit/keymap/input_frame.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::nodes_panel {

struct NodeClip {
  uint32_t quarrend_nodes = 1;
  std::vector<core::Node> nodes;
  std::vector<core::Connection> connections;
  std::vector<core::Frame> frames;

  static constexpr std::string_view kRecordName = "NodeClip";
  template <class F>
  static void fields(F&& f) {
    f("quarrend_nodes", &NodeClip::quarrend_nodes, core::rec::required);
    f("nodes", &NodeClip::nodes, core::rec::required);
    f("connections", &NodeClip::connections, core::rec::required);
    f("frames", &NodeClip::frames, core::rec::defaulted);
  }
  friend bool operator==(const NodeClip&, const NodeClip&) = default;
};

std::string write_node_clip(const NodeClip& clip);
[[nodiscard]] Result<NodeClip> read_node_clip(std::string_view text);
// The clip text, else a whole graph document's nodes, wires and frames.
[[nodiscard]] Result<NodeClip> read_pasted_nodes(std::string_view text);

// This frame's copy request and the last paste event's text.
struct ClipboardShortcuts {
  bool copy = false;
  std::optional<std::string> paste;
};
ClipboardShortcuts nodes_clipboard_shortcuts(const InputFrame& input);

// The selection as a record (nothing to copy: none).
std::optional<NodeClip> selection_clip(const core::NodeGraph& graph, const NodesUiState& ui);
// Puts the selection on the clipboard and says so in the status line.
void copy_nodes_to_clipboard(AppContext& ctx, const NodesUiState& ui,
                             const std::function<void(const std::string&)>& set_clipboard);

// Where a paste lands: the pointer in drawing coordinates when over the canvas, and the scale.
struct PasteAnchor {
  std::optional<std::array<float, 2>> pointer;  // graph units, present only over the canvas
};
// Adds the content under new ids (wires through `connect`, frames nested by depth) and selects the
// pasted nodes. Returns whether the graph changed.
bool paste_clip(core::NodeGraph& graph, NodesUiState& ui, const NodeClip& clip, const PasteAnchor& anchor);
// Parses and pastes, with the status messages. Returns whether the graph changed.
bool paste_nodes_from_text(AppContext& ctx, NodesUiState& ui, std::string_view text, const PasteAnchor& anchor);

}  // namespace quarrend::app::nodes_panel
