#include "core/project/generated_project.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <vector>

#include "core/layers/vanilla.hpp"
#include "core/noise.hpp"
#include "core/numeric.hpp"
#include "core/store/residency.hpp"
#include "failing_tiles.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

constexpr TerrainOffsets kOffsets = {12.5f, 200.25f, 3.0f, 77.75f};

std::vector<float> heights_of(const TerrainProject& p) {
  std::vector<float> out;
  for (uint64_t i = 0; i < p.cells(); ++i) out.push_back(p.height_at(i));
  return out;
}

std::vector<uint8_t> surfaces_of(const TerrainProject& p) {
  std::vector<uint8_t> out;
  for (uint64_t i = 0; i < p.cells(); ++i) out.push_back(p.surface_at(i));
  return out;
}

TerrainProject generated(uint64_t w, uint64_t d, int16_t min, int16_t max, std::optional<int16_t> water,
                         const TerrainOffsets& offsets = kOffsets) {
  return new_sinusoidal_with_offsets(w, d, min, max, water, offsets, nullptr).value().project;
}

// ---- set_flat_height and new_flat_level ---------------------------------------------------------

TEST(NewFlatLevel, ClampsTheLevelIntoTheBoundsAndStartsWithoutSea) {
  struct Case {
    int16_t min, max, level;
    int16_t want_min, want_max;
    float height;
  };
  const Case cases[] = {
      {0, 100, 200, 0, 100, 100.0f},
      {10, 5, 7, 5, 5, 5.0f},  // the minimum is lowered to the maximum first
      {-64, 320, 64, -64, 320, 64.0f},
      {-64, 320, -100, -64, 320, -64.0f},
  };
  for (const Case& c : cases) {
    TerrainProject p = new_flat_level(5, 4, c.min, c.max, c.level).value().project;
    EXPECT_EQ(p.min_height, c.want_min);
    EXPECT_EQ(p.max_height, c.want_max);
    EXPECT_EQ(heights_of(p), std::vector<float>(20, c.height)) << c.level;
    EXPECT_EQ(p.water_level, c.want_min);
    EXPECT_TRUE(p.range_dirty);
    EXPECT_EQ(p.min_max().first, static_cast<int16_t>(c.height));
  }
}

TEST(NewFlatLevel, RescalesTheVanillaPresetsForItsBounds) {
  TerrainProject p = new_flat_level(2, 2, 0, 256, 10).value().project;
  EXPECT_EQ(p.resource_layers[0], vanilla::scale_vanilla_resource_layer(vanilla::vanilla_ore_layer(), 0, 256));
}

TEST(NewFlatLevel, IsPagedOverTheBudget) {
  TerrainProject p = new_flat_level(300, 1000, -64, 320, 100, 300 * 1000 * 9 - 1).value().project;
  ASSERT_TRUE(p.is_paged());
  for (uint64_t i = 0; i < p.cells(); i += 4999) ASSERT_EQ(p.height_at(i), 100.0f) << i;
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{100, 100}));
}

TEST(NewFlatLevel, AMapFarPastItsBudgetIsBuiltWithoutHoldingATile) {
  // 16384² cells (2.25 GiB of planes) under a budget of one tile; the second case's bounds leave
  // out the blank height, so the bounds' clamp is stored before the level.
  struct Case {
    int16_t min, max, level;
  };
  for (const Case& c : {Case{-64, 320, 60}, Case{100, 300, 150}}) {
    TerrainProject p = new_flat_level(16384, 16384, c.min, c.max, c.level, TileStore::kTileBytes).value().project;
    ASSERT_TRUE(p.is_paged());
    EXPECT_EQ(p.planes.store()->clock(), 0u) << c.level;
    EXPECT_EQ(p.planes.store()->resident_count(), 0u) << c.level;
    EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{c.level, c.level}));
    for (uint64_t i : {uint64_t{0}, uint64_t{16384} * 8000 + 9000, p.cells() - 1}) {
      EXPECT_EQ(p.height_at(i), static_cast<float>(c.level)) << i;
    }
  }
}

TEST(NewFlatLevel, RefusesMapsCellIndicesCannotAddress) {
  EXPECT_FALSE(new_flat_level(uint64_t{1} << 33, 1, 0, 10, 5).has_value());
}

TEST(SetFlatHeight, SetsEveryDenseHeight) {
  TerrainProject p = TerrainProject::new_flat(4, 3).value();
  p.set_height_at(5, -3.0f);
  ASSERT_THAT(set_flat_height(p, 64.0f), test::IsOk());
  EXPECT_EQ(heights_of(p), std::vector<float>(12, 64.0f));
  EXPECT_TRUE(p.range_dirty);
}

