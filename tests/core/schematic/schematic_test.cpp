/*
 * Turns, stretches and validates small block volumes whose results can be followed by hand. A
 * volume stores palette indices, so its names, its air mask and its blocks have to agree, and the
 * helpers below build them in that order. Block names are turned separately from positions, since
 * a state such as facing has to follow the turn too.
 */
#include "core/schematic/schematic.hpp"

#include <gtest/gtest.h>

#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

using schematic::is_air_name;
using schematic::rotate_block_name;

TEST(Schematic, AirNames) {
  struct Case {
    const char* name;
    bool air;
  };
  // The state in brackets is ignored, but case and leading spaces count. Bare air and
  // structure_void are air, while cave_air and void_air need their namespace.
  for (Case c : {Case{"minecraft:air[foo=bar]", true}, Case{"air", true}, Case{"minecraft:cave_air", true},
                 Case{"structure_void", true}, Case{"minecraft:void_air", true}, Case{"Minecraft:air", false},
                 Case{"cave_air", false}, Case{"void_air", false}, Case{" minecraft:air", false},
                 Case{"minecraft:stone", false}}) {
    EXPECT_EQ(is_air_name(c.name), c.air) << c.name;
  }
}

TEST(Schematic, RotateBlockName) {
  struct Case {
    const char* in;
    uint8_t turns;
    const char* out;
  };
  // One turn takes north to east and west to north, and an odd number of turns swaps axis x and z;
  // down and y stay. In the fence, east takes the old value of north and north that of west. A
  // lone north=true is left as it is, and so is a name whose bracket never closes. Names that are
  // rewritten lose inner spaces, a bare lit becomes lit=, and text after the bracket is dropped.
  for (Case c : {
           Case{"minecraft:oak_stairs[facing=north,half=bottom,shape=straight]", 1,
                "minecraft:oak_stairs[facing=east,half=bottom,shape=straight]"},
           Case{"minecraft:oak_fence[east=false,north=true,south=false,west=true]", 1,
                "minecraft:oak_fence[east=true,north=true,south=false,west=false]"},
           Case{"minecraft:log[ axis = x ]", 1, "minecraft:log[axis=z]"},
           Case{"minecraft:log[ axis = x ]", 2, "minecraft:log[axis=x]"},
           Case{"minecraft:log[]", 1, "minecraft:log[]"},
           Case{"minecraft:stone", 1, "minecraft:stone"},
           Case{"minecraft:x[facing=north", 1, "minecraft:x[facing=north"},
           Case{"minecraft:hopper[facing=down]", 3, "minecraft:hopper[facing=down]"},
           Case{"minecraft:log[axis=y]", 1, "minecraft:log[axis=y]"},
           Case{"minecraft:wall[north=true]", 1, "minecraft:wall[north=true]"},
           Case{"minecraft:furnace[facing=west,lit]", 1, "minecraft:furnace[facing=north,lit=]"},
           Case{"minecraft:chest[facing=south]", 4, "minecraft:chest[facing=south]"},
           Case{"a[facing=north]tail", 1, "a[facing=east]"},
       }) {
    EXPECT_EQ(rotate_block_name(c.in, c.turns), c.out) << c.in << " x" << int(c.turns);
  }
}

TEST(Schematic, FenceTurnedFourTimesComesBack) {
  std::string name = "minecraft:oak_fence[east=false,north=true,south=true,west=false]";
  std::string turned = name;
  for (int i = 0; i < 4; ++i) turned = rotate_block_name(turned, 1);
  // Comparing whole strings also requires the properties to keep their order through every turn.
  EXPECT_EQ(turned, name);
}

// Six different blocks and unequal sides make each move visible: a swapped axis or a mirrored turn
// would put a wrong number in the checked cell.
Schematic volume_3x1x2() {
  Schematic s;
  s.palette = {"minecraft:air", "a", "b", "c", "d", "e", "f"};
  s.air_mask = schematic::compute_air_mask(s.palette);
  s.size = {3, 1, 2};
  s.blocks = {1, 2, 3, 4, 5, 6};  // (x,z): (0,0)=1 (1,0)=2 (2,0)=3 (0,1)=4 (1,1)=5 (2,1)=6
  s.origin = {0, 0, 1};
  return s;
}

