// Laying the node graph out: each container (the root, or one expanded frame, innermost first)
// places its units (its own nodes and its child frames) in columns along the wires, orders every
// column by the units it is wired to, stacks unconnected groups top to bottom and keeps its
// top-left corner; a frame is then fitted around what it holds. Also the free spot beside its
// neighbours where a node added without coordinates lands, clear of every node and frame.
//
// Only positions, and the rectangles of expanded frames, change: ids, wires, memberships and
// collapsed flags never do. The size functions read a copy of the graph taken before the moves.
// Deterministic; UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/nodes/node_graph.hpp"

namespace quarrend::app::nodes_panel::arrange {

// [x, y, w, h], (x, y) the top-left corner.
using Box = std::array<float, 4>;

struct Unit {
  bool frame = false;
  uint32_t id = 0;
  friend bool operator==(const Unit&, const Unit&) = default;
};

struct Edge {
  Unit from;
  Unit to;
  uint8_t port = 0;
};

// The sizes the arrangement measures with: a node's (w, h) and a collapsed frame's.
struct UnitSizes {
  std::function<std::array<float, 2>(uint32_t node)> node;
  std::function<std::array<float, 2>(uint32_t frame)> collapsed_frame;
};
// The editor's sizes read from `copy`: node boxes with folded nodes 24 high (a Reroute keeps its
// height), collapsed frames their stored width by 26. `copy` must outlive the result.
UnitSizes unit_sizes(const core::NodeGraph& copy);

// The rectangle of a unit as the graph holds it now; [0, 0, 0, 0] for an unknown id.
Box unit_box(const core::NodeGraph& graph, const Unit& u, const UnitSizes& sizes);

// The connected groups of `units`, each in unit order, the groups by their top edge.
std::vector<std::vector<Unit>> components(const std::vector<Unit>& units, const std::vector<Edge>& edges,
                                          const std::vector<Box>& boxes);
// Positions relative to the group (top at 0, first column at 0), one per unit of `group`.
std::vector<std::array<float, 2>> layout_group(const std::vector<Unit>& group, const std::vector<Edge>& edges,
                                               const std::vector<Unit>& units, const std::vector<Box>& boxes);
// Arranges the container (none: the root) and, first, every expanded frame nested in it.
void arrange_container(core::NodeGraph& graph, std::optional<uint32_t> container, const UnitSizes& sizes);
// The whole graph with the editor's sizes.
void auto_arrange_nodes(core::NodeGraph& graph);

// Beside the node's sources (else its targets, else below everything), pushed down until 30
// units clear every other node and frame. None for an unknown node.
std::optional<std::array<float, 2>> free_spot(const core::NodeGraph& graph, uint32_t node, const UnitSizes& sizes);
// Moves the node to its free spot; false when it is unknown.
bool auto_place_node(core::NodeGraph& graph, uint32_t node);

}  // namespace quarrend::app::nodes_panel::arrange
