// Where NearestBlockColor nodes get their blocks: the colour table of the active block sources,
// read from the block provider each time the application builds its table (first need, or after
// the sources changed). UI thread only.
#pragma once

#include <functional>
#include <vector>

#include "core/nodes/node_graph.hpp"
#include "render/block_provider.hpp"

namespace quarrend::app {

// A source for `AppContext::block_color_source`: (block id, CIELAB colour) of every full cube the
// provider knows, in its order. The provider must outlive the function.
std::function<std::vector<core::BlockColor>()> block_color_source(render::BlockProvider& provider);

}  // namespace quarrend::app
