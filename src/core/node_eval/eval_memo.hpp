// The per-call store of one graph evaluation (`EvalMemo`): every output computed in the call, the
// outputs being computed right now, the output and parameter hashes of the call (fingerprint.hpp),
// the progress count and a lookup index of the graph's nodes and wires built on first use; and the
// cross-run cache (`EvalCache`) a live preview hands from one run to the next.
//
// One memo belongs to one evaluation call on one thread; the per-cell loops of the kind rules never
// touch it. Only `progress` is shared with other threads (atomic increments). Create one memo per
// call and per graph: the index describes the graph of the first `NodeGraph::eval` it saw. A cache
// is borrowed by one evaluation call at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/node_eval/node_value.hpp"

namespace quarrend::core {

struct NodeGraph;
struct Node;
struct Connection;

// (node id, output or input port) as one map key.
inline uint64_t port_key(uint32_t node, uint8_t port) { return (uint64_t{node} << 8) | port; }

// Outputs kept from one preview run to the next, by port_key(node, port), each under the cache
// fingerprint it was computed for: a later run whose fingerprint for that output is the same takes
// the value instead of computing it. Values are shared, never copied.
struct EvalCache {
  struct Entry {
    uint64_t fingerprint = 0;
    SharedNodeValue value;
  };
  std::unordered_map<uint64_t, Entry> entries;

  // The value stored for the output under exactly this fingerprint, or null.
  const SharedNodeValue* find(uint64_t key, uint64_t fingerprint) const {
    const auto it = entries.find(key);
    return it != entries.end() && it->second.fingerprint == fingerprint ? &it->second.value : nullptr;
  }
  // Replaces whatever the output held.
  void store(uint64_t key, uint64_t fingerprint, SharedNodeValue value) {
    entries.insert_or_assign(key, Entry{fingerprint, std::move(value)});
  }
  // Drops the entries of nodes the graph no longer has; entries of existing nodes stay, whatever
  // their fingerprint (fingerprint.cpp).
  void prune(const NodeGraph& graph);
  size_t size() const { return entries.size(); }
};

struct EvalMemo {
  // Every output computed in this call, by port_key(node, port); the steps inside a fused formula
  // (rules.hpp, fused_eval) are computed with it and not kept.
  std::unordered_map<uint64_t, SharedNodeValue> values;
  // Output hashes by port_key and parameter hashes by node id, computed at most once per call.
  std::unordered_map<uint64_t, uint64_t> node_hashes;
  std::unordered_map<uint32_t, uint64_t> kind_hashes;
  // The caller's cross-run cache; without one no hash is ever computed.
  EvalCache* cache = nullptr;
  // The caller's (done, total) pair; done rises by one for every memo miss.
  std::pair<std::atomic<uint64_t>, std::atomic<uint64_t>>* progress = nullptr;
  // What the hashes take from outside the graph: the caller's revisions and the map's size.
  uint64_t terrain_rev = 0;
  uint64_t selection_rev = 0;
  uint64_t constraints_rev = 0;
  uint64_t width = 0;
  uint64_t depth = 0;
  // The sink records may carry terrain bands instead of masks (EvalParams::bands_at_write).
  bool bands_at_write = false;

  // ---- internal to the evaluator -----------------------------------------------------------------
  // Outputs whose rule is running or whose inputs are being pulled: met again, they read as a
  // missing node, so a cycle of a stored graph ends.
  std::unordered_set<uint64_t> in_progress;
  // Nested rule calls that missed the pull (a guard; the pull keeps this at one or two).
  uint32_t nesting = 0;
  // Pulls under way: a pull inside another one comes from a fused formula's input.
  uint32_t pulls = 0;
  // The terrain heights over the grid of `terrain_step`, read once per call and shared by every
  // rule that reads them (eval_rules::terrain_value).
  SharedNodeValue terrain;
  size_t terrain_step = 0;

  struct Index {
    const NodeGraph* graph = nullptr;
    std::unordered_map<uint32_t, const Node*> nodes;  // first node of each id
    std::unordered_map<uint64_t, const Connection*> wires;  // first wire into each (to, to_port)
    bool plain = false;  // no frames and no solo: a node is disabled by its own flag only
  };
  Index index;
};

}  // namespace quarrend::core
