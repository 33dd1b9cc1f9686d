// The node editor's state (`NodesUiState`): the canvas view, the selection, the gestures in
// progress, the popups, the per-node texture caches (drawing/node_caches.hpp) and the editor's
// own undo history (`NodeUndo`), a stack of whole-graph snapshots separate from the terrain's.
// `capture_node_undo` is the flush step run around agent calls that edit the graph.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/nodes_panel/drawing/capture_shapes.hpp"
#include "app/panels/nodes_panel/drawing/node_caches.hpp"
#include "app/panels/nodes_panel/editing/library_state.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::app {

class NodeUndo {
 public:
  static constexpr size_t kMaxSnapshots = 128;

  struct Entry {
    core::NodeGraph graph;
    double time = 0.0;  // seconds of the GUI clock; -infinity for changes made outside the editor
    uint8_t edit_kind = 0;  // 1: only parameters, positions or flags changed (same topology)
  };

  // Appends a snapshot, the oldest dropping beyond kMaxSnapshots, and empties the redo stack.
  void push(core::NodeGraph graph, double time, uint8_t edit_kind) {
    while (undo_stack.size() >= kMaxSnapshots) undo_stack.pop_front();
    undo_stack.push_back(Entry{std::move(graph), time, edit_kind});
    redo_stack.clear();
    last_time = time;
    last_kind = edit_kind;
  }
  // Forgets everything: a new or opened project starts a new history.
  void reset() {
    undo_stack.clear();
    redo_stack.clear();
    baseline.reset();
    last_time = -std::numeric_limits<double>::infinity();
    last_kind = 0;
  }
  size_t size() const { return undo_stack.size(); }
  const Entry* newest() const { return undo_stack.empty() ? nullptr : &undo_stack.back(); }

  std::deque<Entry> undo_stack;
  std::vector<core::NodeGraph> redo_stack;
  std::optional<core::NodeGraph> baseline;  // the graph at the last recorded point
  double last_time = 0.0;
  uint8_t last_kind = 0;
};

// The node search popup, opened by a wire dropped on empty canvas or by the search key.
struct SuggestPopup {
  std::array<float, 2> position{};
  std::optional<std::pair<uint32_t, uint8_t>> source;  // the output a wire was drawn from
  std::optional<std::pair<uint32_t, uint8_t>> target;  // the input a wire was drawn from
};

struct NodesUiState : NodeCaches {
  // ---- view
  std::array<float, 2> pan{};  // screen offset of the graph origin from the canvas's corner
  float zoom = 1.0f;           // screen points per graph unit
  bool canvas_hovered = false;       // set by the canvas while drawn this frame
  bool canvas_hovered_prev = false;  // the previous frame's
  bool panned_with_secondary = false;
  bool capture_next_frame = false;
  std::optional<nodes_panel::CaptureShapes> capture_shapes;

  // ---- selection and gestures (grab offsets in drawing coordinates)
  std::optional<uint32_t> selected_node;
  std::set<uint32_t> selected_nodes;
  std::set<uint32_t> selected_frames;
  std::vector<core::Connection> selected_wires;
  std::optional<std::array<float, 2>> box_select_start;
  std::optional<std::pair<uint32_t, std::array<float, 2>>> dragged_node;
  std::optional<std::pair<uint32_t, std::array<float, 2>>> dragged_frame;
  std::optional<uint32_t> resizing_node;
  std::optional<uint32_t> resizing_frame;
  std::optional<uint32_t> editing_frame;
  std::string frame_title_text;
  std::optional<std::pair<uint32_t, size_t>> dragged_threshold;
  std::optional<std::pair<uint32_t, size_t>> dragged_curve_point;
  std::optional<std::pair<uint32_t, uint8_t>> wire_from_output;
  std::optional<std::pair<uint32_t, uint8_t>> wire_from_input;

  // ---- popups and requests
  std::optional<std::array<float, 2>> menu_pos;
  std::optional<SuggestPopup> suggest_popup;
  std::string search_text;
  bool add_node_request = false;  // one frame: open the search popup at the pointer
  bool confirm_clear = false;
  std::optional<uint32_t> menu_node;  // the node whose context menu is open
  nodes_panel::LibraryState library;  // the node-group library popup, its questions and rewiring

  NodeUndo undo;
  // Undo step id -> the sink node ids that bake step disabled.
  std::map<uint64_t, std::vector<uint32_t>> baked_sinks;
};

// The flush step around an agent call that may edit the graph: takes the first baseline, or
// records the changes since the baseline as one step that never merges (kind 0, time -infinity).
// Returns whether a step was pushed.
inline bool capture_node_undo(NodesUiState& ui, const core::NodeGraph& graph) {
  NodeUndo& u = ui.undo;
  if (!u.baseline) {
    u.baseline = graph.snapshot();
    return false;
  }
  if (u.baseline->same_structure(graph)) return false;
  core::NodeGraph old = std::move(*u.baseline);
  u.baseline = graph.snapshot();
  u.push(std::move(old), -std::numeric_limits<double>::infinity(), 0);
  return true;
}

}  // namespace quarrend::app
