// A node group put into the working graph: its nodes under fresh ids at a point, the wires the
// graph still accepts, its frames parents first (a frame whose parent lies outside the group, or
// whose parents loop, becomes top-level), the new pieces selected. Also the rebinding of a
// node's layer reference, the inverse of `node_layer_ref`.
//
// Plain steps over the graph and the editor state; the caller reports and records. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "core/nodes/node_group.hpp"

namespace quarrend::app::nodes_panel {

// Inserts the group with its saved positions moved by `at`; returns the new node ids in the
// group's order. An empty group changes nothing.
std::vector<uint32_t> insert_group(core::NodeGraph& graph, NodesUiState& ui, const core::NodeGroup& group,
                                   std::array<float, 2> at);

// Points the node at `layer` where its kind can hold that category; other kinds stay as they are.
void set_node_layer_ref(std::vector<core::Node>& nodes, uint32_t node, core::LayerRef layer);

}  // namespace quarrend::app::nodes_panel
