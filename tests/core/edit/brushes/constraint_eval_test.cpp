// The per-cell constraint test and near-layer masks, on dense and paged projects.
#include "core/edit/brushes/constraint_eval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>

#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"

namespace quarrend::core::brush {
namespace {

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

// With a single member under All, the set's verdict is that constraint's own.
ConstraintSet one(Constraint c) { return ConstraintSet{{std::move(c)}, ConstraintLogic::All}; }

TEST(ConstraintPasses, AltitudeUsesBlockHeights) {
  TerrainProject p = flat(1, 1);
  struct Case {
    float height;
    int16_t min, max;
    bool passes;
  };
  // Heights round to the nearest block with halves away from zero before the inclusive comparison:
  // 61.5 becomes 62, 62.5 becomes 63 and -0.5 becomes -1. 40000 saturates at 32767 and NaN counts
  // as 0. Bounds given in reverse, 20 to 5, pass nothing rather than being swapped.
  const Case cases[] = {
      {61.5f, 62, 62, true},   {62.49f, 62, 62, true},  {62.5f, 62, 62, false}, {61.49f, 62, 62, false},
      {-0.5f, -1, -1, true},   {0.49f, 0, 0, true},     {40000.0f, 32767, 32767, true},
      {NAN, 0, 0, true},       {10.0f, 20, 5, false},
  };
  for (const Case& c : cases) {
    p.set_height_at(0, c.height);
    EXPECT_EQ(constraint_passes(p, 0, 0, resolved::Altitude{c.min, c.max}), c.passes) << c.height;
  }
}

TEST(ConstraintPasses, WaterLevelsOfTheTable) {
  TerrainProject p = flat(1, 1);
  struct Case {
    int16_t local;
    int16_t sea;
    float height;
    int16_t level;
    bool under;
  };
  // A cell is under water when its rounded block height is below the level: 61.4 gives 61 < 62,
  // while 61.5 gives 62 and is dry. A local 70 overrides the sea and a local 50 yields to it, yet
  // 0 and -100 are used as they stand. For -20060 the result depends on the sea level: 62 at sea
  // 62, but 10 at sea 60.
  const Case cases[] = {
      {kNoLocalWater, 62, 61.4f, 62, true}, {kNoLocalWater, 62, 61.5f, 62, false}, {70, 62, 65.0f, 70, true},
      {50, 62, 10.0f, 62, true},            {-100, 62, 10.0f, -100, false},       {-20060, 62, 10.0f, 62, true},
      {-20060, 60, 10.7f, 10, false},       {0, 62, -3.0f, 0, true},
  };
  // Each row overwrites the local water, the sea level and the height of the same cell, so no row
  // depends on the one before.
  for (const Case& c : cases) {
    p.set_tile_water_at(0, c.local);
    p.water_level = c.sea;
    p.set_height_at(0, c.height);
    EXPECT_EQ(cell_water_level(p, 0), c.level) << c.local << " " << c.sea;
    EXPECT_EQ(constraint_passes(p, 0, 0, resolved::Water{false}), c.under) << c.local << " " << c.sea;
    EXPECT_EQ(constraint_passes(p, 0, 0, resolved::Water{true}), !c.under) << c.local << " " << c.sea;
  }
}

TEST(ConstraintPasses, LayerRowsOnPlanesAndStacks) {
  TerrainProject p = flat(3, 1);
  p.set_surface_at(1, 4);
  p.stack_grid_mut(LayerKind::GroundCover).add_layer(2, 5, 0);  // alpha 0 still counts
  struct Case {
    LayerRef target;
    bool exclude;
    bool expected[3];
  };
  // Only cell 1 has surface 4 and only cell 2 has a cover layer. For the stack kinds, index 0
  // stands for an empty stack, so Cover(0) passes cells 0 and 1, and Object(0) passes everywhere.
  // The exclude flag inverts the answer.
  const Case cases[] = {
      {LayerRef::Material(4), false, {false, true, false}},
      {LayerRef::Material(4), true, {true, false, true}},
      {LayerRef::Cover(5), false, {false, false, true}},
      {LayerRef::Cover(0), false, {true, true, false}},
      {LayerRef::Cover(0), true, {false, false, true}},
      {LayerRef::Object(0), false, {true, true, true}},
      {LayerRef::Biome(0), false, {true, true, true}},
  };
  for (const Case& c : cases) {
    for (uint64_t x = 0; x < 3; ++x) {
      EXPECT_EQ(constraint_passes(p, x, 0, resolved::Layer{c.target, c.exclude}), c.expected[x])
          << rec::to_json_text(c.target) << " exclude " << c.exclude << " x " << x;
    }
  }
}

TEST(ConstraintPasses, SlopeAtACornerAndNanBounds) {
  TerrainProject p = flat(2, 1);
  p.set_height_at(0, 0.0f);
  p.set_height_at(1, 1.0f);
  // At x = 0 the west neighbour is the cell itself: gx = (1 - 0) / 2.
  const float expected = std::atan(0.5f) * 57.29578f;
  // Minimum and maximum both equal the slope, about 26.57 degrees, so this passes only with
  // inclusive bounds and an identical float result; changing the conversion factor on one side
  // could break it.
  EXPECT_TRUE(constraint_passes(p, 0, 0, resolved::Slope{expected, expected}));
  // A NaN bound on either side passes nothing, unlike a NaN height, which is read as 0.
  EXPECT_FALSE(constraint_passes(p, 0, 0, resolved::Slope{NAN, 90.0f}));
  EXPECT_FALSE(constraint_passes(p, 0, 0, resolved::Slope{0.0f, NAN}));
}

TEST(ConstraintPasses, EmptySetsAndLogic) {
  TerrainProject p = flat(1, 1);
  // A set without constraints accepts the cell under both logics; a plain "any member passes" loop
  // would reject it under Any.
  EXPECT_TRUE(cell_passes(p, 0, 0, ConstraintSet{{}, ConstraintLogic::All}));
  EXPECT_TRUE(cell_passes(p, 0, 0, ConstraintSet{{}, ConstraintLogic::Any}));
  const Constraint yes = resolved::Water{true};   // a dry cell passes
  const Constraint no = resolved::Water{false};
  EXPECT_FALSE(cell_passes(p, 0, 0, ConstraintSet{{yes, no}, ConstraintLogic::All}));
  EXPECT_TRUE(cell_passes(p, 0, 0, ConstraintSet{{no, yes}, ConstraintLogic::Any}));
  EXPECT_FALSE(cell_passes(p, 0, 0, ConstraintSet{{no, no}, ConstraintLogic::Any}));
  // A newly built mask has no cell selected, so a constraint that asks for selected cells rejects
  // this one.
  const auto empty = std::make_shared<const SelectionMask>(1, 1);
  EXPECT_FALSE(cell_passes(p, 0, 0, one(resolved::Selection{false, empty})));
}

TEST(NearLayerMask, DistancesAndExclusion) {
  TerrainProject p = flat(5, 5);
  p.stack_grid_mut(LayerKind::Feature).add_layer(2 + 2 * 5, 3, 255);
  // Each call computes a fresh mask from the project as it is at that moment, so the feature at
  // (2, 2) has to be added first.
  auto near = [&](uint8_t dist) {
    return std::make_shared<const std::vector<uint8_t>>(near_layer_mask(p, LayerRef::Feature(3), dist));
  };
  // Diagonal neighbour (3, 3): distance sqrt 2.
  EXPECT_FALSE(constraint_passes(p, 3, 3, resolved::Near{false, std::nullopt, near(1)}));
  EXPECT_TRUE(constraint_passes(p, 3, 3, resolved::Near{false, std::nullopt, near(2)}));
  EXPECT_TRUE(constraint_passes(p, 3, 3, resolved::Near{true, std::nullopt, near(1)}));
  // dist 0 passes only the target's own cells, and none of them once those are excluded.
  EXPECT_TRUE(constraint_passes(p, 2, 2, resolved::Near{false, std::nullopt, near(0)}));
  EXPECT_FALSE(constraint_passes(p, 2, 1, resolved::Near{false, std::nullopt, near(0)}));
  // The second field names a layer whose own cells are rejected even though the mask marks them.
  EXPECT_FALSE(constraint_passes(p, 2, 2, resolved::Near{false, LayerRef::Feature(3), near(0)}));
  // A target no cell carries: nothing is near.
  const auto none = std::make_shared<const std::vector<uint8_t>>(near_layer_mask(p, LayerRef::Feature(9), 255));
  for (uint64_t i = 0; i < 25; ++i) {
    EXPECT_FALSE(constraint_passes(p, i % 5, i / 5, resolved::Near{false, std::nullopt, none}));
    // With nothing near, the inverted form passes everywhere, and excluding a layer that no cell
    // carries removes no cell.
    EXPECT_TRUE(constraint_passes(p, i % 5, i / 5, resolved::Near{true, LayerRef::Feature(9), none}));
  }
  // Index 0 of a stack category seeds nothing; a mask shorter than the map is "not near" past its end.
  EXPECT_EQ(near_layer_mask(p, LayerRef::Feature(0), 255), std::vector<uint8_t>(25, 0));
  // Cell (4, 4) has index 24 but the mask holds 3 entries, so the lookup must check the length
  // before reading.
  const auto shorter = std::make_shared<const std::vector<uint8_t>>(3, 1);
  EXPECT_FALSE(constraint_passes(p, 4, 4, resolved::Near{false, std::nullopt, shorter}));
}

// Visits every cell tile by tile, so that a paged project with room for one tile loads each once.
template <class F>
void tile_major(uint64_t w, uint64_t d, uint64_t step, F&& f) {
  // Tiles are 512 cells wide and the border ones are clipped to the map. Stepping restarts at each
  // tile's origin, so with step 3 the second tile begins at 512, not 513. Plain row order would
  // cross between tiles on every row and reload them each time.
  for (uint64_t tz = 0; tz < d; tz += 512) {
    for (uint64_t tx = 0; tx < w; tx += 512) {
      for (uint64_t z = tz; z < std::min(tz + 512, d); z += step) {
        for (uint64_t x = tx; x < std::min(tx + 512, w); x += step) f(x, z);
      }
    }
  }
}

// The same pseudo-random terrain, stacks and water written into a dense project and into a paged
// one whose budget is below one tile.
void fill(TerrainProject& p) {
  tile_major(p.width, p.depth, 1, [&](uint64_t x, uint64_t z) {
    const uint64_t i = x + z * p.width;
    // The values depend only on the cell index, so both projects receive the same data whatever
    // their storage. Adding 1 keeps cell 0 from hashing to 0, and the unsigned product wraps by
    // definition.
    const uint64_t r = (i + 1) * 0x9e3779b97f4a7c15ull;
    // Keeps two bits, giving 0 to 3, so a test for 0 picks roughly one cell in four.
    const auto byte = [&](int shift) { return static_cast<uint8_t>((r >> shift) & 3); };
    // Heights run from 55.00 to 69.99, on both sides of the altitude and water levels tested
    // below.
    p.set_height_at(i, 55.0f + static_cast<float>((r >> 40) % 1500) / 100.0f);
    p.set_surface_at(i, byte(20));
    p.set_biome_at(i, byte(24));
    if (byte(28) == 0) p.set_tile_water_at(i, static_cast<int16_t>(64 + byte(32)));
    if (byte(36) == 0) p.stack_grid_mut(LayerKind::GroundCover).add_layer(static_cast<uint32_t>(i), 1, 128);
  });
}

TEST(ConstraintPasses, DenseAndPagedProjectsAgree) {
  const uint64_t w = 530, d = 520;  // crosses a tile border on both axes
  TerrainProject dense = flat(w, d);
  TerrainProject paged = TerrainProject::new_flat_auto(w, d, 1).value().project;
  // Without this check, two dense projects could be compared with each other and the test would
  // prove nothing about paging.
  ASSERT_TRUE(paged.is_paged());
  fill(dense);
  fill(paged);
  for (const LayerRef target : {LayerRef::Cover(1), LayerRef::Material(2), LayerRef::Biome(0)}) {
    EXPECT_EQ(near_layer_mask(dense, target, 3), near_layer_mask(paged, target, 3));
  }
  const ConstraintPreset preset{ConstraintLogic::Any,
                                {row::Altitude{60, 62}, row::Slope{5.0f, 40.0f}, row::Layer{LayerRef::Cover(0), false},
                                 row::Water{false}, row::Near{LayerRef::Material(3), 2, true, true}}};
  // The preset is resolved once per project, so that each near mask comes from that project's own
  // storage. Both sets keep the preset's order, which lets index k pair them up.
  const ConstraintSet a = resolve(preset, dense);
  const ConstraintSet b = resolve(preset, paged);
  size_t differing = 0;
  tile_major(w, d, 3, [&](uint64_t x, uint64_t z) {
    // Constraints are compared one by one as well as through the set, because under Any a mismatch
    // in one can be hidden by another that passes.
    for (size_t k = 0; k < a.constraints.size(); ++k) {
      differing += constraint_passes(dense, x, z, a.constraints[k]) != constraint_passes(paged, x, z, b.constraints[k]);
    }
    differing += cell_passes(dense, x, z, a) != cell_passes(paged, x, z, b);
  });
  EXPECT_EQ(differing, 0u);
  // Read last, so the counter covers the filling, the near masks and the comparison.
  EXPECT_EQ(paged.paging_faults(), 0u);
}

}  // namespace
}  // namespace quarrend::core::brush
