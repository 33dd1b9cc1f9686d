/*
 * Applies single erosion dabs to small maps of noise hills and checks which cells may change, by
 * how much and on which storage. Each dab takes two steps: erosion_rect turns centre, radius and
 * rotation into an optional rectangle of cells, clipped to the map, and apply_erosion_dab then
 * works on that rectangle. Both steps must be given the same centre, radius and rotation, or the
 * window and the footprint disagree. Where a test needs a baseline, it copies the map before the
 * dab and compares cell by cell.
 */
#include "core/edit/erosion_brush.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/noise.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core {
namespace {

// A mask whose left half (u < 0) is 0: a footprint that shows its rotation.
brush::Brush half_brush() {
  // With n = 33 the centre column is 16 and the ones start at column 17, so the centre itself
  // stays 0. That is why the constraint test below expects changes from x = 49 on, not from the
  // dab's own column 48.
  const size_t n = 33;
  std::vector<float> mask(n * n, 0.0f);
  for (size_t z = 0; z < n; ++z) {
    for (size_t x = n / 2 + 1; x < n; ++x) mask[x + z * n] = 1.0f;
  }
  return brush::Brush{"half", std::move(mask), n, brush::next_brush_id()};
}

brush::Brush full_brush() { return brush::Brush{"full", std::vector<float>(9, 1.0f), 3, brush::next_brush_id()}; }

// The noise seed is fixed, so two maps of equal size get equal hills. Heights swing around 70,
// which puts ground on both sides of the water level 62 and of the altitude bound 75.
void fill_hills(TerrainProject& p) {
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const float h = 70.0f + 40.0f * noise::simplex_seeded(4, static_cast<float>(x) * 0.03f, static_cast<float>(z) * 0.03f);
      p.set_height_at(x + z * p.width, h);
    }
  }
}

erosion::ErosionParams strong() {
  erosion::ErosionParams e;
  e.strength = 1.0f;
  e.smoothing = 0.5f;
  e.water_level = 62.0f;
  return e;
}

// Stricter than ==: 0.0f and -0.0f count as different, and a NaN with an unchanged bit pattern
// counts as equal.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ErosionRect, IsTheRotatedReachClippedToTheMap) {
  TerrainProject p = TerrainProject::new_flat(100, 80).value();
  const brush::Brush b = full_brush();
  // Both ends are inclusive: 50 ± 10 gives columns 40 to 60. At centre (2, 79) below, the start
  // column −8 is clipped to 0 and the end row 89 to 79.
  EXPECT_EQ(erosion_rect(p, 50, 40, b, 10, 0.0f), (CellRect{40, 30, 60, 50}));
  EXPECT_EQ(erosion_rect(p, 2, 79, b, 10, 0.0f), (CellRect{0, 69, 12, 79}));
  EXPECT_FALSE(erosion_rect(p, 500, 40, b, 10, 0.0f));
  EXPECT_FALSE(erosion_rect(p, INT64_MAX, 40, b, 1000, 0.7f));
  // Left of the map the far end is held at column 0, as for every brush dab.
  EXPECT_EQ(erosion_rect(p, -30, 40, b, 10, 0.0f), (CellRect{0, 30, 0, 50}));
  // Centre and radius at the limits of their types must still give a defined rectangle, so the
  // reach may not wrap around when it is added to the centre.
  EXPECT_EQ(erosion_rect(p, INT64_MAX, INT64_MIN, b, UINT64_MAX, 0.7f), (CellRect{0, 0, 99, 0}));
  const std::optional<CellRect> all = erosion_rect(p, 50, 40, b, UINT64_MAX, 0.0f);
  EXPECT_EQ(all, (CellRect{0, 0, 99, 79}));
}

TEST(ApplyErosionDab, ChangesOnlyMaskedCellsThatPassTheConstraints) {
  TerrainProject p = TerrainProject::new_flat(96, 96).value();
  fill_hills(p);
  const TerrainProject before = p.clone().value();
  const brush::Brush b = half_brush();
  const ErosionDab dab{48, 48, 20, 1.0f, 0.0f};
  brush::ConstraintSet only_high{{brush::resolved::Altitude{75, 400}}, brush::ConstraintLogic::All};
  const CellRect rect = erosion_rect(p, dab.x, dab.z, b, dab.radius, dab.rotation).value();
  ASSERT_TRUE(apply_erosion_dab(p, rect, dab, strong(), b, only_high));
  EXPECT_TRUE(p.range_stale());
  size_t changed = 0;
  for (uint64_t z = 0; z < 96; ++z) {
    for (uint64_t x = 0; x < 96; ++x) {
      const uint64_t i = x + z * 96;
      // Repeats the dab's own conditions from outside: active half of the mask, inside the
      // rectangle, and high enough. The height is read from the copy, because the dab may have
      // moved a cell across 75.
      const bool may = x > 48 && x >= rect.x0 && x <= rect.x1 && z >= rect.z0 && z <= rect.z1 &&
                       before.get(x, z) >= 75;
      if (!may) {
        ASSERT_TRUE(same_bits(p.height_at(i), before.height_at(i))) << x << "," << z;
      } else if (p.height_at(i) != before.height_at(i)) {
        ++changed;
      }
    }
  }
  // Without a lower bound the test would also pass for a dab that does nothing.
  EXPECT_GT(changed, 50u);
}

