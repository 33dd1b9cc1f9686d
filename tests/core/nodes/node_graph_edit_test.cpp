#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/nodes/node_graph.hpp"
#include "support/small_stack.hpp"

namespace quarrend::core {
namespace {

// A graph builder: nodes get ids from 1 in the order they are added.
struct G {
  NodeGraph g;
  uint32_t add(NodeKind k) {
    Node n;
    n.kind = std::move(k);
    return g.add_node_copy(n, {0, 0}).value();
  }
  const NodeKind& kind(uint32_t id) const {
    for (const Node& n : g.nodes) {
      if (n.id == id) return n.kind;
    }
    throw std::out_of_range("no node");
  }
};

using test::run_on_small_stack;

TEST(NodeGraphEdit, VariadicPortsFollowTheirWires) {
  G t;
  const uint32_t a = t.add(kinds::Everywhere{});
  const uint32_t b = t.add(kinds::Everywhere{});
  const uint32_t comb = t.add(kinds::Combine{BoolOp::Union, 2});
  ASSERT_TRUE(t.g.connect(a, 0, comb, 0));
  ASSERT_TRUE(t.g.connect(b, 0, comb, 1));
  EXPECT_EQ(t.kind(comb).get<kinds::Combine>()->ports, 3);
  t.g.disconnect(Connection{b, 0, comb, 1});
  EXPECT_EQ(t.kind(comb).get<kinds::Combine>()->ports, 2);
  t.g.disconnect_input(comb, 0);
  EXPECT_EQ(t.kind(comb).get<kinds::Combine>()->ports, 2);

  // Highest wire on port 24: 26 ports; port 25 keeps 26.
  t.g.connections.push_back(Connection{a, 0, comb, 24});
  t.g.sync_variadic_ports();
  EXPECT_EQ(t.kind(comb).get<kinds::Combine>()->ports, 26);
  ASSERT_TRUE(t.g.connect(b, 0, comb, 25));
  EXPECT_EQ(t.kind(comb).get<kinds::Combine>()->ports, 26);
}

TEST(NodeGraphEdit, PortalChannelsShareTheirCountAndMathRestFollows) {
  G t;
  const uint32_t src = t.add(kinds::Everywhere{});
  const uint32_t p1 = t.add(kinds::Portal{"x", 1});
  const uint32_t p2 = t.add(kinds::Portal{"x", 1});
  const uint32_t p3 = t.add(kinds::Portal{"y", 1});
  const uint32_t p4 = t.add(kinds::Portal{"", 1});
  t.g.connections = {{src, 0, p1, 2}, {src, 0, p4, 0}, {p4, 3, src, 0}};
  t.g.sync_variadic_ports();
  EXPECT_EQ(t.kind(p1).get<kinds::Portal>()->ports, 4);
  EXPECT_EQ(t.kind(p2).get<kinds::Portal>()->ports, 4);
  EXPECT_EQ(t.kind(p3).get<kinds::Portal>()->ports, 1);
  EXPECT_EQ(t.kind(p4).get<kinds::Portal>()->ports, 5);

  G m;
  const uint32_t c = m.add(kinds::Constant{1});
  const uint32_t math = m.add(kinds::Math{MathOp::Min, 0, 0, 2, {}});
  ASSERT_TRUE(m.g.connect(c, 0, math, 0));
  ASSERT_TRUE(m.g.connect(c, 0, math, 1));
  ASSERT_TRUE(m.g.connect(c, 0, math, 2));
  EXPECT_EQ(m.kind(math).get<kinds::Math>()->ports, 4);
  EXPECT_EQ(m.kind(math).get<kinds::Math>()->rest, (std::vector<float>{4096.0f, 4096.0f}));
  m.g.disconnect_input(math, 2);
  EXPECT_EQ(m.kind(math).get<kinds::Math>()->rest, (std::vector<float>{4096.0f}));
}

TEST(NodeGraphEdit, ConnectChecksTypesAndRefusesCycles) {
  G t;
  const uint32_t mask = t.add(kinds::Everywhere{});
  const uint32_t scalar = t.add(kinds::Constant{1});
  const uint32_t math = t.add(kinds::Math{MathOp::Add, 0, 0, 2, {}});
  const uint32_t inv = t.add(kinds::Invert{});
  const uint32_t noise = t.add(kinds::NoiseField{NoiseType::Simplex, 1, 1, 1, 0});
  const uint32_t color = t.add(kinds::ConstantColor{{1, 2, 3}});
  const uint32_t reroute = t.add(kinds::Reroute{1});
  EXPECT_TRUE(t.g.connect(mask, 0, math, 0));
  EXPECT_FALSE(t.g.connect(scalar, 0, inv, 0));
  EXPECT_FALSE(t.g.connect(mask, 0, noise, 0));
  EXPECT_TRUE(t.g.connect(scalar, 0, noise, 0));
  EXPECT_TRUE(t.g.connect(color, 0, reroute, 0));
  EXPECT_EQ(t.g.resolved_output_type(reroute, 0), PortType::Color);
  EXPECT_FALSE(t.g.connect(math, 0, math, 1));   // same node
  EXPECT_FALSE(t.g.connect(mask, 1, math, 1));   // no such output
  EXPECT_FALSE(t.g.connect(mask, 0, 999, 0));    // no such node
  EXPECT_FALSE(t.g.connect(mask, 0, math, 2));   // port beyond the count

  // A -> B -> C; C -> A closes a cycle.
  G c;
  const uint32_t a = c.add(kinds::Constant{1});
  const uint32_t b = c.add(kinds::Clip{0, 1});
  const uint32_t cc = c.add(kinds::Clamp{0, 1});
  const uint32_t d = c.add(kinds::Preview{});
  ASSERT_TRUE(c.g.connect(a, 0, b, 0));
  ASSERT_TRUE(c.g.connect(b, 0, cc, 0));
  ASSERT_TRUE(c.g.connect(cc, 0, d, 0));
  EXPECT_FALSE(c.g.connect(cc, 0, b, 0));
  // Replacing the wire on a port keeps the old source's other wires.
  ASSERT_TRUE(c.g.connect(a, 0, cc, 0));
  EXPECT_EQ(c.g.connections, (std::vector<Connection>{{a, 0, b, 0}, {cc, 0, d, 0}, {a, 0, cc, 0}}));
}

TEST(NodeGraphEdit, PortalsFeedThroughTheirChannel) {
  G t;
  const uint32_t s = t.add(kinds::Clip{0, 1});
  const uint32_t p1 = t.add(kinds::Portal{"x", 1});
  const uint32_t p2 = t.add(kinds::Portal{"x", 1});
  const uint32_t k = t.add(kinds::Constant{2});
  ASSERT_TRUE(t.g.connect(k, 0, s, 0));
  ASSERT_TRUE(t.g.connect(s, 0, p1, 0));
  EXPECT_EQ(t.g.portal_source(p2, 0), (std::pair<uint32_t, uint8_t>{s, 0}));
  EXPECT_TRUE(t.g.depends_on(p2, s));
  EXPECT_FALSE(t.g.connect(p2, 0, s, 0));
  EXPECT_EQ(t.g.resolved_output_type(p2, 0), PortType::Scalar);
  EXPECT_EQ(t.g.portal_source(s, 0), std::nullopt);

  G r;
  const uint32_t pv = r.add(kinds::Preview{});
  const uint32_t rr = r.add(kinds::Reroute{1});
  EXPECT_EQ(r.g.resolved_output_type(pv, 0), PortType::Scalar);
  EXPECT_EQ(r.g.resolved_output_type(rr, 0), PortType::Scalar);
  EXPECT_EQ(r.g.resolved_output_type(77, 0), PortType::Mask);
  const uint32_t col = r.add(kinds::ConstantColor{});
  ASSERT_TRUE(r.g.connect(col, 0, pv, 0));
  EXPECT_EQ(r.g.resolved_output_type(pv, 3), PortType::Color);
}

TEST(NodeGraphEdit, RemovePruneAndNoiseRemap) {
  G t;
  const uint32_t a = t.add(kinds::Everywhere{});
  const uint32_t post = t.add(kinds::Posterize{4, 0});
  const uint32_t img = t.add(kinds::ImageInput{"x.png"});
  const uint32_t comb = t.add(kinds::Combine{BoolOp::Union, 8});
  ASSERT_TRUE(t.g.connect(img, 1, post, 0));
  for (uint8_t p = 0; p < 8; p += 2) ASSERT_TRUE(t.g.connect(post, p, comb, p / 2));
  Frame f;
  f.members = {a, post};
  t.g.frames = {f};
  t.g.nodes[1].kind.get<kinds::Posterize>()->n_colors = 2;
  t.g.prune_invalid_outputs();
  EXPECT_EQ(t.g.connections.size(), 3u);  // the image wire and outputs 0 and 2
  t.g.remove_node(post);
  EXPECT_TRUE(t.g.connections.empty());
  EXPECT_EQ(t.g.frames[0].members, (std::vector<uint32_t>{a}));
  EXPECT_EQ(t.kind(comb).get<kinds::Combine>()->ports, 2);

  G n;
  const uint32_t k = n.add(kinds::Constant{1});
  const uint32_t nf = n.add(kinds::NoiseField{NoiseType::Ridged, 1, 1, 1, 0});
  for (uint8_t p = 0; p < 4; ++p) ASSERT_TRUE(n.g.connect(k, 0, nf, p));
  NodeGraph simplex = n.g;
  simplex.remap_noise_field_inputs(nf, NoiseType::Ridged, NoiseType::Simplex);
  EXPECT_EQ(simplex.connections, (std::vector<Connection>{{k, 0, nf, 0}, {k, 0, nf, 1}, {k, 0, nf, 2}}));
  NodeGraph white = n.g;
  white.remap_noise_field_inputs(nf, NoiseType::Ridged, NoiseType::White);
  EXPECT_EQ(white.connections, (std::vector<Connection>{{k, 0, nf, 0}}));

  NodeGraph full;
  full.next_id = std::numeric_limits<uint32_t>::max();
  EXPECT_EQ(full.add_node_copy(Node{}, {0, 0}), std::nullopt);
}

TEST(NodeGraphEdit, RestoreKeepsTheLargerCountersAndTopologyIgnoresParameters) {
  G t;
  const uint32_t a = t.add(kinds::Constant{1});
  NodeGraph snap = t.g.snapshot();
  snap.next_id = 5;
  snap.next_frame_id = 7;
  t.g.next_id = 9;
  t.g.next_frame_id = 3;
  t.g.restore(snap);
  EXPECT_EQ(t.g.next_id, 9u);
  EXPECT_EQ(t.g.next_frame_id, 7u);
  NodeGraph moved = t.g;
  moved.nodes[0].pos = {5, 5};
  moved.nodes[0].kind = kinds::Constant{2};
  EXPECT_FALSE(moved.same_structure(t.g));
  EXPECT_TRUE(moved.same_topology(t.g));
  moved.nodes[0].kind = kinds::Clip{};
  EXPECT_FALSE(moved.same_topology(t.g));
  (void)a;
}

TEST(NodeGraphEdit, WalksOnStoredCyclesAndLongChainsStayShallow) {
  NodeGraph g;
  // A 10,000-node chain of Reroutes ending at a Colour, and a cycle of Previews.
  const uint32_t n = 10000;
  for (uint32_t i = 0; i < n; ++i) {
    Node node;
    node.id = i;
    node.kind = i == 0 ? NodeKind(kinds::ConstantColor{}) : NodeKind(kinds::Reroute{1});
    g.nodes.push_back(node);
    if (i > 0) g.connections.push_back(Connection{i - 1, 0, i, 0});
  }
  for (uint32_t i = n; i < n + 3; ++i) {
    Node node;
    node.id = i;
    node.kind = kinds::Preview{};
    g.nodes.push_back(node);
    g.connections.push_back(Connection{i, 0, i == n + 2 ? n : i + 1, 0});
  }
  g.next_id = n + 3;
  PortType chain = PortType::Mask;
  PortType cycle = PortType::Mask;
  bool deep = false;
  // A recursive walk over the chain would overflow this stack.
  run_on_small_stack([&] {
    chain = g.resolved_output_type(n - 1, 0);
    cycle = g.resolved_output_type(n, 0);
    deep = g.depends_on(n - 1, 0);
  });
  EXPECT_EQ(chain, PortType::Color);
  EXPECT_EQ(cycle, PortType::Scalar);
  EXPECT_TRUE(deep);
}

}  // namespace
}  // namespace quarrend::core
