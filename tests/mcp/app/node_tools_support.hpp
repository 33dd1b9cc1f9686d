// What the node tool tests share: kinds written as the tools read them, nodes put straight into a
// graph, and lookups of nodes and wires.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::test {

using K = core::NodeKindIndex;

// The kind with the parameters a new node starts with, as JSON text.
inline std::string kind_text(K kind) { return core::node_kind_to_text(core::new_node_kind(kind)); }

inline uint32_t put(core::NodeGraph& g, core::NodeKind kind, std::array<float, 2> pos = {0.0f, 0.0f}) {
  core::Node n;
  n.kind = std::move(kind);
  return g.add_node_copy(n, pos).value();
}
inline uint32_t put(core::NodeGraph& g, K kind, std::array<float, 2> pos = {0.0f, 0.0f}) {
  return put(g, core::new_node_kind(kind), pos);
}

inline const core::Node* node_of(const core::NodeGraph& g, uint32_t id) {
  auto it = std::find_if(g.nodes.begin(), g.nodes.end(), [id](const core::Node& n) { return n.id == id; });
  return it == g.nodes.end() ? nullptr : &*it;
}

// The wires into the node, in graph order.
inline std::vector<core::Connection> wires_into(const core::NodeGraph& g, uint32_t id) {
  std::vector<core::Connection> out;
  for (const core::Connection& c : g.connections) {
    if (c.to == id) out.push_back(c);
  }
  return out;
}

}  // namespace quarrend::test
