/*
 * Runs curve_cells over small flat or ramped maps and checks which cells a path lists, in what
 * order and with what weight. Tests build points with pt and pass their branches through cells_of,
 * which supplies default widths and an empty constraint set unless told otherwise. The last test
 * hands the list to the paint operation and compares the map with a clone taken beforehand.
 */
#include "core/curve/curve_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/edit/paint_ops.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::curve {
namespace {

// Leaves the optional members unset, so the width comes from PathDefaults unless a test sets it on
// the point.
PathPoint pt(float x, float z) { return PathPoint{x, z, std::nullopt, std::nullopt, std::nullopt}; }

std::vector<CellWeight> cells_of(const TerrainProject& p, const std::vector<std::vector<PathPoint>>& branches,
                                PathDefaults d = {}, brush::ConstraintSet c = {}) {
  // The spans only view the vectors in branches, which must therefore stay alive and unchanged
  // until curve_cells returns.
  std::vector<std::span<const PathPoint>> spans(branches.begin(), branches.end());
  return curve_cells(p, spans, d, c);
}

TEST(CurveCells, CoversTheCellsWithinHalfTheWidthOnceInRowOrder) {
  const TerrainProject p = TerrainProject::new_flat(64, 32).value();
  const std::vector<CellWeight> cells = cells_of(p, {{pt(10.5f, 10.5f), pt(30.5f, 10.5f)}});
  ASSERT_FALSE(cells.empty());
  for (size_t i = 1; i < cells.size(); ++i) {
    // The comparison is strict, so a cell listed twice fails as surely as one out of order.
    const bool ordered = cells[i - 1].z < cells[i].z || (cells[i - 1].z == cells[i].z && cells[i - 1].x < cells[i].x);
    ASSERT_TRUE(ordered) << i;
  }
  for (const CellWeight& c : cells) EXPECT_EQ(c.weight, 1.0f);
  // Inside the segment every column holds exactly rows 7 … 13.
  for (uint64_t x = 12; x <= 29; ++x) {
    // These columns lie clear of both ends, so only the distance across the path counts: the
    // centre of row 7 is 3 from z = 10.5, that of row 6 is 4.
    std::vector<uint64_t> rows;
    for (const CellWeight& c : cells) {
      if (c.x == x) rows.push_back(c.z);
    }
    EXPECT_EQ(rows, (std::vector<uint64_t>{7, 8, 9, 10, 11, 12, 13})) << x;
  }
  // Rounded ends: the corner cells beyond the end points stay out.
  for (const CellWeight& c : cells) EXPECT_FALSE((c.x == 7 || c.x == 34) && (c.z == 7 || c.z == 13));
}

TEST(CurveCells, MarksTheCellUnderEverySampleAndClampsIntoTheMap) {
  const TerrainProject p = TerrainProject::new_flat(40, 40).value();
  PathDefaults thin;
  thin.width = 1.0f;
  const std::vector<CellWeight> diagonal = cells_of(p, {{pt(2.2f, 2.9f), pt(12.7f, 9.1f)}}, thin);
  const auto has = [&](const std::vector<CellWeight>& cs, uint64_t x, uint64_t z) {
    for (const CellWeight& c : cs) {
      if (c.x == x && c.z == z) return true;
    }
    return false;
  };
  // Samples belong to the cell they fall in, not the nearest corner: (2.2, 2.9) is cell (2, 2) and
  // not (2, 3).
  EXPECT_TRUE(has(diagonal, 2, 2));
  EXPECT_TRUE(has(diagonal, 12, 9));
  const std::vector<CellWeight> leaving = cells_of(p, {{pt(35.5f, 20.5f), pt(45.5f, 20.5f)}}, thin);
  // The path runs on to x = 45.5, but the last column of the 40-wide map must still be covered.
  EXPECT_TRUE(has(leaving, 39, 20));
  EXPECT_TRUE(cells_of(p, {{pt(5, 5)}}).empty());
  EXPECT_TRUE(cells_of(p, {}).empty());
  // Clamping must not drag a path that lies wholly outside onto the map's border. A lone point and
  // an empty branch list give nothing either.
  EXPECT_TRUE(cells_of(p, {{pt(-500, -500), pt(-400, -500)}}).empty());
}

TEST(CurveCells, FiltersByAnyOrAllConstraints) {
  TerrainProject p = TerrainProject::new_flat(32, 32).value();
  for (uint64_t z = 0; z < 32; ++z) {
    // Height equals the column, so an altitude band selects a range of x.
    for (uint64_t x = 0; x < 32; ++x) p.set_height_at(x + z * 32, static_cast<float>(x));
  }
  using brush::resolved::Altitude;
  // No height exceeds 31, so the first band fails everywhere: Any is decided by the second band
  // alone, and All must reject every cell.
  brush::ConstraintSet any{{Altitude{100, 200}, Altitude{0, 15}}, brush::ConstraintLogic::Any};
  const std::vector<std::vector<PathPoint>> line = {{pt(4.5f, 16), pt(28.5f, 16)}};
  const std::vector<CellWeight> only_low = cells_of(p, line, {}, any);
  ASSERT_FALSE(only_low.empty());
  for (const CellWeight& c : only_low) EXPECT_LE(c.x, 15u);
  brush::ConstraintSet all = any;
  all.logic = brush::ConstraintLogic::All;
  EXPECT_TRUE(cells_of(p, line, {}, all).empty());
}

TEST(CurveCells, SurvivesHostilePaths) {
  const TerrainProject p = TerrainProject::new_flat(50, 50).value();
  PathPoint huge = pt(25, 25);
  huge.width = 1e30f;
  const float nan = std::nanf("");
  const std::vector<std::vector<PathPoint>> cases = {
      {pt(nan, 1), pt(2, nan)}, {pt(INFINITY, 1), pt(-INFINITY, 3)}, {huge, pt(26, 25)}, {pt(3, 3), pt(3, 3)},
  };
  for (const auto& c : cases) {
    const std::vector<CellWeight> cells = cells_of(p, {c});
    // 2500 is the whole 50 × 50 map. Which cells come out is left open; the list just has to stay
    // bounded and on the map for NaN, infinite, oversized and coincident points.
    EXPECT_LE(cells.size(), 2500u);
    for (const CellWeight& cell : cells) EXPECT_TRUE(cell.x < 50 && cell.z < 50);
  }
}

// Painting the listed cells changes exactly those cells.
TEST(CurveCells, PaintedWithTheCellListPaintChangeExactlyThoseCells) {
  TerrainProject p = TerrainProject::new_flat(48, 40).value();
  const TerrainProject before = p.clone().value();
  PathDefaults wide;
  wide.width = 5.5f;
  const std::vector<std::vector<PathPoint>> branches = {{pt(3.2f, 4.7f), pt(20.1f, 30.3f), pt(44.9f, 12.4f)},
                                                        {pt(20.1f, 30.3f), pt(10.0f, 38.0f), pt(-6.0f, 45.0f)}};
  const std::vector<CellWeight> cells = cells_of(p, branches, wide);
  // A near-empty list would make the comparison below prove very little.
  ASSERT_GT(cells.size(), 100u);
  (void)paint_ops::apply_paint_cells(p, cells, paint_ops::MaterialTarget{3});
  std::vector<uint8_t> listed(48 * 40, 0);
  for (const CellWeight& c : cells) listed[c.x + c.z * 48] = 1;
  for (uint64_t i = 0; i < 48 * 40; ++i) {
    // Checks both directions: a listed cell must change and an unlisted one must not. This works
    // only while material 3 differs from what new_flat lays down.
    EXPECT_EQ(p.surface_at(i) != before.surface_at(i), listed[i] == 1) << i % 48 << "," << i / 48;
  }
}

}  // namespace
}  // namespace quarrend::core::curve
