// Colours known without evaluating the graph, for node bodies and Preview swatches.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/nodes/node_graph.hpp"

namespace quarrend::app::nodes_panel {

// The colour output `port` of node `id` carries when it is known: a ConstantColor's colour on any
// port; colour group p / 2 of a Posterize node on its odd ports, from the groups the last preview
// found (`posterize_colors`), when it found that many. None otherwise.
std::optional<std::array<uint8_t, 3>> static_output_color(
    const core::NodeGraph& graph, const std::map<uint32_t, std::vector<std::array<uint8_t, 3>>>& posterize_colors,
    uint32_t id, uint8_t port);

}  // namespace quarrend::app::nodes_panel