TEST(ApplyErosionDab, RotatesTheFootprintWithTheBrush) {
  TerrainProject p = TerrainProject::new_flat(96, 96).value();
  fill_hills(p);
  const TerrainProject before = p.clone().value();
  const brush::Brush b = half_brush();
  const ErosionDab dab{48, 48, 20, 1.0f, static_cast<float>(M_PI / 2)};
  const CellRect rect = erosion_rect(p, dab.x, dab.z, b, dab.radius, dab.rotation).value();
  ASSERT_TRUE(apply_erosion_dab(p, rect, dab, strong(), b, brush::ConstraintSet{}));
  // Turned a quarter, the mask's active half covers z < 48: u = dz there, v = −dx.
  size_t north = 0, south = 0;
  for (uint64_t z = 0; z < 96; ++z) {
    for (uint64_t x = 0; x < 96; ++x) {
      if (p.height_at(x + z * 96) == before.height_at(x + z * 96)) continue;
      (z < 48 ? north : south) += 1;
    }
  }
  // After the quarter turn the changed cells lie at z >= 48 and none north of it; row 48 counts as
  // south.
  EXPECT_EQ(north, 0u);
  EXPECT_GT(south, 50u);
}

TEST(ApplyErosionDab, ChangesNothingWithoutStrengthOrSmoothingAndStaysInTheHeightBounds) {
  TerrainProject p = TerrainProject::new_flat(64, 64).value();
  fill_hills(p);
  const TerrainProject before = p.clone().value();
  const brush::Brush b = full_brush();
  erosion::ErosionParams none = strong();
  none.strength = 0.0f;
  none.smoothing = 0.0f;
  const ErosionDab dab{0, 0, 12, 2.0f, 0.0f};  // a corner: the window is clipped to the map
  const CellRect rect = erosion_rect(p, 0, 0, b, 12, 0.0f).value();
  ASSERT_TRUE(apply_erosion_dab(p, rect, dab, none, b, brush::ConstraintSet{}));
  for (uint64_t i = 0; i < 64 * 64; ++i) ASSERT_TRUE(same_bits(p.height_at(i), before.height_at(i)));

  // The previous dab changed no bit, so the copy is still the right baseline. Many hills already
  // lie outside 60 to 80 and may stay there if untouched, hence the check looks at changed cells
  // alone.
  p.min_height = 60;
  p.max_height = 80;
  ASSERT_TRUE(apply_erosion_dab(p, rect, dab, strong(), b, brush::ConstraintSet{}));
  for (uint64_t z = rect.z0; z <= rect.z1; ++z) {
    for (uint64_t x = rect.x0; x <= rect.x1; ++x) {
      const float h = p.height_at(x + z * 64);
      if (h != before.height_at(x + z * 64)) {
        EXPECT_GE(h, 60.0f);
        EXPECT_LE(h, 80.0f);
      }
    }
  }
  // A map narrower than 3 cells comes back from the simulation unchanged.
  TerrainProject thin = TerrainProject::new_flat(2, 40).value();
  fill_hills(thin);
  const std::vector<float> thin_before = thin.heights_rect(0, 0, 2, 40);
  const CellRect thin_rect = erosion_rect(thin, 1, 20, b, 5, 0.0f).value();
  ASSERT_TRUE(apply_erosion_dab(thin, thin_rect, ErosionDab{1, 20, 5, 1.0f, 0.0f}, strong(), b, brush::ConstraintSet{}));
  EXPECT_EQ(thin.heights_rect(0, 0, 2, 40), thin_before);
}

TEST(ApplyErosionDab, GivesEqualHeightsOnDenseAndPagedProjects) {
  const uint64_t w = 600, d = 90;  // two tiles across
  TerrainProject dense = TerrainProject::new_flat(w, d).value();
  TerrainProject paged = TerrainProject::new_flat_auto(w, d, 1).value().project;
  ASSERT_TRUE(paged.is_paged());
  fill_hills(dense);
  fill_hills(paged);
  const brush::Brush b = full_brush();
  // Radius 25 around x = 510 needs cells from both tiles, so a paged read or write that stops at
  // the border would show in the exact comparison below.
  const ErosionDab dab{510, 45, 25, 1.5f, 0.3f};  // across the tile border at x = 512
  for (TerrainProject* p : {&dense, &paged}) {
    const CellRect rect = erosion_rect(*p, dab.x, dab.z, b, dab.radius, dab.rotation).value();
    ASSERT_TRUE(apply_erosion_dab(*p, rect, dab, strong(), b, brush::ConstraintSet{}));
  }
  EXPECT_EQ(dense.heights_rect(0, 0, w, d), paged.heights_rect(0, 0, w, d));
}

}  // namespace
}  // namespace quarrend::core
