/*
 * Checks the way from a set of tile file names to one joined heightmap: reading a column and row
 * from a name, laying out a set of names, and copying tiles into one picture with a given overlap.
 * The assembly tests use heightmaps whose samples count upwards, so a value tells which tile and
 * place it came from. Tile entries hold pointers, so the heightmaps are locals that outlive the
 * call.
 */
#include "io/heightmap/tiles.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/result_matchers.hpp"

namespace quarrend::io::heightmap {
namespace {

using test::HasMessage;
using test::IsOk;

// Coordinates are {column, row}, so r2c7 reads as {7, 2}. Labelled numbers win over plain ones
// (2024 is passed over for x3 and y5), and of two x labels the later counts. A number too large
// for 64 bits gives no coordinates, while 2^63 - 1 still reads.
TEST(TileCoords, ReadsLabelledAndUnlabelledNumbers) {
  struct Case {
    std::string name;
    std::optional<TileCoords> coords;
  };
  const std::vector<Case> cases = {
      {"tile_3_5", TileCoords{3, 5}},
      {"map_2024_x3_y5", TileCoords{3, 5}},
      {"r2c7", TileCoords{7, 2}},
      {"Row03Col12", TileCoords{12, 3}},
      {"X3Y5", TileCoords{3, 5}},
      {"column4_row9", TileCoords{4, 9}}, {"column4-row-9", std::nullopt},
      {"x1_x4_y2", TileCoords{4, 2}},
      {"tile12", std::nullopt},
      {"x3", std::nullopt},
      {"a1b2c3", TileCoords{1, 2}},
      {"tilex3", std::nullopt},
      {"tile_1_99999999999999999999", std::nullopt},
      {"tile_1_9223372036854775807", TileCoords{1, 9223372036854775807}},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tile_coords(c.name), c.coords) << c.name;
}

// Layouts keep the order of the input names. Minima are taken per axis: for x5_y9 and x7_y8 they
// are 5 and 8, giving {0, 1} and {2, 0}. One name without coordinates, or two names on one
// position, sends the whole set to name order: b, a, c sort to a, b, c and fill two columns row by
// row.
TEST(AutoTileLayout, ShiftsParsedPositionsOrFallsBackToNameOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<TilePosition> layout;
  };
  const std::vector<Case> cases = {
      {"no coordinates", {"b", "a", "c"}, {{1, 0}, {0, 0}, {0, 1}}},
      {"shifted to 0", {"tile_5_7", "tile_6_7"}, {{0, 0}, {1, 0}}},
      {"minima taken apart", {"x5_y9", "x7_y8"}, {{0, 1}, {2, 0}}},
      {"shared position", {"tile_1_1", "x1_y1", "tile_0_0"}, {{1, 0}, {0, 1}, {0, 0}}},
      {"one name without", {"tile_0_0", "other"}, {{1, 0}, {0, 0}}},
      {"single", {"t"}, {{0, 0}}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(auto_tile_layout(c.names), c.layout) << c.what;
}

DecodedHeightmap tile(const std::string& name, size_t w, size_t h, uint16_t base) {
  std::vector<uint16_t> s(w * h);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(base + i);
  return DecodedHeightmap::from_raw(std::move(s), w, h, name);
}

TEST(AssembleTiles, OneTileWithoutOverlapIsThatTile) {
  const DecodedHeightmap a = tile("a", 3, 2, 1000);
  auto r = assemble_tiles({{&a, 0, 0}}, 0, "whole");
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->samples, a.samples);
  EXPECT_EQ(r->name, "whole");
  EXPECT_EQ(r->min, 1000);
  EXPECT_EQ(r->max, 1005);
  EXPECT_EQ(r->quantum, 1);
}

TEST(AssembleTiles, FillsMissingPositionsWithTheLowestMin) {
  const DecodedHeightmap a = tile("a", 2, 2, 50), b = tile("b", 2, 2, 20);
  auto r = assemble_tiles({{&a, 0, 0}, {&b, 1, 1}}, 0, "m");
  ASSERT_THAT(r, IsOk());
  ASSERT_EQ(r->width, 4u);
  ASSERT_EQ(r->height, 4u);
  const std::vector<uint16_t> expected = {50, 51, 20, 20,  //
                                          52, 53, 20, 20,  //
                                          20, 20, 20, 21,  //
                                          20, 20, 22, 23};
  EXPECT_EQ(r->samples, expected);
}

// With 100-wide tiles and an overlap of 10 the second tile starts at column 90, so the width is 90
// + 100 = 190 and column 89 is the last that still shows a.
TEST(AssembleTiles, LaterTilesWinInTheOverlap) {
  const DecodedHeightmap a = tile("a", 100, 100, 0), b = tile("b", 100, 100, 20000);
  auto r = assemble_tiles({{&a, 0, 0}, {&b, 1, 0}}, 10, "m");
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->width, 190u);
  EXPECT_EQ(r->height, 100u);
  EXPECT_EQ(r->samples[89], a.samples[89]);
  EXPECT_EQ(r->samples[90], b.samples[0]);
  EXPECT_EQ(r->samples[189 + 190 * 99], b.samples[99 + 100 * 99]);
}

// The overlap must stay below both sides: 3 fails on a 4 × 3 tile although it is less than the
// width, and 2 passes.
TEST(AssembleTiles, RefusesWhatCannotBeAssembled) {
  const DecodedHeightmap a = tile("a", 4, 3, 0), b = tile("b", 4, 3, 0), odd = tile("odd", 5, 3, 0);
  struct Case {
    std::vector<TileEntry> tiles;
    size_t overlap;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, 0, "no tile to assemble"},
      {{{&a, 0, 0}, {&b, 1, 0}, {&odd, 2, 0}}, 0, "tile odd is 5×3, expected 4×3 like a"},
      {{{&a, 0, 0}}, 3, "overlap must be smaller than the tiles"},
      {{{&a, 0, 0}, {&b, size_t{1} << 40, 0}}, 0, "exceed"},
  };
  for (const Case& c : cases) EXPECT_THAT(assemble_tiles(c.tiles, c.overlap, "m"), HasMessage(c.message)) << c.message;
  EXPECT_THAT(assemble_tiles({{&a, 0, 0}}, 2, "m"), IsOk());
}

}  // namespace
}  // namespace quarrend::io::heightmap
