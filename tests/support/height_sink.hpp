// A node graph whose one active sink sets every height to 80, for the tests of what the agent
// tools do with "apply_nodes".
#pragma once

#include <gtest/gtest.h>

#include "core/nodes/node_graph.hpp"

namespace quarrend::test {

inline void add_height_sink(core::NodeGraph& g) {
  for (core::NodeKind k : {core::NodeKind{core::kinds::Constant{80}},
                           core::NodeKind{core::kinds::ApplyHeight{core::HeightMode::Replace}}}) {
    core::Node n;
    n.kind = std::move(k);
    ASSERT_TRUE(g.add_node_copy(n, {0, 0}));
  }
  g.connections.push_back(core::Connection{0, 0, 1, 0});
  ASSERT_TRUE(g.has_active_sink());
}

}  // namespace quarrend::test
