/*
 * Computes river levels over small hand-made grounds and compares them with values that can be
 * worked out by hand. Each test sets the ground first, then passes the branches to river_levels,
 * which returns samples and levels in matching order, one branch after another.
 */
#include "core/river/levels.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/project/terrain_project.hpp"
#include "river_fixtures.hpp"

namespace quarrend::core::river {
namespace {

using fixtures::flat;
using fixtures::pt;

TEST(RiverLevels, FollowFlatDryGroundAndSeaLevelPlusFreeboard) {
  const std::vector<PathPoint> line = {pt(10.5f, 20), pt(50.5f, 20)};
  const Branch b[] = {line};
  const RiverLevels dry = river_levels(flat(64, 40, 70.0f), b, PathDefaults{});
  // The line is 40 blocks long and sampled every half block, both ends included: 40 / 0.5 + 1 =
  // 81.
  ASSERT_EQ(dry.samples.size(), 81u);
  for (float l : dry.levels) EXPECT_EQ(l, 70.0f);
  // Under the sea (62) the bank is the sea surface plus the freeboard of 1.
  const RiverLevels sea = river_levels(flat(64, 40, 60.0f), b, PathDefaults{});
  for (float l : sea.levels) EXPECT_EQ(l, 63.0f);
}

TEST(RiverLevels, FreeboardFollowsTheWaterLine) {
  struct Case {
    std::optional<float> water;
    float depth, want;
  };
  // Results are whole blocks: water at 0.5 of a depth of 3 leaves 1.5, which gives 2. A depth of
  // 3.6 still gives 3 and a depth of 1 gives 2, so the result is not simply the depth. Water of -4
  // or NaN acts like 0.
  const Case cases[] = {{std::nullopt, 3, 1}, {1.0f, 3, 0}, {0.0f, 3, 3}, {0.0f, 3.6f, 3},
                        {0.0f, 1, 2},         {0.5f, 3, 2}, {-4.0f, 3, 3}, {std::nanf(""), 3, 3}};
  for (const Case& c : cases) {
    PathDefaults d;
    d.water = c.water;
    path::PathSample s;
    s.depth = c.depth;
    EXPECT_EQ(freeboard(s, d), c.want) << c.depth;
  }
}

TEST(RiverLevels, NeverRiseDownstreamAndStartUphillWhenDrawnFromLowGround) {
  TerrainProject p = flat(80, 30, 60.0f);
  for (uint64_t z = 0; z < 30; ++z) {
    for (uint64_t x = 0; x < 80; ++x) p.set_height_at(x + z * 80, 64.0f + static_cast<float>(x) * 0.5f);
  }
  const std::vector<PathPoint> uphill = {pt(5.5f, 15), pt(40.5f, 15), pt(75.5f, 15)};
  const Branch b[] = {uphill};
  const RiverLevels lv = river_levels(p, b, PathDefaults{});
  ASSERT_GT(lv.levels.size(), 10u);
  // The ground climbs half a block per column, so the path is drawn from its low end. Samples keep
  // the drawn order, and the levels therefore rise along the index while the water runs the other
  // way.
  for (size_t i = 1; i < lv.levels.size(); ++i) EXPECT_GE(lv.levels[i], lv.levels[i - 1]) << i;
  EXPECT_LT(lv.levels.front(), lv.levels.back());
}

TEST(RiverLevels, ADipLowersItsNeighboursWithoutRaisingAny) {
  TerrainProject p = flat(64, 40, 70.0f);
  p.set_height_at(30 + 20 * 64, 66.0f);
  const std::vector<PathPoint> line = {pt(10.5f, 20.5f), pt(50.5f, 20.5f)};
  const Branch b[] = {line};
  const RiverLevels lv = river_levels(p, b, PathDefaults{});
  float lowest = 70.0f;
  size_t lowered = 0;
  for (float l : lv.levels) {
    EXPECT_LE(l, 70.0f);
    lowest = std::min(lowest, l);
    if (l < 70.0f) ++lowered;
  }
  EXPECT_EQ(lowest, 66.0f);
  // Only about two samples lie over the single lowered cell, so a count above two shows that
  // samples beyond it came down as well.
  EXPECT_GT(lowered, 2u);
}

TEST(RiverLevels, ATributaryStartsAtTheLevelOfTheRiverItJoins) {
  TerrainProject p = flat(64, 64, 70.0f);
  for (uint64_t x = 0; x < 64; ++x) p.set_height_at(x + 50 * 64, 40.0f);  // low ground under the tributary's start
  const std::vector<PathPoint> main_river = {pt(5.5f, 50.5f), pt(60.5f, 50.5f)};
  const std::vector<PathPoint> tributary = {pt(30.5f, 50.5f), pt(30.5f, 10.5f)};
  const Branch b[] = {main_river, tributary};
  const RiverLevels lv = river_levels(p, b, PathDefaults{});
  // The tributary's samples follow those of the main river, so the main river's sample count is
  // the index of the tributary's first one.
  const size_t first_of_tributary = path::sample_path(main_river, PathDefaults{}).size();
  float main_low = 1e9f;
  for (size_t q = 0; q < first_of_tributary; ++q) {
    const float dx = lv.samples[q].x - 30.5f, dz = lv.samples[q].z - 50.5f;
    if (dx * dx + dz * dz <= 3.5f * 3.5f) main_low = std::min(main_low, lv.levels[q]);
  }
  // The start takes the lowest main level within 3.5 blocks of the junction, compared exactly
  // because it is that same value.
  EXPECT_EQ(lv.levels[first_of_tributary], main_low);
}

}  // namespace
}  // namespace quarrend::core::river
