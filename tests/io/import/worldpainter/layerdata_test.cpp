#include "io/import/worldpainter/layerdata.hpp"

#include <gtest/gtest.h>

#include "parsed.hpp"

namespace quarrend::io::worldpainter {
namespace {

using namespace test::wp;

JP bitset(std::vector<int64_t> words) { return obj("java.util.BitSet", {{"bits", prims('J', std::move(words))}}); }

std::vector<int64_t> filled(size_t n, int64_t v, std::vector<std::pair<size_t, int64_t>> at = {}) {
  std::vector<int64_t> out(n, v);
  for (auto [k, x] : at) out[k] = x;
  return out;
}

TEST(LayerData, EachSizeDecodesItsStoredForm) {
  struct Case {
    const char* what;
    JP data;
    WpDataSize size;
    std::vector<std::pair<size_t, uint8_t>> cells;  // cell, value
    bool values = true;
  };
  const std::vector<Case> cases{
      {"nibble 0x3A", prims('B', filled(8192, 0, {{0, 0x3A}})), WpDataSize::Nibble, {{0, 170}, {1, 51}, {2, 0}}},
      {"nibble short", prims('B', filled(8191, 0)), WpDataSize::Nibble, {}, false},
      {"byte", prims('B', filled(16384, 0, {{5, -1}, {6, 7}})), WpDataSize::Byte, {{5, 255}, {6, 7}, {0, 0}}},
      {"byte of 16,383", prims('B', filled(16383, 1)), WpDataSize::Byte, {}, false},
      {"byte longer", prims('B', filled(16390, 2)), WpDataSize::Byte, {{16383, 2}}},
      {"bit", bitset({int64_t(1) | int64_t(1) << 63, 2}), WpDataSize::Bit, {{0, 255}, {63, 255}, {1, 0}, {65, 255}}},
      {"bit short set", bitset(filled(10, -1)), WpDataSize::Bit, {{639, 255}, {640, 0}, {16383, 0}}},
      {"bit empty set", bitset({}), WpDataSize::Bit, {{0, 0}}},
      {"bit per chunk empty", bitset({}), WpDataSize::BitPerChunk, {{0, 0}, {16383, 0}}},
      {"not a bit set", prims('B', filled(16384, 0)), WpDataSize::Bit, {}, false},
      {"none", prims('B', filled(16384, 0)), WpDataSize::None, {}, false},
  };
  for (const Case& c : cases) {
    Parsed p({c.data});
    auto values = decode(p.h, p.top(0), c.size);
    ASSERT_EQ(values.has_value(), c.values) << c.what;
    if (!values) continue;
    ASSERT_EQ(values->size(), kTileCells) << c.what;
    for (auto [cell, v] : c.cells) EXPECT_EQ((*values)[cell], v) << c.what << " cell " << cell;
  }
}

TEST(LayerData, BitPerChunkBitNineMarksRowsAndColumnsSixteenToThirtyOne) {
  Parsed p({bitset({int64_t(1) << 9, -1})});
  auto values = decode(p.h, p.top(0), WpDataSize::BitPerChunk);
  ASSERT_TRUE(values);
  for (size_t i = 0; i < kTileCells; ++i) {
    const size_t r = i / 128, c = i % 128;
    const bool inside = r >= 16 && r < 32 && c >= 16 && c < 32;
    ASSERT_EQ((*values)[i], inside ? 255 : 0) << i;
  }
}

TEST(LayerData, SizesAreNamedByTheirConstants) {
  EXPECT_EQ(data_size_named("BIT_PER_CHUNK"), WpDataSize::BitPerChunk);
  EXPECT_EQ(data_size_named("NONE"), WpDataSize::None);
  EXPECT_EQ(data_size_named("bit"), std::nullopt);
}

}  // namespace
}  // namespace quarrend::io::worldpainter
