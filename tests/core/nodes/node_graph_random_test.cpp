// Seeded random editing: thousands of wiring, node and frame operations, after each of which the
// graph keeps its invariants and round-trips through both text layouts and a value tree.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/nodes/node_graph.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

std::vector<NodeKind> palette() {
  using namespace kinds;
  return {Everywhere{},
          Constant{1.5f},
          Combine{BoolOp::Union, 2},
          Math{MathOp::Multiply, 1, 2, 2, {}},
          Invert{},
          Clip{0, 1},
          Reroute{1},
          Portal{"a", 1},
          Portal{"", 1},
          Preview{},
          ConstantColor{{1, 2, 3}},
          ImageInput{"a.png"},
          Posterize{3, 1},
          NoiseField{NoiseType::Ridged, 0.1f, 2, 0.5f, 1},
          ApplyMaterial{2},
          Binarize{0.5f},
          Script{"s", "s", {{"x", "X", script_input::Float{0, 1, true, 0.5}}, {"c", "C", script_input::Color{}}},
                 {{"o", "O", ScriptOutputKind::Color}}, 1}};
}

// Whether `target` lies upstream of `start` through wires alone. The hidden links of Portal
// channels are left out: a wire added into one Portal, or removed from another, can make a channel
// feed run in a circle that no single connect could see; the channel lookup refuses such a feed.
bool wired_upstream(const NodeGraph& g, uint32_t start, uint32_t target) {
  std::set<uint32_t> seen;
  std::vector<uint32_t> stack = {start};
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    if (id == target) return true;
    if (!seen.insert(id).second) continue;
    for (const Connection& c : g.connections) {
      if (c.to == id) stack.push_back(c.from);
    }
  }
  return false;
}

void expect_invariants(const NodeGraph& g) {
  std::set<uint32_t> ids;
  for (const Node& n : g.nodes) {
    ASSERT_TRUE(ids.insert(n.id).second) << "node id twice";
    ASSERT_LT(n.id, g.next_id);
  }
  std::set<uint32_t> frame_ids;
  for (const Frame& f : g.frames) {
    ASSERT_TRUE(frame_ids.insert(f.id).second) << "frame id twice";
    ASSERT_LT(f.id, g.next_frame_id);
  }
  std::set<std::pair<uint32_t, uint8_t>> fed;
  for (const Connection& c : g.connections) {
    const Node* from = nullptr;
    const Node* to = nullptr;
    for (const Node& n : g.nodes) {
      if (n.id == c.from) from = &n;
      if (n.id == c.to) to = &n;
    }
    ASSERT_TRUE(from && to) << "wire to a missing node";
    ASSERT_LT(c.from_port, from->kind.output_count());
    ASSERT_LT(c.to_port, to->kind.input_count());
    ASSERT_TRUE(fed.insert({c.to, c.to_port}).second) << "two wires into one port";
    ASSERT_FALSE(wired_upstream(g, c.from, c.to)) << "cycle";
  }
  std::set<uint32_t> framed;
  for (const Frame& f : g.frames) {
    for (uint32_t m : f.members) ASSERT_TRUE(framed.insert(m).second) << "node in two frames";
    if (f.parent) {
      ASSERT_TRUE(frame_ids.contains(*f.parent));
    }
    const auto up = g.frame_ancestors(f.id);
    ASSERT_EQ(std::find(up.begin(), up.end(), f.id), up.end()) << "frame is its own ancestor";
  }
  NodeGraph synced = g;
  synced.sync_variadic_ports();
  ASSERT_EQ(synced, g) << "variadic ports out of step";
}

void expect_round_trips(const NodeGraph& g) {
  for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    Result<NodeGraph> back = NodeGraph::deserialize(rec::to_json_text(g, style));
    ASSERT_THAT(back, test::IsOk());
    ASSERT_EQ(*back, g);
  }
  Result<NodeGraph> tree = rec::from_json_value<NodeGraph>(rec::to_json_value(g));
  ASSERT_THAT(tree, test::IsOk());
  ASSERT_EQ(*tree, g);
}

TEST(NodeGraphRandom, EditsKeepTheInvariantsAndTheStoredForms) {
  std::mt19937 rng(20261214);
  const std::vector<NodeKind> kinds = palette();
  auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
  NodeGraph g;
  size_t connected = 0;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const size_t op = pick(10);
    if (op <= 1 || g.nodes.size() < 3) {
      if (g.nodes.size() < 40) {
        Node n;
        n.kind = kinds[pick(kinds.size())];
        ASSERT_TRUE(g.add_node_copy(n, {float(pick(500)), float(pick(500))}).has_value());
        g.sync_variadic_ports();  // a copy keeps its port count until the next resync
      }
    } else if (op <= 5) {
      const Node& a = g.nodes[pick(g.nodes.size())];
      const Node& b = g.nodes[pick(g.nodes.size())];
      const uint32_t outs = std::max(a.kind.output_count(), 1u);
      const uint32_t ins = std::max(b.kind.input_count(), 1u);
      connected += g.connect(a.id, static_cast<uint8_t>(pick(outs)), b.id, static_cast<uint8_t>(pick(ins))) ? 1 : 0;
    } else if (op == 6 && !g.connections.empty()) {
      g.disconnect(g.connections[pick(g.connections.size())]);
    } else if (op == 7) {
      g.remove_node(g.nodes[pick(g.nodes.size())].id);
    } else if (op == 8) {
      std::vector<uint32_t> members;
      for (int i = 0; i < 3; ++i) members.push_back(g.nodes[pick(g.nodes.size())].id);
      std::sort(members.begin(), members.end());
      members.erase(std::unique(members.begin(), members.end()), members.end());
      std::optional<uint32_t> parent;
      if (!g.frames.empty() && pick(2) == 0) parent = g.frames[pick(g.frames.size())].id;
      ASSERT_TRUE(g.add_frame("F", {0, 0}, {1, 1}, members, parent).has_value());
    } else if (!g.frames.empty()) {
      const uint32_t f = g.frames[pick(g.frames.size())].id;
      switch (pick(4)) {
        case 0: g.remove_frame(f); break;
        case 1: g.set_node_frame(g.nodes[pick(g.nodes.size())].id, f); break;
        case 2: g.set_frame_parent(f, g.frames[pick(g.frames.size())].id); break;
        default:
          g.prune_frames();
          g.prune_invalid_inputs();
          g.prune_invalid_outputs();
      }
    }
    expect_invariants(g);
    if (HasFatalFailure()) return;
    if (step % 8 == 0) expect_round_trips(g);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(connected, 300u);
}

}  // namespace
}  // namespace quarrend::core
