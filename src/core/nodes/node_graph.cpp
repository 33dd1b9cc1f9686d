#include "core/nodes/node_graph.hpp"

#include <algorithm>

#include "core/codec/json_parser.hpp"

namespace quarrend::core {

Result<NodeGraph> NodeGraph::deserialize(std::string_view text) {
  return rec::from_json_text<NodeGraph>(text, json::ParseOptions{.duplicates = json::Duplicates::Refuse},
                                        json::ReadContext{.positions = true, .text_forms = true});
}

bool NodeGraph::same_topology(const NodeGraph& other) const {
  if (connections != other.connections || frames != other.frames || nodes.size() != other.nodes.size()) return false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].id != other.nodes[i].id || nodes[i].kind.index() != other.nodes[i].kind.index()) return false;
  }
  return true;
}

void NodeGraph::restore(NodeGraph snapshot) {
  nodes = std::move(snapshot.nodes);
  connections = std::move(snapshot.connections);
  frames = std::move(snapshot.frames);
  next_id = std::max(next_id, snapshot.next_id);
  next_frame_id = std::max(next_frame_id, snapshot.next_frame_id);
  sync_variadic_ports();
}

}  // namespace quarrend::core