TEST(SetFlatHeight, TheBlankLevelWritesNothingOnAFreshPagedProject) {
  TerrainProject p = TerrainProject::new_flat_auto(1100, 600, 1100 * 600 * 9 - 1).value().project;
  ASSERT_TRUE(p.is_paged());
  p.range_dirty = false;
  ASSERT_THAT(set_flat_height(p, 64.0f), test::IsOk());
  EXPECT_FALSE(p.range_dirty);
  EXPECT_EQ(p.planes.store()->clock(), 0u);  // no tile was ever loaded
  EXPECT_EQ(p.height_at(0), 64.0f);
}

TEST(SetFlatHeight, AnotherLevelIsStoredIntoEveryTileOfAFreshPagedProjectWithoutLoadingOne) {
  TerrainProject p = TerrainProject::new_flat_auto(1100, 600, 1100 * 600 * 9 - 1).value().project;
  p.range_dirty = false;
  ASSERT_THAT(set_flat_height(p, 70.0f), test::IsOk());
  EXPECT_TRUE(p.range_dirty);
  EXPECT_EQ(p.planes.store()->clock(), 0u);  // no tile of the 3 × 2 was loaded
  EXPECT_EQ(p.planes.store()->resident_count(), 0u);
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{70, 70}));
  for (uint64_t i = 0; i < p.cells(); i += 7919) ASSERT_EQ(p.height_at(i), 70.0f) << i;
}

TEST(SetFlatHeight, AnEditedPagedProjectVisitsEveryTileEvenForTheBlankLevel) {
  TerrainProject p = TerrainProject::new_flat_auto(1100, 600, 1100 * 600 * 9 - 1).value().project;
  p.set_height_at(1099 + 599 * 1100, 5.0f);  // the last tile loaded and changed
  ASSERT_THAT(set_flat_height(p, 64.0f), test::IsOk());
  EXPECT_EQ(p.height_at(1099 + 599 * 1100), 64.0f);
  EXPECT_GE(p.planes.store()->clock(), 6u);  // every one of the 3 × 2 tiles loaded
}

TEST(SetFlatHeight, StopsAtAPagedTileItCannotLoad) {
  TerrainProject p = testing::paged_project(1000, 700, {1});
  p.range_dirty = false;
  const Status st = set_flat_height(p, 80.0f);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().to_string(), "for_each_height_mut: tile 1 is unreadable");
  EXPECT_EQ(p.height_at(0), 80.0f);
  EXPECT_EQ(p.height_at(600 * 1000), 64.0f);
  EXPECT_TRUE(p.range_dirty);
  EXPECT_TRUE(residency::take_fault().has_value());
  // The fault is reported once per process: later tests that expect their own report start anew.
  residency::testing::reset();
}

// ---- generated terrain ----------------------------------------------------------------------------

TEST(TerrainBands, FollowTheHeightRange) {
  struct Case {
    int16_t min, max;
    std::optional<int16_t> water;
    TerrainBands bands;
  };
  const Case cases[] = {
      {-64, 320, std::nullopt, {1.0f, 16.0f, 208.0f, 62.0f, 62, 64, 96, 124}},
      {-64, 256, std::nullopt, {0.61538464f, 9.846154f, 128.0f, 38.153847f, 38, 39, 59, 76}},
      {-64, 320, int16_t{10}, {1.0f, 16.0f, 208.0f, 16.0f, 16, 18, 96, 124}},  // sea clamped into the band
      {-64, 320, int16_t{300}, {1.0f, 16.0f, 208.0f, 208.0f, 208, 210, 96, 124}},
      // A range that starts above the band's foot lifts the foot; a tiny range keeps a beach of 1.
      {100, 120, std::nullopt, {0.28846154f, 100.0f, 100.0f, 100.0f, 100, 101, 28, 36}},
      {-64, -10, std::nullopt, {0.0f, -10.0f, -10.0f, -10.0f, -10, -9, 0, 0}},
  };
  for (const Case& c : cases) {
    const TerrainBands b = terrain_bands(c.min, c.max, c.water);
    EXPECT_FLOAT_EQ(b.scale, c.bands.scale) << c.max;
    EXPECT_FLOAT_EQ(b.band_lo, c.bands.band_lo) << c.max;
    EXPECT_FLOAT_EQ(b.band_hi, c.bands.band_hi) << c.max;
    EXPECT_FLOAT_EQ(b.sea, c.bands.sea) << c.max;
    EXPECT_EQ(b.water_level, c.bands.water_level) << c.max;
    EXPECT_EQ(b.beach, c.bands.beach) << c.max;
    EXPECT_EQ(b.grass_top, c.bands.grass_top) << c.max;
    EXPECT_EQ(b.snow_line, c.bands.snow_line) << c.max;
  }
}