TEST(Schematic, RotatedMovesBlocksAndOrigin) {
  const Schematic s = volume_3x1x2();
  const Schematic r = s.rotated(1);
  EXPECT_EQ(r.size, (std::array<uint16_t, 3>{2, 1, 3}));
  EXPECT_EQ(r.blocks[r.index(1, 0, 0)], 1);  // (0,0,0) moved to (sz-1-0, 0) = (1, 0)
  EXPECT_EQ(r.blocks[r.index(0, 0, 0)], 4);  // (0,0,1) moved to (0, 0)
  EXPECT_EQ(r.origin, (std::array<int32_t, 3>{0, 0, 0}));  // (sz-1-1, 0)

  const Schematic r2 = s.rotated(2);
  // A half turn sends (0, 0) to (3 - 1 - 0, 2 - 1 - 0) = (2, 1) and keeps the size.
  EXPECT_EQ(r2.blocks[r2.index(2, 0, 1)], 1);
  EXPECT_EQ(s.rotated(1).rotated(1).rotated(1).rotated(1), s);
  EXPECT_EQ(s.rotated(3), s.rotated(1).rotated(2));
  EXPECT_EQ(s.rotated(4), s);
}

// A 1 x height x 1 column: `layers` palette indices from the bottom.
Schematic column(std::vector<std::string> palette, std::vector<uint16_t> layers) {
  Schematic s;
  s.palette = std::move(palette);
  s.air_mask = schematic::compute_air_mask(s.palette);
  s.size = {1, static_cast<uint16_t>(layers.size()), 1};
  s.blocks = std::move(layers);
  return s;
}

TEST(Schematic, TrunkBase) {
  // The air layer below is skipped, so the base is the first log, at layer 1.
  EXPECT_EQ(column({"minecraft:air", "log", "leaves"}, {0, 1, 1, 2, 2}).trunk_base(), 1);
  EXPECT_EQ(column({"log", "log"}, {0, 1}).trunk_base(), 0);  // equal strings count as one state
  // The lowest solid layer must repeat directly above itself; dirt under logs does not, and
  // neither does a single layer.
  EXPECT_FALSE(column({"dirt", "log"}, {0, 1, 1}).trunk_base());
  EXPECT_FALSE(column({"log"}, {0}).trunk_base());
  EXPECT_EQ(column({"log"}, {5, 5}).trunk_base(), std::nullopt);  // both beyond the palette: air

  Schematic bush;
  bush.palette = {"leaves", "minecraft:air"};
  bush.air_mask = schematic::compute_air_mask(bush.palette);
  bush.size = {2, 2, 1};
  // The bottom layer holds two leaves and the upper one a single leaf, so this is no trunk
  // although leaves stand on leaves.
  bush.blocks = {0, 0, 0, 1};
  EXPECT_FALSE(bush.trunk_base());
}

TEST(Schematic, TrunkExtensionRepeatsTheBaseLayer) {
  const Schematic tree = column({"log", "leaves"}, {0, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(tree.trunk_base(), 0);
  const Schematic tall = tree.with_trunk_extension(3);
  EXPECT_EQ(tall.size[1], 10);
  // Three copies of the log layer go in below the leaves: 3 + 3 logs and 4 leaves make the height
  // of 10.
  EXPECT_EQ(tall.blocks, (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(tall.origin, tree.origin);
  EXPECT_EQ(tree.with_trunk_extension(0), tree);
  const Schematic rock = column({"stone"}, {0});
  EXPECT_EQ(rock.with_trunk_extension(5), rock);
}

TEST(Schematic, ValidateRefusesBrokenVolumes) {
  Schematic s = volume_3x1x2();
  EXPECT_THAT(s.validate(), test::IsOk());
  Schematic short_blocks = s;
  // A size of 3 x 1 x 2 needs exactly 6 blocks; this leaves 5.
  short_blocks.blocks.pop_back();
  EXPECT_THAT(short_blocks.validate(), test::FailsWith(ErrorKind::InvalidData));
  Schematic past_palette = s;
  // The palette has 7 entries, so 6 is the last valid index. trunk_base reads such an index as
  // air, but validate refuses it.
  past_palette.blocks[0] = 7;
  EXPECT_THAT(past_palette.validate(), test::FailsWith(ErrorKind::InvalidData));
  Schematic bad_mask = s;
  bad_mask.air_mask.pop_back();
  EXPECT_THAT(bad_mask.validate(), test::FailsWith(ErrorKind::InvalidData));
}

}  // namespace
}  // namespace quarrend::core
