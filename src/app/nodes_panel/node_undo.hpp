// The node editor's state in its first form: the undo stack of graph snapshots, the baseline the
// structural changes are detected against, the canvas hover flags and add-node request, the
// preview textures retired this frame, and the sinks each bake step disabled.
// UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/nodes/node_graph.hpp"

namespace quarrend::app {

class NodeUndo {
 public:
  static constexpr size_t kMaxSnapshots = 128;

  struct Entry {
    core::NodeGraph graph;
    double time = 0.0;  // seconds; -infinity for changes made outside the editor
    uint8_t edit_kind = 0;
  };

  // Appends a snapshot; the oldest goes beyond kMaxSnapshots.
  void push(core::NodeGraph graph, double time, uint8_t edit_kind) {
    entries_.push_back(Entry{std::move(graph), time, edit_kind});
    while (entries_.size() > kMaxSnapshots) entries_.pop_front();
  }
  size_t size() const { return entries_.size(); }
  void reset() { entries_.clear(); }
  const Entry* newest() const { return entries_.empty() ? nullptr : &entries_.back(); }

 private:
  std::deque<Entry> entries_;
};

struct NodesUiState {
  NodeUndo undo;
  std::optional<core::NodeGraph> undo_base;
  bool canvas_hovered = false;       // set by the canvas while drawn this frame
  bool canvas_hovered_prev = false;  // the previous frame's
  bool add_popup_open = false;
  bool add_node_request = false;
  std::vector<std::string> retired_textures;
  // Undo step id -> the sink node ids that bake step disabled.
  std::map<uint64_t, std::vector<uint32_t>> baked_sinks;
};

// Takes a new baseline when the graph's structure left the old one, pushing the old baseline as
// one undo entry (time -infinity, edit kind 0). Returns whether an entry was pushed.
inline bool capture_node_undo(NodesUiState& ui, const core::NodeGraph& graph) {
  if (ui.undo_base && ui.undo_base->same_structure(graph)) return false;
  std::optional<core::NodeGraph> before = std::move(ui.undo_base);
  ui.undo_base = graph.snapshot();
  if (!before) return false;
  ui.undo.push(std::move(*before), -std::numeric_limits<double>::infinity(), 0);
  return true;
}

}  // namespace quarrend::app
