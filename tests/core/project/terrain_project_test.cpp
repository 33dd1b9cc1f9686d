/*
 * Pins down what a terrain project guarantees about itself: the values it starts with, the sizes
 * it accepts, what validate() refuses, how the height range is cached, and that a clone is an
 * independent dense copy. Paged projects are mostly made with a budget of 1 byte, so that touching
 * a second tile pushes the first one out to the scratch file. The height range is worked out again
 * only once range_dirty is set, which the tests do by hand after single-cell writes. The last part
 * covers the nine StandPoint slots in their JSON and fixed-width forms.
 */
#include "core/project/terrain_project.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "core/project/paging.hpp"
#include "support/temp_dir.hpp"
#include "support/project_compare.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

std::vector<uint64_t> upto(uint64_t n) {
  std::vector<uint64_t> v(n);
  std::iota(v.begin(), v.end(), uint64_t{0});
  return v;
}

TEST(TerrainProject, NewFlatHoldsTheNewProjectValues) {
  TerrainProject p = flat(3, 2);
  EXPECT_EQ(p.name, "Untitled terrain");
  EXPECT_EQ(p.width, 3u);
  EXPECT_EQ(p.depth, 2u);
  EXPECT_EQ(p.min_height, -64);
  EXPECT_EQ(p.max_height, 320);
  EXPECT_EQ(p.water_level, 62);
  EXPECT_FALSE(p.is_paged());
  for (uint64_t i = 0; i < 6; ++i) {
    EXPECT_EQ(p.height_at(i), 64.0f);
    EXPECT_EQ(p.tile_water_at(i), Tile::kNoWater);
    // The OR of the three bytes is 0 only when each of them is 0.
    EXPECT_EQ(p.surface_at(i) | p.fluid_at(i) | p.biome_at(i), 0);
  }
  // The spawn is half of each side, rounded down: 3 / 2 and 2 / 2 both give 1, and the 1 x 1 map
  // further down gives 0.
  EXPECT_EQ(p.spawn_x, 1u);
  EXPECT_EQ(p.spawn_z, 1u);
  EXPECT_EQ(p.materials.size(), 6u);
  EXPECT_EQ(p.material_order, upto(p.materials.size()));
  EXPECT_EQ(p.cover_order, upto(p.ground_covers.size()));
  EXPECT_EQ(p.biome_order, upto(p.biome_defs.size()));
  EXPECT_EQ(p.resource_layers.size(), 2u);
  EXPECT_EQ(p.resource_order, std::vector<uint64_t>{0}) << "one entry although there are two layers";
  EXPECT_EQ(p.feature_layers.size(), 1u);
  EXPECT_EQ(p.feature_order, std::vector<uint64_t>{0});
  EXPECT_TRUE(p.object_order.empty() && p.combined_order.empty());
  EXPECT_EQ(p.annotation_order, upto(16));
  for (const StackGrid& g : p.stacks) {
    EXPECT_EQ(g.width(), 3u);
    EXPECT_EQ(g.depth(), 2u);
    // The grids already have the size of the map but hold no storage as long as no stack has been
    // written.
    EXPECT_FALSE(g.allocated());
  }
  EXPECT_EQ(p.node_graph, NodeGraph{});
  EXPECT_EQ(p.river_paths, PathSet{});
  EXPECT_EQ(p.export_steps, std::nullopt);
  EXPECT_EQ(p.stand_points, StandPoints{});
  EXPECT_THAT(p.validate(), test::IsOk());
  // A new dense project starts with a valid cached range, unlike a paged one, which starts with
  // range_dirty set.
  EXPECT_FALSE(p.range_dirty);
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{64, 64}));
  EXPECT_EQ(flat(1, 1).spawn_x, 0u);
  EXPECT_EQ(flat(1, 1).spawn_z, 0u);
}

