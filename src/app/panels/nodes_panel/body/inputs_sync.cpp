// Statically known output colours (inputs_sync.hpp).
#include "app/panels/nodes_panel/body/inputs_sync.hpp"

namespace quarrend::app::nodes_panel {

std::optional<std::array<uint8_t, 3>> static_output_color(
    const core::NodeGraph& graph, const std::map<uint32_t, std::vector<std::array<uint8_t, 3>>>& posterize_colors,
    uint32_t id, uint8_t port) {
  for (const core::Node& n : graph.nodes) {
    if (n.id != id) continue;
    if (const auto* c = n.kind.get<core::kinds::ConstantColor>()) return c->rgb;
    if (n.kind.get<core::kinds::Posterize>() && port % 2 == 1) {
      const size_t group = port / 2;
      auto it = posterize_colors.find(id);
      if (it != posterize_colors.end() && it->second.size() > group) return it->second[group];
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quarrend::app::nodes_panel