TEST(TerrainOffsets, AreDrawnFromTheClockReadingInTheirRange) {
  const TerrainOffsets none = terrain_offsets_from_time(std::nullopt);
  EXPECT_EQ(none, terrain_offsets_from_time(std::chrono::nanoseconds(0)));
  EXPECT_EQ(none, terrain_offsets_from_time(std::chrono::nanoseconds(-5)));
  EXPECT_EQ(none[0], 0.0f);  // reading 0 mixes to 0 for the first shift
  const TerrainOffsets a = terrain_offsets_from_time(std::chrono::nanoseconds(1765000000123456789));
  const TerrainOffsets b = terrain_offsets_from_time(std::chrono::nanoseconds(1765000000123456790));
  EXPECT_EQ(a, terrain_offsets_from_time(std::chrono::nanoseconds(1765000000123456789)));
  EXPECT_NE(a, b);
  for (const TerrainOffsets& o : {none, a, b}) {
    for (float v : o) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 256.0f);
    }
  }
  // The second shift of reading 0: rotl(golden, 17) × mix, modulo 10^7, × 2.56e-5.
  const uint64_t m = std::rotl(uint64_t{0x9E3779B97F4A7C15}, 17) * uint64_t{0xBF58476D1CE4E5B9};
  EXPECT_EQ(none[1], static_cast<float>(m % 10000000) * 2.56e-5f);
}

// The height of one cell, written out from the generator's definition.
float expected_height(uint64_t x, uint64_t z, const TerrainBands& b, const TerrainOffsets& o) {
  const float c[7] = {0.0f, 137.31f, 274.62f, 411.93f, 549.24f, 686.55f, 823.86f};
  const float X = static_cast<float>(x) * 0.0010416667f + o[0], Z = static_cast<float>(z) * 0.0010416667f + o[1];
  const float Xd = static_cast<float>(x) * 0.0026041667f + o[2], Zd = static_cast<float>(z) * 0.0026041667f + o[3];
  float A = 0.0f, W = 0.0f;
  for (int i = 0; i < 7; ++i) {
    const float p = std::ldexp(1.0f, i);
    A += (2.0f * noise::simplex_seeded(0, p * X + c[i], p * Z + c[i]) - 1.0f) / p;
  }
  for (int i = 0; i < 3; ++i) {
    const float p = std::ldexp(1.0f, i);
    W += (2.0f * noise::simplex_seeded(0, p * Xd + c[i], p * Zd + c[i]) - 1.0f) / p;
  }
  const float alpha = std::clamp(A / 1.984375f * 0.5f + 0.5f, 0.0f, 1.0f);
  const float omega = std::clamp(W / 1.75f * 0.5f + 0.5f, 0.0f, 1.0f);
  const float h = b.sea + (std::bit_cast<float>(0x3F4CCCCCu) * omega + 0.35f) * (124.0f * b.scale * (2.0f * alpha - 1.0f));
  return std::clamp(h, b.band_lo, b.band_hi);
}

TEST(GeneratedTerrain, HeightsFollowTheNoiseFieldsAndSurfacesTheBands) {
  // A width of 61 leaves a row's last cells out of its full groups of eight.
  struct Case {
    int16_t max;
    uint64_t width, depth;
  };
  for (const Case c : {Case{320, 64, 48}, Case{256, 64, 48}, Case{320, 61, 7}}) {
    TerrainProject p = generated(c.width, c.depth, -64, c.max, std::nullopt);
    const TerrainBands b = terrain_bands(-64, c.max, std::nullopt);
    EXPECT_EQ(p.max_height, c.max);
    EXPECT_EQ(p.water_level, b.water_level);
    for (uint64_t z = 0; z < c.depth; ++z) {
      for (uint64_t x = 0; x < c.width; ++x) {
        const float h = p.height_at(x + z * c.width);
        ASSERT_EQ(std::bit_cast<uint32_t>(h), std::bit_cast<uint32_t>(expected_height(x, z, b, kOffsets)))
            << x << "," << z;
        const int16_t block = round_saturating<int16_t>(h);
        const uint8_t want = block < b.beach ? 2 : block < b.grass_top ? 0 : block > b.snow_line ? 4 : 1;
        ASSERT_EQ(p.surface_at(x + z * c.width), want) << x << "," << z;
      }
    }
  }
}