TEST(TerrainProject, SeedsComeFromTheClockWithinTenDigits) {
  const int64_t a = flat(1, 1).seed;
  const int64_t b = flat(1, 1).seed;
  for (int64_t s : {a, b}) {
    EXPECT_GE(s, 1000000000);
    EXPECT_LE(s, 9999999999);
  }
  EXPECT_NE(a, b);
  // A missing time and a negative one both give the bottom of the range, the seed that a product
  // of 0 leads to in the calculation below.
  EXPECT_EQ(TerrainProject::seed_from_time(std::nullopt), 1000000000);
  EXPECT_EQ(TerrainProject::seed_from_time(std::chrono::nanoseconds(-5)), 1000000000);
  EXPECT_NE(TerrainProject::seed_from_time(std::chrono::nanoseconds(1)),
            TerrainProject::seed_from_time(std::chrono::nanoseconds(2)));
  // t = 1 ns: p = 0x9E3779B97F4A7C15, rotated left by 17 bits within 128 bits, x = p << 17 (low
  // 64 bits), y = x * 0xBF58476D1CE4E5B9 as i64, taken modulo 9e9 into [0, 9e9).
  const uint64_t x = 0x9E3779B97F4A7C15ull << 17;
  const int64_t y = static_cast<int64_t>(x * 0xBF58476D1CE4E5B9ull);
  // In C++ the remainder takes the sign of y, so a remainder of -5 has to be lifted to 8999999995;
  // the second % brings values that were not negative back below 9000000000. Adding 1000000000
  // then gives exactly ten digits.
  const int64_t r = ((y % 9000000000) + 9000000000) % 9000000000;
  EXPECT_EQ(TerrainProject::seed_from_time(std::chrono::nanoseconds(1)), r + 1000000000);
}

TEST(TerrainProject, SizesBeyondThirtyTwoBitCellIndicesAreRefused) {
  struct Case {
    uint64_t w, d;
    bool ok;
  };
  // Two limits apply. 65536 x 65536 is exactly 2^32 cells, whose last index, 4294967295, still
  // fits 32 bits. A map of 2^32 x 1 has the same number of cells but is refused for its side. In
  // the last row the product is 2^80, which wraps to 0 in 64 bits, so a check that simply
  // multiplied the sides would let it pass.
  const Case cases[] = {
      {65536, 65536, true},       {65536, 65537, false}, {uint64_t{1} << 32, 1, false},
      {1, uint64_t{1} << 32, false}, {4294967295, 1, true},  {uint64_t{1} << 40, uint64_t{1} << 40, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TerrainProject::check_size(c.w, c.d).has_value(), c.ok) << c.w << " x " << c.d;

  Result<TerrainProject> big = TerrainProject::new_flat(70000, 70000);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message(),
            "a project of 70000 x 70000 cells is too large: at most 4294967296 cells (65536 x 65536) and 4294967295 "
            "cells along a side");
  EXPECT_FALSE(TerrainProject::new_flat_auto(70000, 70000).has_value());
  EXPECT_FALSE(TerrainProject::new_flat_auto(70000, 70000, kGiB).has_value());

  // The planes still hold 4 cells, yet the message is about the size: validate() checks the limits
  // before it compares buffer lengths.
  TerrainProject p = flat(2, 2);
  p.width = 70000;
  p.depth = 70000;
  EXPECT_EQ(p.validate().error().message(), big.error().message());
}

TEST(TerrainProject, ValidateNamesTheFirstBrokenInvariant) {
  struct Case {
    const char* name;
    void (*breaks)(TerrainProject&);
    const char* message;
  };
  // A null message marks a change that validate() accepts. The surface case adds a cell instead of
  // removing one, which shows that the length must match exactly and not just be large enough.
  const Case cases[] = {
      {"zero width", [](TerrainProject& p) { p.width = 0; }, "project dimensions must be greater than zero"},
      {"short heights", [](TerrainProject& p) { p.planes.dense()->heights.pop_back(); },
       "height buffer has 5 cells, expected 6"},
      {"short surface", [](TerrainProject& p) { p.planes.dense()->surface.push_back(1); },
       "surface buffer has 7 cells, expected 6"},
      {"short water is not checked", [](TerrainProject& p) { p.planes.dense()->water.clear(); }, nullptr},
      {"no materials", [](TerrainProject& p) { p.materials.clear(); }, "material palette must not be empty"},
  };
  for (const Case& c : cases) {
    TerrainProject p = flat(3, 2);
    c.breaks(p);
    Status st = p.validate();
    if (c.message == nullptr) {
      EXPECT_THAT(st, test::IsOk());
    } else {
      ASSERT_FALSE(st.has_value()) << c.name;
      EXPECT_EQ(st.error().message(), c.message) << c.name;
    }
  }
}

TEST(TerrainProject, ValidateComparesAPagedStoreWithTheProjectSize) {
  TerrainProject p = TerrainProject::new_flat_auto(600, 400, 1).value().project;
  ASSERT_TRUE(p.is_paged());
  EXPECT_THAT(p.validate(), test::IsOk());
  // Only the field of the project changes; the store keeps the depth of 400 it was made with, and
  // validate() compares the two.
  p.depth = 300;
  EXPECT_EQ(p.validate().error().message(), "paged store dims (600, 400) != project dims (600, 300)");
}

