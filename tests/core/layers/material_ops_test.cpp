// Operations on materials: the one-block constructor and whether smoothing raises the terrain.
#include <gtest/gtest.h>

#include "core/layers/materials.hpp"

namespace quarrend::core {
namespace {

TEST(MaterialSolid, OneBlockWithEveryOtherFieldAtItsDefault) {
  const Material m = Material::solid("Clay", {1, 2, 3}, "minecraft:clay");
  // Starts from a default Material and sets just the three fields that solid takes, so a changed
  // default would shift both sides of the comparison alike. The checks on literal values below are
  // what pin the defaults.
  Material expected;
  expected.name = "Clay";
  expected.color = {1, 2, 3};
  expected.blocks = {BlockMix{"minecraft:clay", 1.0f, {}}};
  EXPECT_EQ(m, expected);
  EXPECT_TRUE(std::holds_alternative<WhiteNoise>(m.distribution));
  EXPECT_FALSE(m.smooth);
  EXPECT_TRUE(m.smooth_blocks.empty());
  EXPECT_EQ(m.smooth_prop, "layers");
  EXPECT_EQ(m.smooth_steps, 8);
}

TEST(MaterialSmoothing, RaisesTerrainOnlyWithANonAirSmoothingBlock) {
  struct Case {
    const char* what;
    bool smooth;
    std::vector<std::string> blocks;
    std::vector<std::string> smooth_blocks;
    bool raises;
  };
  // Entries are paired by position: block i is smoothed with smooth_blocks[i], or with the block
  // itself when that entry is blank or absent. With stone and sand over the single entry
  // "minecraft:air", stone gives air, but sand has no entry and stands for itself, so the terrain
  // rises. Replace sand with cave_air and nothing is left that is not air. Without blocks there is
  // nothing to pair, whatever smooth_blocks holds.
  const Case cases[] = {
      {"snow layers on snow", true, {"minecraft:snow_block"}, {"minecraft:snow"}, true},
      {"smoothing off", false, {"minecraft:snow_block"}, {"minecraft:snow"}, false},
      {"air smoothing block", true, {"minecraft:snow_block"}, {"minecraft:air"}, false},
      {"blank entry falls back to the block", true, {"minecraft:snow_block"}, {" "}, true},
      {"empty entry falls back to the block", true, {"minecraft:snow_block"}, {""}, true},
      {"blank entry over an air block", true, {"minecraft:air"}, {"  "}, false},
      {"no blocks", true, {}, {"minecraft:snow"}, false},
      {"second entry uses its own block", true, {"minecraft:stone", "minecraft:sand"}, {"minecraft:air"}, true},
      {"second entry's own block is air", true, {"minecraft:stone", "minecraft:cave_air"}, {"minecraft:air"}, false},
      {"padded air name is trimmed", true, {"minecraft:stone"}, {"  minecraft:air\t"}, false},
      {"air with a state list", true, {"minecraft:stone"}, {"minecraft:air[foo=bar]"}, false},
      {"air names are case-sensitive", true, {"minecraft:stone"}, {"minecraft:AIR"}, true},
  };
  for (const Case& c : cases) {
    Material m;
    m.smooth = c.smooth;
    // Weight and properties are the same in each row, so the outcome depends only on the flag and
    // the block names.
    for (const std::string& b : c.blocks) m.blocks.push_back(BlockMix{b, 1.0f, {}});
    m.smooth_blocks = c.smooth_blocks;
    EXPECT_EQ(m.smooth_raises_terrain(), c.raises) << c.what;
  }
}

}  // namespace
}  // namespace quarrend::core
