#include <gtest/gtest.h>

#include "core/nodes/node_graph.hpp"

namespace quarrend::core {
namespace {

using Ids = std::vector<uint32_t>;

NodeGraph with_nodes(uint32_t count) {
  NodeGraph g;
  for (uint32_t i = 1; i <= count; ++i) {
    Node n;
    n.id = i;
    n.kind = kinds::Clip{0, 1};
    g.nodes.push_back(n);
  }
  g.next_id = count + 1;
  return g;
}

uint32_t frame(NodeGraph& g, Ids members, std::optional<uint32_t> parent = std::nullopt) {
  return g.add_frame("F", {0, 0}, {10, 10}, std::move(members), parent).value();
}

Frame& get(NodeGraph& g, uint32_t id) {
  for (Frame& f : g.frames) {
    if (f.id == id) return f;
  }
  throw std::out_of_range("no frame");
}

TEST(NodeGraphFrames, AddFrameTakesMembersAndIdsAndColoursCount) {
  NodeGraph g = with_nodes(4);
  for (int i = 0; i < 5; ++i) frame(g, {});
  const uint32_t five = frame(g, {1, 3});
  EXPECT_EQ(five, 5u);
  const uint32_t six = frame(g, {1, 2}, 77);
  EXPECT_EQ(get(g, five).members, (Ids{3}));
  EXPECT_EQ(get(g, six).members, (Ids{1, 2}));
  EXPECT_EQ(get(g, six).parent, std::nullopt);
  frame(g, {});
  const uint32_t eight = frame(g, {});
  EXPECT_EQ(eight, 8u);
  EXPECT_EQ(get(g, 0).color, 0);
  EXPECT_EQ(get(g, eight).color, 0);
  EXPECT_EQ(get(g, six).color, 6);
}

TEST(NodeGraphFrames, RemovingAFrameLiftsItsChildren) {
  NodeGraph g = with_nodes(4);
  const uint32_t a = frame(g, {});
  const uint32_t b = frame(g, {3, 4}, a);
  const uint32_t c = frame(g, {}, b);
  g.remove_frame(b);
  EXPECT_EQ(get(g, c).parent, a);
  EXPECT_EQ(g.frame_of(3), std::nullopt);
  g.remove_frame(a);
  EXPECT_EQ(get(g, c).parent, std::nullopt);
}

TEST(NodeGraphFrames, ParentsRefuseLoopsAndPruneCutsStoredOnes) {
  NodeGraph g = with_nodes(1);
  const uint32_t a = frame(g, {});
  const uint32_t b = frame(g, {}, a);
  const uint32_t c = frame(g, {}, b);
  EXPECT_FALSE(g.set_frame_parent(a, c));
  EXPECT_FALSE(g.set_frame_parent(a, a));
  EXPECT_FALSE(g.set_frame_parent(a, 99));
  EXPECT_TRUE(g.set_frame_parent(c, std::nullopt));
  EXPECT_EQ(g.frame_depth(a), 0u);
  EXPECT_EQ(g.frame_depth(b), 1u);

  NodeGraph s = with_nodes(1);
  Frame fa;
  fa.id = 1;
  fa.parent = 2;
  fa.members = {1, 42};
  Frame fb;
  fb.id = 2;
  fb.parent = 1;
  Frame fc;
  fc.id = 3;
  fc.parent = 9;
  s.frames = {fa, fb, fc};
  EXPECT_EQ(s.frame_ancestors(1), (Ids{2, 1}));
  EXPECT_EQ(s.frame_descendants(1), (Ids{2, 1}));  // bounded on the loop
  s.prune_frames();
  EXPECT_EQ(get(s, 1).parent, std::nullopt);
  EXPECT_EQ(get(s, 2).parent, std::nullopt);
  EXPECT_EQ(get(s, 3).parent, std::nullopt);
  EXPECT_EQ(get(s, 1).members, (Ids{1}));
}

TEST(NodeGraphFrames, TreeQueries) {
  NodeGraph g = with_nodes(5);
  const uint32_t a = frame(g, {1});
  const uint32_t b = frame(g, {2}, a);
  const uint32_t c = frame(g, {3}, a);
  const uint32_t d = frame(g, {4}, b);
  EXPECT_EQ(g.frame_children(a), (Ids{b, c}));
  EXPECT_EQ(g.frame_descendants(a), (Ids{c, b, d}));
  EXPECT_EQ(g.frame_ancestors(d), (Ids{b, a}));
  EXPECT_EQ(g.frame_subtree_nodes(a), (Ids{1, 3, 2, 4}));
  g.set_node_frame(5, c);
  EXPECT_EQ(g.frame_of(5), c);
  g.set_node_frame(5, std::nullopt);
  EXPECT_EQ(g.frame_of(5), std::nullopt);
  g.set_node_frame(5, 99);
  EXPECT_EQ(g.frame_of(5), std::nullopt);
}

TEST(NodeGraphFrames, SoloDisabledAndCollapsedRules) {
  NodeGraph g = with_nodes(5);
  const uint32_t f = frame(g, {1, 2});
  const uint32_t sub = frame(g, {3}, f);
  const uint32_t other = frame(g, {4});
  g.nodes[0].solo = true;  // node 1 in F
  EXPECT_FALSE(g.node_disabled(1));
  EXPECT_TRUE(g.node_disabled(2));
  EXPECT_TRUE(g.node_disabled(3));
  EXPECT_TRUE(g.node_disabled(5));  // in no frame, not soloed
  EXPECT_FALSE(g.frame_inert(f));
  EXPECT_TRUE(g.frame_inert(other));
  get(g, f).disabled = true;
  EXPECT_TRUE(g.node_disabled(1));
  EXPECT_TRUE(g.frame_inert(sub));
  get(g, f).disabled = false;
  g.nodes[0].solo = false;
  get(g, f).solo = true;
  EXPECT_FALSE(g.node_disabled(3));
  EXPECT_TRUE(g.node_disabled(4));
  get(g, f).solo = false;
  EXPECT_FALSE(g.node_disabled(4));
  g.nodes[3].disabled = true;
  EXPECT_TRUE(g.node_disabled(4));

  NodeGraph c = with_nodes(1);
  const uint32_t ca = frame(c, {});
  const uint32_t cb = frame(c, {}, ca);
  const uint32_t cc = frame(c, {1}, cb);
  get(c, cc).collapsed = true;
  EXPECT_EQ(c.collapsing_frame_of(1), cc);
  get(c, ca).collapsed = true;
  EXPECT_EQ(c.collapsing_frame_of(1), ca);
}

TEST(NodeGraphFrames, BoundaryTypesFollowWireOrder) {
  NodeGraph g;
  Node src;
  src.id = 1;
  src.kind = kinds::Constant{1};
  Node in1 = src;
  in1.id = 2;
  in1.kind = kinds::Clip{0, 1};
  Node in2 = in1;
  in2.id = 3;
  Node out = in1;
  out.id = 4;
  out.kind = kinds::Binarize{0.5f};
  g.nodes = {src, in1, in2, out};
  g.next_id = 5;
  ASSERT_TRUE(g.connect(1, 0, 2, 0));
  ASSERT_TRUE(g.connect(1, 0, 3, 0));
  ASSERT_TRUE(g.connect(2, 0, 4, 0));
  const uint32_t f = g.add_frame("F", {0, 0}, {1, 1}, {2, 3}, std::nullopt).value();
  const auto [incoming, outgoing] = g.frame_boundary_types(f);
  EXPECT_EQ(incoming, (std::vector<PortType>{PortType::Scalar, PortType::Scalar}));
  EXPECT_EQ(outgoing, (std::vector<PortType>{PortType::Scalar}));
}

}  // namespace
}  // namespace quarrend::core
