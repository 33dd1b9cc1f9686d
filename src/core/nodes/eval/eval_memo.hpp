// The per-call store of one graph evaluation (`EvalMemo`): every output computed in the call, the
// outputs being computed right now, the progress count and a lookup index of the graph's nodes and
// wires built on first use.
//
// One memo belongs to one evaluation call on one thread; the per-cell loops of the kind rules never
// touch it. Only `progress` is shared with other threads (atomic increments). Create one memo per
// call and per graph: the index describes the graph of the first `NodeGraph::eval` it saw.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/nodes/eval/node_value.hpp"

namespace quarrend::core {

struct NodeGraph;
struct Node;
struct Connection;

// (node id, output or input port) as one map key.
inline uint64_t port_key(uint32_t node, uint8_t port) { return (uint64_t{node} << 8) | port; }

struct EvalMemo {
  // Every output computed in this call, by port_key(node, port).
  std::unordered_map<uint64_t, SharedNodeValue> values;
  // The caller's (done, total) pair; done rises by one for every memo miss.
  std::pair<std::atomic<uint64_t>, std::atomic<uint64_t>>* progress = nullptr;

  // ---- internal to the evaluator -----------------------------------------------------------------
  // Outputs whose rule is running or whose inputs are being pulled: met again, they read as a
  // missing node, so a cycle of a stored graph ends.
  std::unordered_set<uint64_t> in_progress;
  // Nested rule calls that missed the pull (a guard; the pull keeps this at one or two).
  uint32_t depth = 0;

  struct Index {
    const NodeGraph* graph = nullptr;
    std::unordered_map<uint32_t, const Node*> nodes;  // first node of each id
    std::unordered_map<uint64_t, const Connection*> wires;  // first wire into each (to, to_port)
    bool plain = false;  // no frames and no solo: a node is disabled by its own flag only
  };
  Index index;
};

}  // namespace quarrend::core
