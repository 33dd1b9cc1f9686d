/*
 * Checks clamp_height_range and the block-name lists against literal values. The height cases run
 * as one table that tests the exact result together with the two limits that hold for any input.
 * The name lists are pinned by size and order and, for the two longest, by distinctness.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/worldgen/height_range.hpp"
#include "core/worldgen/mob_support.hpp"
#include "core/worldgen/vegetation_names.hpp"

namespace quarrend::core::worldgen {
namespace {

TEST(HeightRange, RoundsToSectionsAndClampsToTheGameLimits) {
  // highest is exclusive: 320 and 319 both end at top 320. The bottom rounds down and the top
  // rounds up to a multiple of 16, so -1..1 becomes -16..16 with height 32. Equal or reversed
  // input still yields one section, as 100..20 gives 96..112.
  struct Case {
    int16_t lowest, highest;
    int32_t bottom, height;
    bool clamped;
  };
  const Case cases[] = {
      {-64, 320, -64, 384, false},   {-64, 319, -64, 384, false},     {-3000, 3000, -2032, 4064, true},
      {2020, 2030, 2016, 16, false}, {0, 0, 0, 16, false},            {-1, 1, -16, 32, false},
      {-32768, 32767, -2032, 4064, true}, {2030, 2031, 2016, 16, false}, {100, 20, 96, 16, false},
  };
  for (const Case& c : cases) {
    const WorldRange r = clamp_height_range(c.lowest, c.highest);
    EXPECT_EQ(r.bottom, c.bottom) << c.lowest << ".." << c.highest;
    EXPECT_EQ(r.height, c.height) << c.lowest << ".." << c.highest;
    EXPECT_EQ(r.clamped, c.clamped) << c.lowest << ".." << c.highest;
    EXPECT_LE(r.top(), kHighestTop);
    EXPECT_GE(r.bottom, kLowestBottom);
  }
  // max_y is inclusive, one below the exclusive top of 320.
  EXPECT_EQ(clamp_height_range(-64, 320).max_y(), 319);
}

TEST(VegetationNames, ListsInTheirFixedOrder) {
  const auto flowers = flower_palette_names();
  ASSERT_EQ(flowers.size(), 25u);
  EXPECT_EQ(flowers[0], "minecraft:grass_block");
  EXPECT_EQ(flowers[1], "minecraft:poppy");
  EXPECT_EQ(flowers[4], "minecraft:lilac[half=lower]");
  EXPECT_EQ(flowers[5], "minecraft:lilac[half=upper]");
  EXPECT_EQ(flowers[23], "minecraft:tall_grass[half=upper]");
  EXPECT_EQ(flowers[24], "minecraft:grass");
  // The set drops duplicates, so an unchanged size proves that no name occurs twice.
  EXPECT_EQ(std::set<std::string>(flowers.begin(), flowers.end()).size(), 25u);
  const auto cane = sugar_cane_palette_names();
  ASSERT_EQ(cane.size(), 10u);
  EXPECT_EQ(cane.front(), "minecraft:sugar_cane");
  EXPECT_EQ(cane.back(), "minecraft:mud");
  EXPECT_EQ(cactus_palette_names(), (std::vector<std::string>{"minecraft:cactus", "minecraft:sand", "minecraft:red_sand"}));
  EXPECT_EQ(grass_patch_palette_names(), (std::vector<std::string>{"minecraft:grass", "minecraft:grass_block"}));
}

TEST(MobSupport, TwentyDistinctGroundBlocks) {
  const auto names = mob_support_palette_names();
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), "minecraft:grass_block");
  EXPECT_EQ(names[11], "minecraft:stone");
  EXPECT_EQ(names.back(), "minecraft:red_sand");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 20u);
}

}  // namespace
}  // namespace quarrend::core::worldgen
