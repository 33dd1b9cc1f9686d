#include "app/panels/nodes_panel/editing/node_history.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace quarrend::app::nodes_panel {
namespace {

std::unordered_set<uint32_t> node_ids(const core::NodeGraph& graph) {
  std::unordered_set<uint32_t> ids;
  for (const core::Node& n : graph.nodes) ids.insert(n.id);
  return ids;
}

// Removes the entries of `gone` ids; with `retired`, their textures (the value, or its first
// member) move there in map order.
template <class Map>
void drop_if(Map& map, std::vector<std::string>* retired, const auto& gone) {
  for (auto it = map.begin(); it != map.end();) {
    if (!gone(it->first)) {
      ++it;
      continue;
    }
    if constexpr (std::is_same_v<typename Map::mapped_type, std::string>) {
      retired->push_back(std::move(it->second));
    } else if constexpr (std::is_same_v<typename Map::mapped_type, std::pair<std::string, uint64_t>>) {
      retired->push_back(std::move(it->second.first));
    }
    it = map.erase(it);
  }
}

// The caches in their fixed order: textures first (noise, thumbnails, previews, posterize), then
// the values.
void drop_where(NodesUiState& ui, const auto& gone) {
  drop_if(ui.noise_previews, &ui.retired_textures, gone);
  drop_if(ui.image_thumbs, &ui.retired_textures, gone);
  drop_if(ui.preview_textures, &ui.retired_textures, gone);
  drop_if(ui.posterize_textures, &ui.retired_textures, gone);
  drop_if(ui.posterize_colors, nullptr, gone);
  drop_if(ui.export_ranges, nullptr, gone);
}

void show(AppContext& ctx, const char* key) { ctx.set_status(ctx.locale.get(key).str()); }

}  // namespace

bool gesture_in_progress(const NodesUiState& ui) {
  return ui.dragged_node || ui.resizing_node || ui.wire_from_output || ui.wire_from_input || ui.dragged_threshold ||
         ui.dragged_curve_point || ui.box_select_start || ui.dragged_frame || ui.resizing_frame;
}

void record_node_history(AppContext& ctx, NodesUiState& ui, const core::NodeGraph& start_of_pass, double now,
                         bool pointer_down) {
  if (!(ctx.node_graph == start_of_pass)) ctx.dirty = true;
  NodeUndo& u = ui.undo;
  if (!u.baseline) {
    u.baseline = ctx.node_graph.snapshot();
    return;
  }
  if (gesture_in_progress(ui) || pointer_down) return;
  if (u.baseline->same_structure(ctx.node_graph)) return;
  core::NodeGraph old = std::move(*u.baseline);
  u.baseline = ctx.node_graph.snapshot();
  const bool topo = old.same_topology(*u.baseline);
  if (topo && u.last_kind == 1 && !u.undo_stack.empty() && now - u.last_time < kMergeWindowSeconds) {
    u.last_time = now;  // joins the previous step; the window slides
    return;
  }
  u.push(std::move(old), now, topo ? 1 : 0);
}

void nodes_undo(AppContext& ctx, NodesUiState& ui) {
  NodeUndo& u = ui.undo;
  if (u.undo_stack.empty()) {
    show(ctx, "nodes.nothing_to_undo");
    return;
  }
  core::NodeGraph s = std::move(u.undo_stack.back().graph);
  u.undo_stack.pop_back();
  u.redo_stack.push_back(ctx.node_graph.snapshot());
  u.baseline = s;
  ctx.node_graph.restore(std::move(s));
  after_nodes_history_change(ctx, ui);
  show(ctx, "nodes.undone");
}

void nodes_redo(AppContext& ctx, NodesUiState& ui) {
  NodeUndo& u = ui.undo;
  if (u.redo_stack.empty()) {
    show(ctx, "nodes.nothing_to_redo");
    return;
  }
  core::NodeGraph s = std::move(u.redo_stack.back());
  u.redo_stack.pop_back();
  // Straight onto the stack, not through push: the rest of the redo stack stays.
  u.undo_stack.push_back(NodeUndo::Entry{ctx.node_graph.snapshot(), u.last_time, u.last_kind});
  u.baseline = s;
  ctx.node_graph.restore(std::move(s));
  after_nodes_history_change(ctx, ui);
  show(ctx, "nodes.redone");
}

void after_nodes_history_change(AppContext& ctx, NodesUiState& ui) {
  const core::NodeGraph& g = ctx.node_graph;
  const std::unordered_set<uint32_t> ids = node_ids(g);
  if (ui.selected_node && !ids.contains(*ui.selected_node)) ui.selected_node.reset();
  std::erase_if(ui.selected_nodes, [&](uint32_t id) { return !ids.contains(id); });
  std::erase_if(ui.selected_wires, [&](const core::Connection& c) {
    return std::find(g.connections.begin(), g.connections.end(), c) == g.connections.end();
  });
  std::erase_if(ui.selected_frames, [&](uint32_t id) {
    return std::none_of(g.frames.begin(), g.frames.end(), [&](const core::Frame& f) { return f.id == id; });
  });
  ui.editing_frame.reset();
  drop_orphan_node_textures(ui, g);
  ctx.node_inputs_changed = true;
  ctx.dirty = true;
}

void drop_node_textures(NodesUiState& ui, uint32_t id) {
  drop_where(ui, [id](uint32_t k) { return k == id; });
}

void drop_orphan_node_textures(NodesUiState& ui, const core::NodeGraph& graph) {
  const std::unordered_set<uint32_t> ids = node_ids(graph);
  drop_where(ui, [&ids](uint32_t k) { return !ids.contains(k); });
}

}  // namespace quarrend::app::nodes_panel
