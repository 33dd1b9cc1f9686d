// A small graph holding every document part, shared by the graph tests.
#pragma once

#include "core/nodes/node_graph.hpp"

namespace quarrend::test {

// Constant 0 wired into Invert 1, the Constant inside frame 0 ("Hills"); both counters past the
// ids in use.
inline core::NodeGraph small_graph() {
  using namespace core;
  NodeGraph g;
  Node a;
  a.id = 0;
  a.kind = kinds::Constant{0.5f};
  Node b = a;
  b.id = 1;
  b.kind = kinds::Invert{};
  g.nodes = {a, b};
  g.connections = {Connection{0, 0, 1, 0}};
  g.next_id = 2;
  Frame f;
  f.id = 0;
  f.title = "Hills";
  f.members = {0};
  g.frames = {f};
  g.next_frame_id = 1;
  return g;
}

}  // namespace quarrend::test