TEST(GeneratedTerrain, IsDeterministicForGivenShiftsAndDiffersForOthers) {
  const TerrainProject a = generated(40, 30, -64, 320, std::nullopt);
  const TerrainProject b = generated(40, 30, -64, 320, std::nullopt);
  EXPECT_EQ(*a.planes.dense(), *b.planes.dense());
  const TerrainProject c = generated(40, 30, -64, 320, std::nullopt, {12.5f, 201.0f, 3.0f, 77.75f});
  EXPECT_NE(heights_of(a), heights_of(c));
}

TEST(GeneratedTerrain, TouchesOnlyHeightsAndSurfaces) {
  TerrainProject p = generated(20, 20, -64, 320, int16_t{70});
  EXPECT_EQ(p.water_level, 70);
  EXPECT_TRUE(p.range_dirty);
  for (uint64_t i = 0; i < p.cells(); ++i) {
    ASSERT_EQ(p.tile_water_at(i), Tile::kNoWater);
    ASSERT_EQ(p.fluid_at(i), 0);
    ASSERT_EQ(p.biome_at(i), 0);
  }
  for (const StackGrid& g : p.stacks) EXPECT_EQ(g.entries(), 0u);
  EXPECT_THAT(p.validate(), test::IsOk());
}

TEST(GeneratedTerrain, ProgressGainsOnePerRowAndChangesNothing) {
  std::atomic<uint64_t> progress{3};
  TerrainProject with = new_sinusoidal_with_offsets(17, 23, -64, 320, std::nullopt, kOffsets, &progress).value().project;
  EXPECT_EQ(progress.load(), 26u);
  const TerrainProject without = generated(17, 23, -64, 320, std::nullopt);
  EXPECT_EQ(*with.planes.dense(), *without.planes.dense());
}

TEST(GeneratedTerrain, OtherBoundsAreSetFirst) {
  TerrainProject p = generated(8, 8, 0, 256, std::nullopt);
  EXPECT_EQ(p.min_height, 0);
  EXPECT_EQ(p.max_height, 256);
  EXPECT_EQ(p.resource_layers[0], vanilla::scale_vanilla_resource_layer(vanilla::vanilla_ore_layer(), 0, 256));
  const std::pair<int16_t, int16_t> range = p.min_max();
  EXPECT_GE(range.first, 9);
  EXPECT_LE(range.second, 128);
}

TEST(GeneratedTerrain, APagedProjectHoldsTheDenseTerrain) {
  // One tile column, so that writing row by row under a budget of one tile does not thrash.
  TerrainProject paged =
      new_sinusoidal_with_offsets(300, 1000, -64, 320, std::nullopt, kOffsets, nullptr, 300 * 1000 * 9 - 1).value().project;
  ASSERT_TRUE(paged.is_paged());
  const TerrainProject dense = generated(300, 1000, -64, 320, std::nullopt);
  EXPECT_EQ(heights_of(paged), heights_of(dense));
  EXPECT_EQ(surfaces_of(paged), surfaces_of(dense));
}

TEST(GeneratedTerrain, APagedProjectOfManyTilesUnderASmallBudgetHoldsTheDenseTerrain) {
  // 3 × 3 tiles filled side by side on the pool, a row of tiles evicting the one before.
  std::atomic<uint64_t> progress{0};
  TerrainProject paged = new_sinusoidal_with_offsets(1100, 1100, -64, 320, std::nullopt, kOffsets, &progress,
                                                     3 * TileStore::kTileBytes)
                             .value()
                             .project;
  ASSERT_TRUE(paged.is_paged());
  EXPECT_EQ(progress.load(), 1100u);
  const TerrainProject dense = generated(1100, 1100, -64, 320, std::nullopt);
  EXPECT_EQ(heights_of(paged), heights_of(dense));
  EXPECT_EQ(surfaces_of(paged), surfaces_of(dense));
  EXPECT_EQ(paged.min_max(), TerrainProject(dense.clone().value()).min_max());
}

TEST(GeneratedTerrain, TheClockVersionGivesAValidProject) {
  std::atomic<uint64_t> progress{0};
  TerrainProject p = new_sinusoidal_with_progress(30, 20, -64, 320, std::nullopt, &progress).value().project;
  EXPECT_EQ(progress.load(), 20u);
  EXPECT_EQ(p.water_level, 62);
  EXPECT_THAT(p.validate(), test::IsOk());
}

}  // namespace
}  // namespace quarrend::core
