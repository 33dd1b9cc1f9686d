#include "core/river/carve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "river_fixtures.hpp"
#include "core/project/water_level.hpp"

namespace quarrend::core::river {
namespace {

using fixtures::flat;
using fixtures::pt;

struct Straight {
  TerrainProject project = flat(64, 32, 70.0f);
  std::vector<PathPoint> line = {pt(10.5f, 16), pt(50.5f, 16)};
  PathDefaults defaults;

  std::optional<CellRect> carve() {
    const Branch b[] = {line};
    return apply_river(project, b, defaults);
  }
  float h(uint64_t x, uint64_t z) const { return project.height_at(x + z * 64); }
  int16_t water(uint64_t x, uint64_t z) const { return project.tile_water_at(x + z * 64); }
};

TEST(ApplyRiver, CarvesAStraightBedAndFillsIt) {
  Straight s;
  const std::optional<CellRect> rect = s.carve();
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, (CellRect{1, 7, 60, 25}));  // the work box (pad 8) grown by one
  EXPECT_TRUE(s.project.range_dirty);
  for (uint64_t x = 20; x <= 40; ++x) {
    EXPECT_EQ(s.h(x, 15), 67.0f) << x;  // within 0.75 of the centre line
    EXPECT_EQ(s.h(x, 16), 67.0f) << x;
    EXPECT_EQ(s.h(x, 12), 70.0f) << x;  // the bed's edge
    EXPECT_EQ(s.h(x, 10), 70.0f) << x;  // the bank band: ground at the bank level stays
    for (uint64_t z = 12; z <= 19; ++z) {
      const bool filled = std::round(s.h(x, z)) <= 69.0f;
      EXPECT_EQ(s.water(x, z), filled ? 69 : kNoLocalWater) << x << "," << z;
    }
  }
}

TEST(ApplyRiver, AFullWaterLineRaisesTheSurfaceToTheBank) {
  Straight s;
  s.defaults.water = 1.0f;
  ASSERT_TRUE(s.carve());
  EXPECT_EQ(s.h(30, 16), 67.0f);
  EXPECT_EQ(s.water(30, 16), 70);
}

TEST(ApplyRiver, KeepsLowerBedsAndHigherWaterAndTheLowestAllowedHeight) {
  Straight s;
  // Row 15 lies in the bed but no bank probe of a centre line at z = 16.0 reads it.
  s.project.set_height_at(30 + 15 * 64, 65.0f);
  s.project.set_tile_water_at(31 + 16 * 64, 75);
  s.project.min_height = 68;
  ASSERT_TRUE(s.carve());
  EXPECT_EQ(s.h(30, 15), 65.0f);
  EXPECT_EQ(s.water(30, 15), 69);
  EXPECT_EQ(s.water(31, 16), 75);
  for (uint64_t x = 12; x <= 50; ++x) {
    for (uint64_t z = 8; z <= 24; ++z) {
      if (x != 30 || z != 15) {
        EXPECT_GE(s.h(x, z), 68.0f) << x << "," << z;
      }
    }
  }
}

TEST(ApplyRiver, ChangesNothingForPathsOffTheMapOrTooShort) {
  Straight s;
  s.line = {pt(-100, -100), pt(-60, -100)};
  EXPECT_FALSE(s.carve());
  s.line = {pt(10, 10)};
  EXPECT_FALSE(s.carve());
  s.line = {};
  EXPECT_FALSE(s.carve());
  EXPECT_FALSE(s.project.range_dirty);
}

// Containment on a hand-made state: water at 69 in column 5, the changed cells there.
struct Pool {
  TerrainProject project = flat(12, 12, 70.0f);
  CellRect box{3, 3, 8, 8};
  std::vector<uint8_t> changed = std::vector<uint8_t>(36, 0);