TEST(TerrainProject, MinMaxRoundsOutwardAndSkipsNaN) {
  TerrainProject p = flat(3, 1);
  p.set_height_at(0, 10.2f);
  p.set_height_at(1, std::numeric_limits<float>::quiet_NaN());
  p.set_height_at(2, -3.7f);
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{64, 64})) << "single-cell writes leave the cache alone";
  p.range_dirty = true;
  // The low end is rounded down and the high end up, so the whole numbers enclose every height:
  // -3.7 gives -4 and 10.2 gives 11.
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{-4, 11}));
  EXPECT_FALSE(p.range_dirty);

  // With nothing but NaN there is no height to compare, and the range comes out inverted, its low
  // end above its high end. Code that uses min_max() has to expect this.
  for (uint64_t i = 0; i < 3; ++i) p.set_height_at(i, std::numeric_limits<float>::quiet_NaN());
  p.range_dirty = true;
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{32767, -32768}));

  // The other two cells are still NaN, so this height is both the lowest and the highest, and both
  // ends are clamped to the largest int16_t.
  p.set_height_at(0, 1e9f);
  p.range_dirty = true;
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{32767, 32767})) << "saturated";
}

TEST(TerrainProject, MinMaxOfPagedPlanesNeverLoadsATile) {
  TerrainProject p = TerrainProject::new_flat_auto(1500, 700, 1).value().project;
  ASSERT_TRUE(p.is_paged());
  EXPECT_TRUE(p.range_dirty);
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{64, 64}));
  // The clock serves as a sign of tile loads: still at 0, it shows that the range was found
  // without bringing in a tile.
  EXPECT_EQ(p.planes.store()->clock(), 0u);

  // This is the last cell of the map, in tile (2, 1), while cell 3 lies in tile (0, 0). The range
  // therefore has to combine a tile that was written back with one that is still resident, and
  // 200.5 rounds up to 201.
  p.set_height_at(1499 + 699 * 1500, 200.5f);  // resident now, its sidecar widened
  p.set_height_at(3, -20.0f);                  // evicts the other tile, written back exactly
  p.range_dirty = true;
  const uint64_t loads = p.planes.store()->clock();
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{-20, 201}));
  EXPECT_EQ(p.planes.store()->clock(), loads);
}

TEST(TerrainProject, CloneIsDeepAndDense) {
  TerrainProject p = TerrainProject::new_flat_auto(700, 600, 1).value().project;
  p.set_height_at(5, 99.0f);
  // Cell 5 and this last cell lie in opposite corner tiles. The budget has no room for both, so
  // clone() has to collect at least one of them from the scratch file.
  p.set_biome_at(700 * 600 - 1, 2);
  p.stack_grid_mut(LayerKind::Resource).insert(42, LayerStack{{1, 200}});
  p.stand_points[3] = StandPoint{1, 2, 3, 0.5f, 0.25f, true};
  p.river_paths.defaults.water = 0.5f;
  p.name = "Island";

  Result<TerrainProject> c = p.clone();
  ASSERT_THAT(c, test::IsOk());
  EXPECT_FALSE(c->is_paged());
  EXPECT_EQ(c->height_at(5), 99.0f);
  EXPECT_EQ(c->biome_at(700 * 600 - 1), 2);
  EXPECT_EQ(c->stack_at(LayerKind::Resource, 42).size(), 1u);
  EXPECT_EQ(c->stand_points, p.stand_points);
  EXPECT_EQ(c->river_paths, p.river_paths);
  EXPECT_EQ(c->name, "Island");
  EXPECT_EQ(c->seed, p.seed);
  EXPECT_EQ(c->materials, p.materials);
  EXPECT_THAT(c->validate(), test::IsOk());

  // Writing to the copy must not reach the original; planes or stacks shared between the two would
  // show up in the checks on p.
  c->set_height_at(5, 1.0f);
  c->stack_grid_mut(LayerKind::Resource).insert(42, LayerStack{});
  EXPECT_EQ(p.height_at(5), 99.0f);
  EXPECT_EQ(p.stack_at(LayerKind::Resource, 42).size(), 1u);
}

// Walks the field table: a definition added there is copied without an edit to clone().
TEST(TerrainProject, CloneCopiesEveryDefinitionOfTheFieldTable) {
  TerrainProject p = flat(4, 3);
  const TerrainProject before = p.clone().value();
  for (const std::string& key : test::definition_keys()) ASSERT_TRUE(test::change_definition(p, key)) << key;
  // This proves that each change can be seen by the comparison. Without it, the empty list at the
  // end could also mean that a change had no effect.
  EXPECT_THAT(test::differing_definitions(before, p, test::Compare::Everything),
              ::testing::ElementsAreArray(test::definition_keys()));
  Result<TerrainProject> c = p.clone();
  ASSERT_THAT(c, test::IsOk());
  EXPECT_THAT(test::differing_definitions(p, *c, test::Compare::Everything), ::testing::IsEmpty());
}

