// The per-node texture caches of the node editor losing the entries of deleted nodes. Removed
// textures go to `retired_textures`, released at the start of the next frame, never at once: the
// frame that deleted the node may still draw them.
#pragma once

#include <cstdint>
#include <set>

#include "app/nodes_panel/node_undo.hpp"

namespace quarrend::app::nodes_panel {

// Before a node is deleted: its noise picture, picture thumbnail, preview and posterize textures
// retired in that order, its posterize colours and export range dropped. Statistics stay.
void drop_node_textures(NodesUiState& ui, uint32_t id);

// After undo or redo: every cache keeps only the nodes in `alive`. Statistics stay.
void drop_orphan_node_textures(NodesUiState& ui, const std::set<uint32_t>& alive);

}  // namespace quarrend::app::nodes_panel