  Pool() {
    for (uint64_t z = 3; z <= 8; ++z) {
      set(5, z, 60.0f, 69);
      changed[(5 - 3) + (z - 3) * 6] = 1;
    }
  }
  void set(uint64_t x, uint64_t z, float h, int16_t water) {
    project.set_height_at(x + z * 12, h);
    project.set_tile_water_at(x + z * 12, water);
  }
  float h(uint64_t x, uint64_t z) const { return project.height_at(x + z * 12); }
};

TEST(ContainWater, RaisesDryBordersButNeverWetOrDrainedCells) {
  Pool p;
  p.set(4, 5, 68.0f, kNoLocalWater);  // dry, rounded 68: raised to 69
  p.set(6, 5, 68.4f, -20000);         // a drained mark: kept
  p.set(4, 7, 61.0f, 65);             // wet (surface 65): kept
  const CellRect out = contain_water(p.project, p.box, p.changed, CellRect{2, 2, 9, 9});
  EXPECT_EQ(out, (CellRect{2, 2, 9, 9}));
  EXPECT_EQ(p.h(4, 5), 69.0f);
  EXPECT_EQ(p.h(6, 5), 68.4f);
  EXPECT_EQ(p.h(4, 7), 61.0f);
  EXPECT_EQ(p.h(6, 7), 70.0f);  // already above the surface
}

TEST(ContainWater, RaisesTheBordersNearAStepDownOneBlockMore) {
  Pool p;
  for (uint64_t x = 0; x < 12; ++x) {
    for (uint64_t z = 0; z < 12; ++z) {
      if (x != 5 || z < 3) p.set(x, z, 66.0f, kNoLocalWater);  // low dry banks everywhere
    }
  }
  p.set(5, 2, 60.0f, 71);  // a pond at 71 just north of the river, on the expanded box's edge
  const CellRect out = contain_water(p.project, p.box, p.changed, CellRect{2, 2, 9, 9});
  // The river (69) steps down from the pond: its borders within 7 steps want one block more.
  for (uint64_t z = 3; z <= 8; ++z) {
    EXPECT_EQ(p.h(4, z), 70.0f) << z;
    EXPECT_EQ(p.h(6, z), 70.0f) << z;
  }
  EXPECT_EQ(p.h(4, 2), 71.0f);
  EXPECT_EQ(p.h(5, 9), 70.0f);  // rounded 70 already meets the requirement
  // The pond's northern neighbour lies outside the expanded box; raising it widens the result.
  EXPECT_EQ(p.h(5, 1), 71.0f);
  EXPECT_EQ(out, (CellRect{2, 1, 9, 9}));
}

TEST(Neighbors, ListsTheFourInsideTheMapInOrder) {
  std::array<std::array<uint64_t, 2>, 4> nb;
  ASSERT_EQ(neighbors(3, 4, 10, 10, nb), 4u);
  EXPECT_EQ(nb[0], (std::array<uint64_t, 2>{2, 4}));
  EXPECT_EQ(nb[1], (std::array<uint64_t, 2>{4, 4}));
  EXPECT_EQ(nb[2], (std::array<uint64_t, 2>{3, 3}));
  EXPECT_EQ(nb[3], (std::array<uint64_t, 2>{3, 5}));
  ASSERT_EQ(neighbors(0, 9, 10, 10, nb), 2u);
  EXPECT_EQ(nb[0], (std::array<uint64_t, 2>{1, 9}));
  EXPECT_EQ(nb[1], (std::array<uint64_t, 2>{0, 8}));
}

// Seeded random rivers (branches, junctions with lakes, drained cells, paths leaving the map): the
// returned rectangle holds every cell a full comparison finds changed, and no cell ends below the
// lowest allowed height.
TEST(ApplyRiver, ReturnsARectangleHoldingEveryChangeOnRandomRivers) {
  std::mt19937 rng(3535);
  for (int round = 0; round < 30; ++round) {
    const uint64_t w = 40 + rng() % 50, d = 40 + rng() % 50;
    TerrainProject p = TerrainProject::new_flat(w, d).value();
    p.min_height = static_cast<int16_t>(50 + rng() % 10);
    std::uniform_real_distribution<float> ground(55.0f, 85.0f);
    for (uint64_t i = 0; i < w * d; ++i) {
      p.set_height_at(i, ground(rng));
      const uint32_t pick = rng() % 40;
      if (pick == 0) p.set_tile_water_at(i, static_cast<int16_t>(60 + rng() % 20));   // lakes
      if (pick == 1) p.set_tile_water_at(i, static_cast<int16_t>(-20000 - rng() % 30));  // drained
    }
    PathDefaults defaults;
    if (rng() % 2) defaults.water = static_cast<float>(rng() % 5) / 4.0f;
    defaults.width = 2.0f + static_cast<float>(rng() % 12);
    std::vector<std::vector<PathPoint>> branches(1 + rng() % 3);
    std::uniform_real_distribution<float> coord(-15.0f, static_cast<float>(std::max(w, d)) + 15.0f);
    for (auto& b : branches) {
      for (size_t k = 0, n = 2 + rng() % 4; k < n; ++k) b.push_back(pt(coord(rng), coord(rng)));
    }
    if (branches.size() > 1) branches[1].insert(branches[1].begin(), branches[0][1]);  // a junction
    std::vector<Branch> spans(branches.begin(), branches.end());

    const TerrainProject before = p.clone().value();
    const std::optional<CellRect> rect = apply_river(p, spans, defaults);
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (uint64_t z = 0; z < d; ++z) {
      for (uint64_t x = 0; x < w; ++x) {
        const uint64_t i = x + z * w;
        const bool changed = before.height_at(i) != p.height_at(i) || before.tile_water_at(i) != p.tile_water_at(i) ||
                             before.fluid_at(i) != p.fluid_at(i);
        if (changed) {
          ASSERT_TRUE(rect) << "a change without a rectangle at " << x << "," << z;
          ASSERT_TRUE(x >= rect->x0 && x <= rect->x1 && z >= rect->z0 && z <= rect->z1) << x << "," << z;
        }
        if (p.height_at(i) != before.height_at(i)) {
          ASSERT_GE(p.height_at(i), p.min_height);
        }
      }
    }
  }
}

TEST(ApplyRiver, SurvivesHostilePaths) {
  const float nan = std::nanf(""), inf = INFINITY;
  PathPoint huge = pt(20, 20);
  huge.width = 1e30f;
  PathPoint bad_width = pt(30, 30);
  bad_width.width = nan;
  bad_width.depth = -inf;
  const std::vector<std::vector<PathPoint>> cases = {
      {}, {pt(1, 1)}, {pt(5, 5), pt(5, 5), pt(5, 5)}, {pt(nan, 4), pt(8, nan)}, {pt(inf, 4), pt(-inf, 9)},
      {huge, pt(25, 22)}, {bad_width, pt(40, 30)}, {pt(-1e30f, 0), pt(1e30f, 1e30f)},
  };
  for (const auto& c : cases) {
    TerrainProject p = flat(48, 48, 70.0f);
    const Branch b[] = {c};
    const std::optional<CellRect> rect = apply_river(p, b, PathDefaults{});
    if (rect) {
      EXPECT_LE(rect->x1, 47u);
    }
  }
}

}  // namespace
}  // namespace quarrend::core::river