TEST(TerrainProject, StackWritesFitTheGridFirst) {
  TerrainProject p = TerrainProject::new_flat_auto(900, 800, 1).value().project;
  EXPECT_EQ(p.stacks[0].width(), 1u) << "a paged project's grids start at one cell";
  EXPECT_TRUE(p.stack_at(LayerKind::GroundCover, 900 * 800 - 1).empty());
  // Asking for the grid to write to is what brings it to the size of the map; reading the last
  // cell above just found an empty stack and left the grid at one cell.
  p.stack_grid_mut(LayerKind::GroundCover).add_layer(900 * 800 - 1, 1, 255);
  EXPECT_EQ(p.stacks[0].width(), 900u);
  EXPECT_EQ(p.stack_at(LayerKind::GroundCover, 900 * 800 - 1).size(), 1u);
}

// ---- StandPoint ------------------------------------------------------------------------------------

TEST(StandPoint, JsonSlotsHoldExactlyNine) {
  struct Case {
    const char* text;
    const char* message;  // null: reads
  };
  // A slot is null, an array of six values in field order, or an object with named fields. An
  // array that ends early and one that goes on too long give different messages, and neither is
  // padded or cut to nine.
  const Case cases[] = {
      {"[null,null,null,null,null,null,null,null,null]", nullptr},
      {"[null,null,null,[1,2,3,0.5,0.25,true],null,null,null,null,null]", nullptr},
      {"[null,null,null,null,null,null,null,null]", "invalid length 8, expected an array of length 9"},
      {"[null,null,null,null,null,null,null,null,null,null]", "invalid length 10, expected fewer elements in array"},
      {"[[1,2,3,4,5],null,null,null,null,null,null,null,null]",
       "invalid length 5, expected struct StandPoint with 6 elements"},
      {R"([{"x":1,"y":2,"z":3,"yaw":4,"flying":false},null,null,null,null,null,null,null,null])",
       "missing field `pitch`"},
  };
  for (const Case& c : cases) {
    Result<StandPoints> r = rec::from_json_text<StandPoints>(c.text);
    if (c.message == nullptr) {
      EXPECT_THAT(r, test::IsOk());
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message(), c.message);
    }
  }
  StandPoints slots{};
  slots[3] = StandPoint{1, 2, 3, 0.5f, 0.25f, true};
  EXPECT_EQ(rec::from_json_text<StandPoints>("[null,null,null,[1,2,3,0.5,0.25,true],null,null,null,null,null]").value(),
            slots);
  // Writing uses the form with named fields, although reading takes both, and whole numbers get a
  // decimal point.
  EXPECT_EQ(rec::to_json_text(slots),
            R"([null,null,null,{"x":1.0,"y":2.0,"z":3.0,"yaw":0.5,"pitch":0.25,"flying":true},null,null,null,null,null])");
  EXPECT_EQ(rec::from_json_text<StandPoints>(rec::to_json_text(slots)).value(), slots);
}

TEST(StandPoint, FixedWidthSlotsAreTaggedAndStrict) {
  StandPoints slots{};
  slots[0] = StandPoint{1, 2, 3, 4, 5, false};
  slots[8] = StandPoint{-1, 0, 0, 0, 0, true};
  const Bytes bytes = rec::encode_to_bytes(slots);
  // Each of the 9 slots has a tag byte, and each of the 2 filled ones adds 21 bytes: five 4-byte
  // numbers and the flying byte. That makes 51 in all.
  EXPECT_EQ(bytes.size(), 9u + 2 * 21);
  EXPECT_EQ(rec::decode_bytes<StandPoints>(bytes).value(), slots);

  Bytes bad_tag = bytes;
  // Slot 0 takes byte 0 for its tag and bytes 1 to 21 for its contents, so the tag of slot 1 is
  // byte 22. Only 0 and 1 are accepted, both for tags and for the flying byte.
  bad_tag[1 + 21] = 2;  // slot 1's tag
  EXPECT_FALSE(rec::decode_bytes<StandPoints>(bad_tag).has_value());
  Bytes bad_flag = bytes;
  bad_flag[21] = 2;  // slot 0's flying byte
  EXPECT_FALSE(rec::decode_bytes<StandPoints>(bad_flag).has_value());
  // One byte short cuts off the flying byte of slot 8, and decoding has to fail instead of filling
  // it in.
  EXPECT_FALSE(rec::decode_bytes<StandPoints>(ByteSpan(bytes).first(bytes.size() - 1)).has_value());
}

}  // namespace
}  // namespace quarrend::core
