#include "core/nodes/node_graph.hpp"

#include <gtest/gtest.h>

#include "core/codec/fixed.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

TEST(NodeGraph, EmptyGraphStoresAndLoads) {
  const NodeGraph g;
  EXPECT_EQ(g.serialize(), R"({"nodes":[],"connections":[],"next_id":0,"frames":[],"next_frame_id":0})");
  Result<NodeGraph> back = NodeGraph::deserialize(g.serialize() + " \n");
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, g);

  // Array form with the trailing defaulted fields left off.
  Result<NodeGraph> short_form = NodeGraph::deserialize("[[],[],0]");
  ASSERT_THAT(short_form, test::IsOk());
  EXPECT_EQ(*short_form, g);
  EXPECT_THAT(NodeGraph::deserialize("[[],[],0,[],0,[],0]"), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(NodeGraph::deserialize("[[],[]]"), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(NodeGraph::deserialize(g.serialize() + "x"), test::FailsWith(ErrorKind::InvalidData));
}

TEST(NodeGraph, FullGraphRoundTripsAndClonesIndependently) {
  NodeGraph g;
  Node n;
  n.id = 3;
  n.pos = {1.5f, -2.0f};
  n.kind.value = json::parse(R"({"Constant":{"value":0.5}})").value();
  n.custom_width = 120.0f;
  n.disabled = true;
  g.nodes = {n};
  g.connections = {Connection{3, 0, 4, 1}};
  g.next_id = 5;
  Frame f;
  f.id = 1;
  f.title = "Rivers";
  f.members = {3};
  f.parent = 0;
  g.frames = {f};
  g.next_frame_id = 2;

  Result<NodeGraph> back = NodeGraph::deserialize(g.serialize());
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, g);

  NodeGraph copy = g.clone();
  copy.frames[0].title = "Lakes";
  EXPECT_EQ(g.frames[0].title, "Rivers");
}

TEST(NodeGraph, RequiredKeysAreEnforced) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"nodes":[],"connections":[]})", "missing field `next_id`"},
      {R"({"nodes":[{"id":1,"pos":[0,0],"kind":"X"}],"connections":[],"next_id":2})", "missing field `disabled`"},
      {R"({"nodes":[],"connections":[{"from":1,"from_port":256,"to":2,"to_port":0}],"next_id":0})",
       "invalid value: integer `256`, expected u8"},
      {R"({"nodes":[],"connections":[],"next_id":0,"frames":[{"id":1,"title":"","color":0,"pos":[0,0],"size":[0,0],"members":[]}]})",
       "missing field `collapsed`"},
  };
  for (const Case& c : cases) {
    Result<NodeGraph> r = NodeGraph::deserialize(c.text);
    ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData)) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(NodeGraph, FixedWidthFormReadsAnEmptyGraphAndRefusesUnknownKinds) {
  Bytes empty;
  fixed::Writer w(empty);
  w.count(0);  // nodes
  w.count(0);  // connections
  w.u32(7);    // next_id
  w.count(0);  // frames
  w.u32(2);    // next_frame_id
  w.u8(0xAB);  // what follows the graph is the caller's
  fixed::Reader r = fixed::Reader::slice(empty);
  Result<NodeGraph> g = rec::decode<NodeGraph>(r);
  ASSERT_THAT(g, test::IsOk());
  EXPECT_EQ(g->next_id, 7u);
  EXPECT_EQ(g->next_frame_id, 2u);
  EXPECT_EQ(r.remaining(), 1u);

  Bytes one_node;
  fixed::Writer w2(one_node);
  w2.count(1);
  w2.u32(1);
  w2.f32(0);
  w2.f32(0);
  w2.u32(4);  // a kind index
  EXPECT_THAT(rec::decode_bytes<NodeGraph>(one_node), test::FailsWith(ErrorKind::Unsupported));
}

}  // namespace
}  // namespace quarrend::core
