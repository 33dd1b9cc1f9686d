#include "io/voxelizer/wool.hpp"

#include <gtest/gtest.h>

namespace quarrend::io::voxelizer {
namespace {

TEST(SrgbToLab, RedMatchesTheReferenceValues) {
  const auto lab = srgb_to_lab({1, 0, 0});
  // The four-digit matrix and the D65 white of the palette arithmetic put red within 0.03 of the
  // usual (53.24, 80.09, 67.20), which comes from the longer matrix; these are its own values.
  EXPECT_NEAR(lab[0], 53.24f, 0.03f);
  EXPECT_NEAR(lab[1], 80.09f, 0.03f);
  EXPECT_NEAR(lab[2], 67.20f, 0.03f);
  EXPECT_NEAR(lab[0], 53.2329f, 1e-3f);
  EXPECT_NEAR(lab[1], 80.1093f, 1e-3f);
  EXPECT_NEAR(lab[2], 67.2201f, 1e-3f);
  // The linear segment near black and white's lightness.
  EXPECT_NEAR(srgb_to_lab({0, 0, 0})[0], 0.0f, 1e-4f);
  EXPECT_NEAR(srgb_to_lab({1, 1, 1})[0], 100.0f, 0.01f);
}

TEST(NearestWool, EveryWoolColourIsItsOwnWool) {
  for (uint8_t i = 0; i < kWoolTable.size(); ++i) {
    const auto& c = kWoolTable[i].srgb;
    EXPECT_EQ(nearest_wool({c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f}), i) << kWoolTable[i].block;
  }
}

TEST(NearestWool, PureWhiteAndBlack) {
  EXPECT_EQ(kWoolTable[nearest_wool({1, 1, 1})].block, "minecraft:white_wool");
  EXPECT_EQ(kWoolTable[nearest_wool({0, 0, 0})].block, "minecraft:black_wool");
}

TEST(WoolLabs, AreTheTableColoursInLab) {
  const auto& labs = wool_labs();
  EXPECT_EQ(&labs, &wool_labs());  // one table
  const auto& c = kWoolTable[14].srgb;
  EXPECT_EQ(labs[14], srgb_to_lab({c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f}));
}

}  // namespace
}  // namespace quarrend::io::voxelizer
