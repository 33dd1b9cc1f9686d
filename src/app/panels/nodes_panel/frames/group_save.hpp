// A frame saved as a node group: copies of its subtree's nodes, the wires among them and its
// frames, positions made relative to the frame, with the names of the project layers the nodes
// refer to (indexes mean nothing in another project; names let the inserting side rebind).
//
// The record is built from the graph alone; the layer names come through a function, so the
// project's definition lists stay outside. UI thread only for the save itself (it writes a file
// through the group library and leaves a status message).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/nodes/node_group.hpp"

namespace quarrend::app::nodes_panel {

// The project layer a node points at: its category and index, or none for kinds that name no
// single layer (a NearLayer measuring water, a Remove of everything or of a whole category).
std::optional<core::LayerRef> node_layer_ref(const core::Node& node);

// The project's layers of one category with their display names, in definition order.
using LayerChoicesOf = std::function<std::vector<std::pair<core::LayerRef, std::string>>(core::LayerCat)>;

// The group of the frame's subtree; none for an unknown frame.
std::optional<core::NodeGroup> group_from_frame(const core::NodeGraph& graph, uint32_t frame,
                                                const LayerChoicesOf& choices);

// Writes the group to the library and says so on the status line; false for an unknown frame
// (no message) or a failed write. `saved` runs after a successful write (the popup's list is
// stale then).
bool save_frame_to_library(AppContext& ctx, uint32_t frame, const LayerChoicesOf& choices,
                           const std::function<void()>& saved);

}  // namespace quarrend::app::nodes_panel
