#include "core/worldgen/chunk_fill_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quarrend::core::worldgen {
namespace {

// Expected values worked out by hand with 32-bit wrapping arithmetic; each is a numerator over
// 2^24, so the comparisons are exact.
TEST(ChunkFillRules, HashedFractionsMatchHandComputedValues) {
  struct Case {
    const char* label;
    float value;
    uint32_t numerator;
  };
  const std::vector<Case> cases = {
      {"mix (0, 0)", mix_fraction(0, 0), 0},
      {"mix (1, 0)", mix_fraction(1, 0), 6603961},
      {"mix (3, 7)", mix_fraction(3, 7), 918283},
      {"mix (100, 200)", mix_fraction(100, 200), 1655015},
      {"cover 1 at (0, 0)", cover_fraction(1, 0, 0), 1365467},
      {"cover 2 at (5, 9)", cover_fraction(2, 5, 9), 14578260},
      {"bedrock (0, -64, 0)", bedrock_fraction(0, static_cast<uint32_t>(-64), 0), 14286162},
      {"bedrock (3, -63, 4)", bedrock_fraction(3, static_cast<uint32_t>(-63), 4), 8633155},
      {"bedrock (17, 5, 2)", bedrock_fraction(17, 5, 2), 11586756},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, static_cast<float>(c.numerator) * 0x1p-24f) << c.label;
}

TEST(ChunkFillRules, HashFractionStaysBelowOne) {
  for (uint32_t h : {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x12345678u}) {
    const float u = hash_fraction(h);
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
  }
}

TEST(ChunkFillRules, MixIndexTakesTheFirstCumulativeWeightAboveTheValue) {
  const MixTable<int> table = {{10, 0.75f}, {20, 1.0f}};
  EXPECT_EQ(mix_index(table, 0.0f), 0u);
  EXPECT_EQ(mix_index(table, 0.7499f), 0u);
  EXPECT_EQ(mix_index(table, 0.75f), 1u);
  EXPECT_EQ(mix_index(table, 1.0f), 1u);  // none above: the last
  const MixTable<int> no_weight = {{1, 0.0f}, {2, 0.0f}, {3, 0.0f}};
  EXPECT_EQ(mix_index(no_weight, 0.0f), 2u);
}

TEST(ChunkFillRules, BandsRepeatDownwardFromZero) {
  const BandTable bands{{3, 1}, 4};
  struct Case {
    int32_t y;
    size_t band;
  };
  // t = (-y) mod 4: 0..2 in the first band, 3 in the second.
  for (const Case& c : std::vector<Case>{{0, 0}, {-1, 0}, {-2, 0}, {-3, 1}, {-4, 0}, {1, 1}, {2, 0}, {5, 1},
                                         {std::numeric_limits<int32_t>::min(), 0}}) {
    EXPECT_EQ(band_index(bands, c.y), c.band) << c.y;
  }
  EXPECT_EQ(band_index(BandTable{{0, 0}, 0}, 7), 0u);             // no period: the first entry
  EXPECT_EQ(band_index(BandTable{{5, -9}, -4}, 7), 0u);           // a negative sum counts as none
  EXPECT_EQ(band_index(BandTable{{0, 2, 0}, 2}, -1), 1u);         // empty bands are never chosen
  EXPECT_EQ(band_index(BandTable{{}, 0}, 3), 0u);
}

TEST(ChunkFillRules, SmoothingStepFollowsTheHeightFraction) {
  struct Case {
    float height;
    int32_t steps;
    int32_t step;
  };
  const std::vector<Case> cases = {
      {64.0f, 8, 5},   // fraction 0.5
      {63.5f, 8, 1},   // rounds up to 64: fraction 0
      {64.49f, 8, 8},  // fraction 0.99
      {64.2f, 8, 6},   // fraction 0.7
      {-2.5f, 8, 8},   // rounds to -3: fraction 1, capped
      {64.3f, 1, 1},
      {std::numeric_limits<float>::quiet_NaN(), 8, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(smooth_step(c.height, c.steps), c.step) << c.height;
  EXPECT_FLOAT_EQ(smooth_fraction(10.25f), 0.75f);
  EXPECT_FLOAT_EQ(smooth_fraction(-10.25f), 0.25f);
}

}  // namespace
}  // namespace quarrend::core::worldgen
