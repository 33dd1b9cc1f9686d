#include "core/objects/shapes.hpp"

#include <gtest/gtest.h>

#include "core/schematic/schematic.hpp"
#include "scatter_fixtures.hpp"

namespace quarrend::core::objects {
namespace {

// The column spans of a schematic computed block by block, as the footprint of turn 0 must be.
std::vector<Span> column_spans(const Schematic& s) {
  std::vector<Span> out(size_t{s.size[0]} * s.size[2]);
  for (size_t y = 0; y < s.size[1]; ++y) {
    for (size_t z = 0; z < s.size[2]; ++z) {
      for (size_t x = 0; x < s.size[0]; ++x) {
        if (s.is_solid_index(s.blocks[s.index(x, y, z)])) out[z * s.size[0] + x].take(static_cast<int16_t>(y));
      }
    }
  }
  return out;
}

// An irregular 3 × 3 × 2 volume anchored off-centre, so every turn gives a different footprint.
Schematic lopsided() {
  Schematic s;
  s.palette = {"minecraft:air", "minecraft:stone"};
  s.air_mask = schematic::compute_air_mask(s.palette);
  s.size = {3, 3, 2};
  s.origin = {2, 1, 0};
  s.blocks.assign(18, 0);
  s.blocks[s.index(0, 0, 0)] = 1;
  s.blocks[s.index(0, 2, 0)] = 1;
  s.blocks[s.index(2, 1, 1)] = 1;
  s.blocks[s.index(1, 2, 1)] = 1;
  return s;
}

TEST(ObjectShapes, EachTurnMatchesTheRotatedSchematicAndItsAnchor) {
  const Schematic s = lopsided();
  const auto four = shapes(s, 0);
  for (uint8_t r = 0; r < 4; ++r) {
    const Schematic turned = s.rotated(r);
    const Shape& shape = four[r];
    EXPECT_EQ(shape.width, turned.size[0]) << int(r);
    EXPECT_EQ(shape.depth, turned.size[2]) << int(r);
    EXPECT_EQ(shape.spans, column_spans(turned)) << int(r);
    EXPECT_EQ(shape.off_x, -turned.origin[0]) << int(r);
    EXPECT_EQ(shape.off_z, -turned.origin[2]) << int(r);
  }
  // Column (0, 0) of turn 0 holds blocks at layers 0 and 2: one span covering both.
  EXPECT_EQ(four[0].at(0, 0), (Span{0, 2}));
  EXPECT_TRUE(four[0].at(1, 0).empty());
  EXPECT_EQ(four[0].reach(), 2);
}

TEST(ObjectShapes, TrunkAllowanceCoversTheLongestVariant) {
  const auto t = testing::tree();
  const auto plain = shapes(*t, 0);
  const auto tall = shapes(*t, 3);
  // Leaves sit at layers 2..3 in the plain tree and up to 5..6 with three extra trunk blocks.
  EXPECT_EQ(plain[0].at(0, 0), (Span{2, 3}));
  EXPECT_EQ(tall[0].at(0, 0), (Span{2, 6}));
  EXPECT_EQ(tall[0].at(1, 1), (Span{0, 6}));
}

TEST(ObjectShapes, EmptyAndShortVolumesGiveEmptyColumns) {
  Schematic s = lopsided();
  s.blocks.resize(3);  // fewer blocks than the size declares: only those count
  const auto four = shapes(s, 2);
  EXPECT_EQ(four[0].at(0, 0), (Span{0, 0}));
  EXPECT_TRUE(four[0].at(2, 1).empty());

  Schematic flat;
  flat.size = {0, 4, 5};
  const auto none = shapes(flat, 0);
  EXPECT_EQ(none[0].width, 0);
  EXPECT_TRUE(none[1].spans.empty());
}

}  // namespace
}  // namespace quarrend::core::objects
