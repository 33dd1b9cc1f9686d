// Whether a bake of a node graph would write anything into the terrain. No node kind can be
// baked into the terrain in this build yet, so exports and bakes never take a graph along.
#pragma once

#include "core/nodes/node_graph.hpp"

namespace quarrend::core {

inline bool has_active_sink(const NodeGraph&) { return false; }

}  // namespace quarrend::core
