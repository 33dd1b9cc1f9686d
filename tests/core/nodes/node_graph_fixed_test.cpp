// The fixed-width form of a node graph as older project metas hold it: record sizes, refusals,
// cut records, untrusted counts and the bytes left after the graph.
#include <gtest/gtest.h>

#include <string>

#include "core/codec/record_fixed.hpp"
#include "core/nodes/node_graph.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

NodeGraph sample_graph() {
  NodeGraph g;
  g.nodes.push_back(Node{1, {10.0f, 20.0f}, kinds::Altitude{-10, 120}, std::nullopt, 150.0f, false, true, false});
  g.nodes.push_back(Node{2, {200.0f, 20.0f}, kinds::Constant{0.5f}, 80.0f, std::nullopt, true, false, true});
  g.connections.push_back(Connection{1, 0, 2, 3});
  g.next_id = 3;
  g.frames.push_back(Frame{1, "Sources \u00e9", 2, {0.0f, 0.0f}, {300.0f, 150.0f}, {1, 2}, false, 7u, true, false});
  g.next_frame_id = 2;
  return g;
}

Result<NodeGraph> read_graph(const Bytes& b, size_t* end = nullptr) {
  fixed::Reader r = fixed::Reader::bounded(b, 0, b.size());
  Result<NodeGraph> g = rec::decode<NodeGraph>(r);
  if (end) *end = r.position();
  return g;
}

// Byte offsets inside sample_graph()'s record.
constexpr size_t kNode1 = 8;                       // after the node count
constexpr size_t kNode1Kind = kNode1 + 4 + 8;      // after id and pos
constexpr size_t kNode1Height = kNode1Kind + 8;    // the Altitude record is 8 bytes
constexpr size_t kNode1Width = kNode1Height + 1;   // custom_height absent: one tag byte
constexpr size_t kNode1Disabled = kNode1Width + 5; // custom_width present: tag and f32

TEST(NodeGraphFixed, AGraphReadsBackEqualAndStopsAfterItsRecord) {
  const NodeGraph g = sample_graph();
  Bytes b = rec::encode_to_bytes(g);
  const size_t graph_end = b.size();
  b.insert(b.end(), {0xAA, 0xBB, 0xCC});  // what follows belongs to the caller
  size_t end = 0;
  Result<NodeGraph> back = read_graph(b, &end);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, g);
  EXPECT_EQ(back->next_id, 3u);
  EXPECT_EQ(back->next_frame_id, 2u);
  EXPECT_EQ(end, graph_end);
}

TEST(NodeGraphFixed, AConnectionTakesTenBytes) {
  EXPECT_EQ(rec::encoded_size(Connection{1, 2, 3, 4}), 10u);
  EXPECT_EQ(rec::encode_to_bytes(Connection{0x01020304, 5, 6, 7}), (Bytes{4, 3, 2, 1, 5, 6, 0, 0, 0, 7}));
}

TEST(NodeGraphFixed, BadBytesInANodeAreRefused) {
  const Bytes good = rec::encode_to_bytes(sample_graph());
  ASSERT_EQ(good[kNode1Disabled], 0);
  ASSERT_EQ(good[kNode1Width], 1);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"disabled byte 2", kNode1Disabled, 2, ""},
      {"custom_width tag 2", kNode1Width, 2, ""},
      {"kind index 54", kNode1Kind, 54, "variant index 0 <= i < 54"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    b[c.at] = c.value;
    Result<NodeGraph> g = read_graph(b);
    ASSERT_FALSE(g.has_value());
    EXPECT_THAT(g, test::HasMessage(c.message));
  }
}

TEST(NodeGraphFixed, ARecordCutAnywhereIsRefused) {
  const Bytes good = rec::encode_to_bytes(sample_graph());
  for (size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_FALSE(read_graph(cut).has_value()) << n << " bytes";
  }
}

TEST(NodeGraphFixed, AHugeNodeCountFailsWithoutReservingMemoryForIt) {
  Bytes b = rec::encode_to_bytes(uint64_t{1} << 40);
  b.insert(b.end(), 20, 0);
  Result<NodeGraph> g = read_graph(b);
  ASSERT_FALSE(g.has_value());
  EXPECT_THAT(g, test::HasMessage("the size limit has been reached"));
}

}  // namespace
}  // namespace quarrend::core
