// Brush footprints and the sculpt edits of a dab, on dense and paged projects, and the column-mean
// passes of the smoothing blur (correctly rounded whichever kernel runs, and over part of a grid).
#include "core/edit/brush_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

#include "../project/failing_tiles.hpp"
#include "core/edit/box_mean.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"
#include "support/scratch_file.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core::brush_ops {
namespace {

using brush::Brush;
using brush::ConstraintSet;

TerrainProject flat(uint64_t w, uint64_t d, float h = 64.0f) {
  TerrainProject p = TerrainProject::new_flat(w, d).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, h);
  return p;
}

const Brush& hard_square() {
  static const Brush b = brush::default_brushes()[3];
  return b;
}
const Brush& hard_circle() {
  static const Brush b = brush::default_brushes()[1];
  return b;
}

std::vector<CellWeight> gather(const TerrainProject& p, int64_t cx, int64_t cz, uint64_t r, const Brush& b,
                               const ConstraintSet& c = {}, float angle = 0.0f) {
  std::vector<CellWeight> out;
  brush_cells(p, out, cx, cz, r, b, c, angle);
  return out;
}

TEST(BrushCells, RowMajorInsideTheMapAndRadiusZeroIsOne) {
  const TerrainProject p = flat(10, 10);
  const std::vector<CellWeight> one = gather(p, 4, 4, 1, hard_square());
  EXPECT_EQ(one.size(), 9u);
  EXPECT_EQ(gather(p, 4, 4, 0, hard_square()), one);
  for (size_t i = 1; i < one.size(); ++i) {
    EXPECT_TRUE(one[i - 1].z < one[i].z || (one[i - 1].z == one[i].z && one[i - 1].x < one[i].x));
  }
  // Off-centre: only the cells on the map; a square that misses the map lists nothing.
  EXPECT_EQ(gather(p, -1, -1, 1, hard_square()).size(), 1u);
  EXPECT_TRUE(gather(p, -3, 4, 1, hard_square()).empty());
  EXPECT_TRUE(gather(p, 4, 12, 1, hard_square()).empty());
}

TEST(BrushCells, HostileCentresRadiiAndAngles) {
  const TerrainProject p = flat(8, 8);
  const int64_t big = std::numeric_limits<int64_t>::max(), small = std::numeric_limits<int64_t>::min();
  EXPECT_TRUE(gather(p, big, big, 3, hard_square()).empty());
  EXPECT_TRUE(gather(p, small, 0, 3, hard_square()).empty());
  EXPECT_EQ(gather(p, big, small, std::numeric_limits<uint64_t>::max(), hard_square()).size(), 64u);
  EXPECT_EQ(gather(p, 0, 0, std::numeric_limits<uint64_t>::max(), hard_square()).size(), 64u);
  EXPECT_TRUE(gather(p, 4, 4, 3, hard_square(), {}, std::numeric_limits<float>::quiet_NaN()).empty());
  EXPECT_NO_FATAL_FAILURE(gather(p, 4, 4, 3, hard_square(), {}, std::numeric_limits<float>::infinity()));
}

TEST(BrushCells, ZeroWeightsAndConstraintLogic) {
  const TerrainProject p = flat(20, 20);
  // The circle's corners weigh 0 and are never listed.
  const std::vector<CellWeight> circle = gather(p, 10, 10, 5, hard_circle());
  EXPECT_LT(circle.size(), 121u);
  for (const CellWeight& c : circle) EXPECT_GT(c.weight, 0.0f);
  const Brush clear{"clear", std::vector<float>(16, 0.0f), 4, brush::next_brush_id()};
  EXPECT_TRUE(gather(p, 10, 10, 5, clear).empty());
  const brush::Constraint fails = brush::resolved::Water{false};  // dry cells fail
  const brush::Constraint passes = brush::resolved::Water{true};
  EXPECT_EQ(gather(p, 10, 10, 5, hard_square(), ConstraintSet{{fails, passes}, brush::ConstraintLogic::Any}).size(), 121u);
  EXPECT_TRUE(gather(p, 10, 10, 5, hard_square(), ConstraintSet{{fails, passes}, brush::ConstraintLogic::All}).empty());
}

TEST(BrushCells, RotatedSquareReachesFartherThanTheDirectFootprint) {
  const TerrainProject p = flat(64, 64);
  const float quarter = std::numbers::pi_v<float> / 4.0f;
  uint64_t far = 0;
  for (const CellWeight& c : gather(p, 32, 32, 10, hard_square(), {}, quarter)) {
    far = std::max<uint64_t>(far, c.x > 32 ? c.x - 32 : 32 - c.x);
  }
  EXPECT_GE(far, 13u);
  EXPECT_LE(far, 15u);
  for (const CellWeight& c : direct_footprint(p, 32, 32, 10, hard_square(), quarter)) {
    EXPECT_LE(c.x > 32 ? c.x - 32 : 32 - c.x, 10u);
    EXPECT_LE(c.z > 32 ? c.z - 32 : 32 - c.z, 10u);
    EXPECT_GT(c.weight, 0.01f);
  }
}

TEST(BrushCells, AnglesWithTheSameKeyShareOneGrid) {
  const TerrainProject p = flat(40, 40);
  const std::vector<CellWeight> first = gather(p, 20, 20, 8, hard_square(), {}, 0.5f);
  // 0.5004 has the same key (500): the cached grid of 0.5 is used.
  EXPECT_EQ(gather(p, 20, 20, 8, hard_square(), {}, 0.5004f), first);
}

TEST(SprayHash, StableAndBounded) {
  EXPECT_EQ(spray_hash(3, 10, 20), spray_hash(3, 10, 20));
  EXPECT_NE(spray_hash(3, 10, 20), spray_hash(4, 10, 20));
  size_t passed_zero = 0;
  for (uint64_t x = 0; x < 1000; ++x) {
    const double r = spray_fraction(7, x, 1);
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 1.0);
    EXPECT_LE(r, 1.0);  // amount 1, weight 1: r <= p always holds
    passed_zero += r <= 0.0;
  }
  EXPECT_EQ(passed_zero, 0u);
}

TEST(RaiseScratch, ClampsIntoTheBoundsAndMarksTheRangeStale) {
  TerrainProject p = flat(4, 1);
  p.set_height_at(1, 320.0f);
  p.set_height_at(2, -63.5f);
  const std::vector<CellWeight> cells = {{0, 0, 1.0f}, {1, 0, 1.0f}, {2, 0, 1.0f}, {3, 0, 0.5f}};
  p.range_dirty = false;
  EXPECT_EQ(raise_scratch(p, cells, 0.0f), 0u);
  EXPECT_TRUE(p.range_stale());
  EXPECT_EQ(p.height_at(0), 64.0f);
  EXPECT_EQ(raise_scratch(p, cells, 4.0f), 0u);
  EXPECT_EQ(p.height_at(0), 68.0f);
  EXPECT_EQ(p.height_at(1), 320.0f);
  EXPECT_EQ(p.height_at(3), 66.0f);
  EXPECT_EQ(raise_scratch(p, cells, -1000.0f), 0u);
  EXPECT_EQ(p.height_at(2), -64.0f);
  // Non-finite strengths: NaN changes nothing, infinities stop at the bounds.
  EXPECT_EQ(raise_scratch(p, cells, std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(p.height_at(0), -64.0f);
  EXPECT_EQ(raise_scratch(p, cells, std::numeric_limits<float>::infinity()), 0u);
  EXPECT_EQ(p.height_at(0), 320.0f);
}

TEST(MeanColumns, TransposedBoxMeans) {
  // 3 rows × 2 columns.
  const std::vector<float> grid = {1, 10, 2, 20, 6, 60};
  const std::vector<float> t = mean_columns_transposed(grid, 3, 2, 1);
  EXPECT_EQ(t, (std::vector<float>{1.5f, 3.0f, 4.0f, 15.0f, 30.0f, 40.0f}));
  // Twice with the sides swapped: the 3 × 3 box mean in the first layout.
  const std::vector<float> box = mean_columns_transposed(t, 2, 3, 1);
  EXPECT_FLOAT_EQ(box[0], (1 + 10 + 2 + 20) / 4.0f);
}

std::vector<float> mean_pass(const std::vector<float>& grid, size_t rows, size_t cols, size_t k, MeanKernel kernel) {
  std::vector<float> out(rows * cols, 0.0f);
  column_means({grid.data(), rows, cols, k, out.data(), 0, rows, 0, cols}, kernel);
  return out;
}

void expect_same_mean_bits(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i])) << what << ", entry " << i;
  }
}

TEST(ColumnMeans, QuotientsOnATieRoundToEven) {
  // One column of three rows, k = 1: the middle row's mean is exactly halfway between two floats.
  struct Case {
    float low;     // the third row; the first two are 2 and 1
    float wanted;  // the middle row's mean
  };
  const Case cases[] = {
      {std::ldexp(3.0f, -24), 1.0f},                          // 1 + 2^-24: down to the even 1
      {std::ldexp(9.0f, -24), 1.0f + std::ldexp(1.0f, -22)},  // 1 + 3 × 2^-24: up to the even one
  };
  for (const MeanKernel kernel : {MeanKernel::Best, MeanKernel::Plain}) {
    for (const Case& c : cases) {
      const std::vector<float> means = mean_pass({2.0f, 1.0f, c.low}, 3, 1, 1, kernel);
      EXPECT_EQ(std::bit_cast<uint32_t>(means[1]), std::bit_cast<uint32_t>(c.wanted)) << c.low;
    }
  }
}

TEST(ColumnMeans, FusedAndPlainKernelsGiveTheSameBits) {
  // Floats of every magnitude from 2^-30 to 2^9, of both signs, with full mantissas, so that the
  // quotients land anywhere between two floats; columns that fill no whole group too.
  std::mt19937_64 rng(119);
  const auto value = [&] {
    const uint64_t bits = rng();
    const float mantissa = 1.0f + static_cast<float>(bits & 0x7FFFFF) * 0x1.0p-23f;
    const float v = std::ldexp(mantissa, static_cast<int>((bits >> 23) % 40) - 30);
    return (bits >> 63) != 0 ? -v : v;
  };
  struct Case {
    size_t rows, cols, k;
  };
  const Case cases[] = {{200, 37, 1}, {150, 16, 3}, {120, 40, 48}, {5, 19, 7}};
  for (const Case& c : cases) {
    std::vector<float> grid(c.rows * c.cols);
    for (float& v : grid) v = value();
    expect_same_mean_bits(mean_pass(grid, c.rows, c.cols, c.k, MeanKernel::Best),
                          mean_pass(grid, c.rows, c.cols, c.k, MeanKernel::Plain), "random floats");
  }
  const std::vector<float> non_finite = {INFINITY, 1.0f, NAN, 2.0f};
  expect_same_mean_bits(mean_pass(non_finite, 4, 1, 1, MeanKernel::Best), mean_pass(non_finite, 4, 1, 1, MeanKernel::Plain),
                        "non-finite");
  EXPECT_TRUE(std::isinf(mean_pass({INFINITY, 1.0f, 1.0f}, 3, 1, 1, MeanKernel::Best)[1]));
}

TEST(ColumnMeans, ARangeGivesTheWholePassMeansAndWritesNothingElse) {
  // Heights on a 1/64 grid: every window sum is exact, so each mean is the direct window mean.
  const size_t rows = 300, cols = 70, k = 5;
  std::vector<float> grid(rows * cols);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<float>((i * 2654435761u) % 26000) / 64.0f - 64.0f;
  std::vector<float> direct(rows * cols);
  for (size_t c = 0; c < cols; ++c) {
    for (size_t r = 0; r < rows; ++r) {
      const size_t lo = r > k ? r - k : 0, hi = std::min(rows - 1, r + k);
      double sum = 0;
      for (size_t j = lo; j <= hi; ++j) sum += grid[j * cols + c];
      direct[c * rows + r] = static_cast<float>(sum / static_cast<double>(hi - lo + 1));
    }
  }
  expect_same_mean_bits(mean_pass(grid, rows, cols, k, MeanKernel::Best), direct, "whole pass");
  struct Case {
    size_t r_lo, r_hi, c_lo, c_hi;
  };
  const Case cases[] = {{37, 211, 9, 50}, {3, rows, 0, 17}, {k, k + 1, 69, 70}, {290, 300, 16, 70}};
  const float untouched = -12345.0f;
  for (const Case& c : cases) {
    std::vector<float> out(rows * cols, untouched);
    column_means({grid.data(), rows, cols, k, out.data(), c.r_lo, c.r_hi, c.c_lo, c.c_hi});
    for (size_t col = 0; col < cols; ++col) {
      for (size_t r = 0; r < rows; ++r) {
        const bool inside = r >= c.r_lo && r < c.r_hi && col >= c.c_lo && col < c.c_hi;
        ASSERT_EQ(out[col * rows + r], inside ? direct[col * rows + r] : untouched)
            << "range from row " << c.r_lo << ", column " << c.c_lo << ": row " << r << ", column " << col;
      }
    }
  }
}

TEST(SmoothScratch, FlatStaysFlatAndBumpsSpread) {
  TerrainProject p = flat(40, 40);
  const std::vector<CellWeight> cells = gather(p, 20, 20, 6, hard_square());
  EXPECT_EQ(smooth_scratch(p, cells, 16.0f), 0u);
  for (uint64_t i = 0; i < p.cells(); ++i) ASSERT_EQ(p.height_at(i), 64.0f);
  p.set_height_at(20 + 20 * 40, 73.0f);
  EXPECT_EQ(smooth_scratch(p, cells, 16.0f), 0u);
  EXPECT_FLOAT_EQ(p.height_at(20 + 20 * 40), 65.0f);  // the 3 × 3 mean
  EXPECT_FLOAT_EQ(p.height_at(21 + 20 * 40), 65.0f);
  EXPECT_EQ(p.height_at(22 + 20 * 40), 64.0f);
  EXPECT_EQ(smooth_scratch(p, {}, 16.0f), 0u);
  const float before = p.height_at(20 + 20 * 40);
  EXPECT_EQ(smooth_scratch(p, cells, std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(p.height_at(20 + 20 * 40), before);
}

// The smoothing a dab must give, computed the slow way: every window mean summed directly in
// double over its clipped window (exact for these heights, as the running sums are), the box
// rectangle and the blend as the dab defines them.
std::vector<float> smoothed_model(const TerrainProject& p, const std::vector<CellWeight>& cells, float strength) {
  uint64_t xmin = UINT64_MAX, xmax = 0, zmin = UINT64_MAX, zmax = 0;
  for (const CellWeight& c : cells) {
    xmin = std::min(xmin, c.x), xmax = std::max(xmax, c.x);
    zmin = std::min(zmin, c.z), zmax = std::max(zmax, c.z);
  }
  const uint64_t k = std::clamp<uint64_t>((std::max(xmax - xmin, zmax - zmin) + 1) / 32, 1, 48);
  const uint64_t m = k == 1 ? 1 : 2 * k;
  const uint64_t x0 = xmin >= m ? xmin - m : 0, x1 = std::min(xmax + m, p.width - 1);
  const uint64_t z0 = zmin >= m ? zmin - m : 0, z1 = std::min(zmax + m, p.depth - 1);
  const size_t w = x1 - x0 + 1, h = z1 - z0 + 1;
  std::vector<float> grid = p.heights_rect(x0, z0, w, h);
  const std::vector<float> orig = grid;
  // One direction of the window mean, in place: along x (step 1) or along z (step w).
  auto pass = [&](bool along_x) {
    const std::vector<float> in = grid;
    for (size_t z = 0; z < h; ++z) {
      for (size_t x = 0; x < w; ++x) {
        const size_t at = along_x ? x : z, n = along_x ? w : h;
        const size_t lo = at > k ? at - k : 0, hi = std::min(n - 1, at + k);
        double sum = 0;
        for (size_t j = lo; j <= hi; ++j) sum += along_x ? in[j + z * w] : in[x + j * w];
        grid[x + z * w] = static_cast<float>(sum / static_cast<double>(hi - lo + 1));
      }
    }
  };
  for (int round = 0; round < (k > 1 ? 2 : 1); ++round) {
    pass(false);
    pass(true);
  }
  const float a = std::clamp(strength * 0.0625f, 0.0f, 1.0f);
  std::vector<float> out;
  for (const CellWeight& c : cells) {
    const size_t at = (c.x - x0) + (c.z - z0) * w;
    const float v = orig[at] + (grid[at] - orig[at]) * a * c.weight;
    out.push_back(std::clamp(v, static_cast<float>(p.min_height), static_cast<float>(p.max_height)));
  }
  return out;
}

TEST(SmoothScratch, MatchesTheDirectBoxMeanBitForBit) {
  // Heights in 1/64 steps across the whole range (some clamped by the blend), a dab big enough for
  // two passes of k = 2 that crosses a tile corner, and small dabs clipped by the map's edges.
  struct Case {
    int64_t cx, cz;
    uint64_t radius;
  };
  const Case cases[] = {{512, 500, 40}, {3, 2, 20}, {525, 515, 9}, {300, 260, 100}};
  for (const bool paged : {false, true}) {
    TerrainProject p = paged ? testing::paged_project(530, 520) : flat(530, 520);
    ASSERT_EQ(p.is_paged(), paged);
    for (uint64_t i = 0; i < p.cells(); ++i) {
      p.set_height_at(i, static_cast<float>((i * 2654435761u) % 26000) / 64.0f - 64.0f);
    }
    for (const Case& c : cases) {
      const std::vector<CellWeight> cells = gather(p, c.cx, c.cz, c.radius, hard_circle());
      const std::vector<float> want = smoothed_model(p, cells, 12.0f);
      EXPECT_EQ(smooth_scratch(p, cells, 12.0f), 0u);
      for (size_t i = 0; i < cells.size(); ++i) {
        const float got = p.height_at(cells[i].x + cells[i].z * p.width);
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want[i]))
            << "paged " << paged << ", dab at " << c.cx << ", " << c.cz << ": cell " << cells[i].x << ", " << cells[i].z;
      }
    }
  }
}

TEST(SmoothScratch, ListsInAnyOrderGiveTheCellsOfTheirLastEntries) {
  // The ordered list a gather makes is written in pieces at once; a list in another order, or one
  // naming a cell twice, must come out as the cell-by-cell write in list order would leave it.
  for (const bool paged : {false, true}) {
    const auto made = [&] {
      TerrainProject p = paged ? testing::paged_project(530, 520) : flat(530, 520);
      for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, static_cast<float>((i * 2654435761u) % 9000) / 64.0f);
      return p;
    };
    TerrainProject in_order = made(), reversed = made(), twice = made();
    const std::vector<CellWeight> cells = gather(in_order, 512, 500, 30, hard_circle());
    std::vector<CellWeight> backwards(cells.rbegin(), cells.rend());
    std::vector<CellWeight> again = cells;
    again.push_back({cells[0].x, cells[0].z, 0.0f});  // its later entry leaves the cell as it was
    const float first_before = twice.height_at(cells[0].x + cells[0].z * twice.width);
    EXPECT_EQ(smooth_scratch(in_order, cells, 12.0f), 0u);
    EXPECT_EQ(smooth_scratch(reversed, backwards, 12.0f), 0u);
    EXPECT_EQ(smooth_scratch(twice, again, 12.0f), 0u);
    EXPECT_EQ(reversed.heights_rect(480, 468, 50, 52), in_order.heights_rect(480, 468, 50, 52)) << "paged " << paged;
    EXPECT_EQ(twice.height_at(cells[0].x + cells[0].z * twice.width), first_before) << "paged " << paged;
    twice.set_height_at(cells[0].x + cells[0].z * twice.width, in_order.height_at(cells[0].x + cells[0].z * 530));
    EXPECT_EQ(twice.heights_rect(480, 468, 50, 52), in_order.heights_rect(480, 468, 50, 52)) << "paged " << paged;
  }
}

TEST(FlattenScratch, MovesTowardTheClampedTarget) {
  TerrainProject p = flat(3, 1);
  const std::vector<CellWeight> cells = {{0, 0, 1.0f}, {1, 0, 0.5f}};
  EXPECT_EQ(flatten_scratch(p, cells, 70, 0.0f), 0u);
  EXPECT_EQ(p.height_at(0), 64.0f);
  EXPECT_EQ(flatten_scratch(p, cells, 70, 16.0f), 0u);
  EXPECT_EQ(p.height_at(0), 70.0f);
  EXPECT_EQ(p.height_at(1), 67.0f);
  EXPECT_EQ(flatten_scratch(p, cells, 30000, 16.0f), 0u);
  EXPECT_EQ(p.height_at(0), 320.0f);
}

TEST(Roughen, FixedNoiseWithinItsAmplitude) {
  TerrainProject p = flat(16, 16);
  std::vector<CellWeight> scratch;
  EXPECT_EQ(apply_rough_masked(p, scratch, 8, 8, 3, hard_square(), {}, 0.0f, 0.0f), 0u);
  for (uint64_t i = 0; i < p.cells(); ++i) ASSERT_EQ(p.height_at(i), 64.0f);
  EXPECT_EQ(apply_rough_masked(p, scratch, 8, 8, 3, hard_square(), {}, 100.0f, 0.0f), 0u);
  for (const CellWeight& c : scratch) {
    const float moved = p.height_at(c.x + c.z * 16) - 64.0f;
    EXPECT_NEAR(moved, rough_noise(c.x, c.z) * 2.0f, 1e-4f);
  }
  EXPECT_EQ(rough_noise(5, 9), rough_noise(5, 9));
  for (uint64_t x = 0; x < 100; ++x) {
    EXPECT_GE(rough_noise(x, 3), -1.0f);
    EXPECT_LT(rough_noise(x, 3), 1.0f);
  }
}

TEST(SculptOps, DenseAndPagedProjectsAgree) {
  TerrainProject dense = flat(530, 520);
  TerrainProject paged = TerrainProject::new_flat_auto(530, 520, 1).value().project;
  ASSERT_TRUE(paged.is_paged());
  for (TerrainProject* p : {&dense, &paged}) {
    std::vector<CellWeight> cells;
    for (int64_t c : {511}) {
      brush_cells(*p, cells, c, c, 12, hard_circle(), {}, 0.3f);
      EXPECT_EQ(raise_scratch(*p, cells, 3.0f), 0u);
      EXPECT_EQ(smooth_scratch(*p, cells, 8.0f), 0u);
      EXPECT_EQ(flatten_scratch(*p, cells, 60, 4.0f), 0u);
      EXPECT_EQ(apply_rough_masked(*p, cells, c, c, 7, hard_square(), {}, 5.0f, 0.0f), 0u);
    }
  }
  EXPECT_EQ(dense.heights_rect(480, 480, 50, 40), paged.heights_rect(480, 480, 50, 40));
}

// A raise or flatten dab as its definition reads, on a copy of the whole height plane: every cell
// of the dab's square with a positive rotated weight, each from its height before the dab.
std::vector<float> plain_dab(const TerrainProject& p, int64_t cx, int64_t cz, uint64_t radius, const Brush& b,
                             float angle, const std::function<float(float, float)>& change) {
  std::vector<float> h = p.heights_rect(0, 0, p.width, p.depth);
  const int64_t e = static_cast<int64_t>(half_extent(b, radius, angle));
  for (int64_t z = std::max<int64_t>(cz - e, 0); z <= std::min<int64_t>(cz + e, p.depth - 1); ++z) {
    for (int64_t x = std::max<int64_t>(cx - e, 0); x <= std::min<int64_t>(cx + e, p.width - 1); ++x) {
      const float w = rotated_weight(b, radius, angle, x - cx, z - cz);
      float& cell = h[static_cast<size_t>(x + z * static_cast<int64_t>(p.width))];
      if (w > 0.0f) cell = change(cell, w);
    }
  }
  return h;
}

TEST(BigDabs, RaiseAndFlattenMatchThePlainDabOnDenseAndPagedPlanes) {
  // Dabs far past 256 cells that cross tile corners, clip at the map's edges, turn, and push
  // heights into both bounds; the walked footprint, the gathered list and the plain loop agree
  // bit for bit, and so do the dense and paged planes.
  struct Case {
    int64_t cx, cz;
    uint64_t radius;
    float angle;
    bool flatten;
    float amount;
  };
  const Case cases[] = {{512, 512, 300, 0.0f, false, 40.0f},  {100, 1000, 400, 0.7f, false, -90.0f},
                        {700, 300, 260, 2.1f, true, 11.0f},   {1050, 40, 500, 0.0f, true, 16.0f},
                        {-200, 512, 400, 0.3f, false, 250.0f}};
  const uint64_t kW = 1100, kD = 1060;
  const int16_t target = 200;
  for (const bool paged : {false, true}) {
    const auto made = [&] {
      TerrainProject p = paged ? testing::paged_project(kW, kD) : flat(kW, kD);
      for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, static_cast<float>((i * 2654435761u) % 26000) / 64.0f - 64.0f);
      return p;
    };
    TerrainProject walked = made(), listed = made();
    ASSERT_EQ(walked.is_paged(), paged);
    for (const Case& c : cases) {
      const float a = std::clamp(c.amount * 0.0625f, 0.0f, 1.0f), t = target;
      const auto bounded = [&](float v) { return std::clamp(v, -64.0f, 320.0f); };
      const std::function<float(float, float)> change = c.flatten
          ? std::function<float(float, float)>([&](float h, float w) { return (t - h) * a * w + h; })
          : std::function<float(float, float)>([&](float h, float w) { return bounded(w * c.amount + h); });
      const std::vector<float> want = plain_dab(walked, c.cx, c.cz, c.radius, hard_circle(), c.angle, change);
      std::vector<CellWeight> scratch, cells;
      const DabSpot spot{c.cx, c.cz, c.radius, c.angle};
      brush_cells(listed, cells, c.cx, c.cz, c.radius, hard_circle(), {}, c.angle);
      walked.range_dirty = false;
      if (c.flatten) {
        EXPECT_EQ(flatten_dab(walked, scratch, spot, hard_circle(), {}, target, c.amount), 0u);
        EXPECT_EQ(flatten_scratch(listed, cells, target, c.amount), 0u);
      } else {
        EXPECT_EQ(raise_dab(walked, scratch, spot, hard_circle(), {}, c.amount), 0u);
        EXPECT_EQ(raise_scratch(listed, cells, c.amount), 0u);
      }
      EXPECT_TRUE(walked.range_stale());
      EXPECT_TRUE(scratch.empty()) << "an unconstrained dab lists nothing";
      const std::vector<float> got = walked.heights_rect(0, 0, kW, kD);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
            << "paged " << paged << ", dab at " << c.cx << ", " << c.cz << ": cell " << i % kW << ", " << i / kW;
      }
      ASSERT_EQ(listed.heights_rect(0, 0, kW, kD), got) << "paged " << paged << ", dab at " << c.cx << ", " << c.cz;
    }
    if (paged) {
      // Each tile's recorded range still holds every height in it.
      for (uint64_t tz = 0; tz * Tile::kSide < kD; ++tz) {
        for (uint64_t tx = 0; tx * Tile::kSide < kW; ++tx) {
          const TileStore& store = *walked.planes.store();
          const MinMax m = store.sidecar(store.tile_index(tx, tz));
          const std::vector<float> h = walked.heights_rect(tx * Tile::kSide, tz * Tile::kSide,
                                                           std::min(Tile::kSide, kW - tx * Tile::kSide),
                                                           std::min(Tile::kSide, kD - tz * Tile::kSide));
          for (float v : h) ASSERT_TRUE(v >= m.min && v <= m.max) << "tile " << tx << ", " << tz << ": " << v;
        }
      }
    }
  }
}

TEST(BigDabs, ConstraintsAreTestedOnTheTerrainBeforeTheDab) {
  // A slope and altitude band that the raise carries cells out of: each cell is judged by the
  // terrain before the dab, as the gathered list judges it, never by a neighbour's new height.
  for (const bool paged : {false, true}) {
    const auto made = [&] {
      TerrainProject p = paged ? testing::paged_project(700, 700) : flat(700, 700);
      for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, static_cast<float>(i % 700) / 4.0f);
      return p;
    };
    TerrainProject walked = made(), listed = made();
    ConstraintSet band;
    band.constraints.push_back(brush::resolved::Altitude{40, 90});
    band.constraints.push_back(brush::resolved::Slope{0.0f, 30.0f});
    std::vector<CellWeight> scratch, cells;
    EXPECT_EQ(raise_dab(walked, scratch, {350, 350, 300, 0.0f}, hard_circle(), band, 30.0f), 0u);
    brush_cells(listed, cells, 350, 350, 300, hard_circle(), band, 0.0f);
    EXPECT_EQ(raise_scratch(listed, cells, 30.0f), 0u);
    EXPECT_EQ(scratch, cells);
    EXPECT_EQ(walked.heights_rect(0, 0, 700, 700), listed.heights_rect(0, 0, 700, 700)) << "paged " << paged;
  }
}

TEST(BigDabs, AnUnreadableTileDropsItsCellsAndLeavesTheOthersRaised) {
  // Tile 1 of a 2 × 2 paged map cannot be read: the walked dab drops exactly the cells it would
  // have raised there, and raises the rest as a dense map would.
  TerrainProject dense = flat(1000, 1000);
  TerrainProject paged = testing::paged_project(1000, 1000, {1});
  while (residency::take_fault()) {
  }
  std::vector<CellWeight> scratch;
  const DabSpot spot{500, 500, 300, 0.0f};
  const std::vector<CellWeight> cells = gather(dense, 500, 500, 300, hard_circle());
  size_t in_tile_1 = 0;
  for (const CellWeight& c : cells) in_tile_1 += c.x >= 512 && c.z < 512;
  ASSERT_GT(in_tile_1, 0u);
  EXPECT_EQ(raise_dab(dense, scratch, spot, hard_circle(), {}, 5.0f), 0u);
  EXPECT_EQ(raise_dab(paged, scratch, spot, hard_circle(), {}, 5.0f), in_tile_1);
  EXPECT_TRUE(residency::take_fault().has_value());
  for (const auto [x0, z0] : {std::pair<uint64_t, uint64_t>{0, 0}, {0, 512}, {512, 512}}) {
    EXPECT_EQ(paged.heights_rect(x0, z0, 488, 488), dense.heights_rect(x0, z0, 488, 488)) << x0 << ", " << z0;
  }
  while (residency::take_fault()) {
  }
}

// The map's height range as a scan of every cell gives it: (floor(lowest), ceil(highest)), NaN
// skipped.
std::pair<int16_t, int16_t> scanned_range(const TerrainProject& p) {
  MinMax m;
  for (float h : p.heights_rect(0, 0, p.width, p.depth)) m.take(h);
  return {static_cast<int16_t>(std::floor(m.min)), static_cast<int16_t>(std::ceil(m.max))};
}

TEST(MapHeightRange, FollowsTheTilesEditsTouchAsAWholeScanWouldDenseAndPaged) {
  // Random dabs of every sculpt edit, big and small, with single cells written and marked
  // between them: lowering the only peak or filling the only pit must narrow the range, which a
  // range that only widens would miss. Paged with room for one row of its 3 × 2 tiles, tiles are
  // written back and read again between and within edits.
  for (const int form : {0, 1, 2}) {
    SCOPED_TRACE(form == 0 ? "dense" : form == 1 ? "paged" : "paged, one tile row resident");
    const uint64_t budget = form == 1 ? uint64_t{1} << 40 : 3 * TileStore::kTileBytes + 1;
    TerrainProject p = form == 0 ? flat(1300, 900) : testing::paged_project(1300, 900, {}, budget);
    for (uint64_t z = 0; z < p.depth; ++z) {
      for (uint64_t x = 0; x < p.width; ++x) p.set_height_at(x + z * p.width, 60.0f + static_cast<float>((x + z) % 13));
    }
    p.range_dirty = true;
    ASSERT_EQ(p.min_max(), scanned_range(p));
    std::mt19937 rng(41);
    std::vector<CellWeight> scratch;
    for (int step = 0; step < (form == 2 ? 25 : 60); ++step) {
      const int64_t x = static_cast<int64_t>(rng() % 1500) - 100, z = static_cast<int64_t>(rng() % 1100) - 100;
      const uint64_t radius = rng() % 3 == 0 ? 200 + rng() % 200 : 1 + rng() % 40;
      const DabSpot spot{x, z, radius, static_cast<float>(rng() % 628) / 100.0f};
      const float amount = static_cast<float>(static_cast<int>(rng() % 120) - 60);
      switch (rng() % 7) {
        case 0: EXPECT_EQ(raise_dab(p, scratch, spot, hard_circle(), {}, amount), 0u); break;
        case 1:
          EXPECT_EQ(flatten_dab(p, scratch, spot, hard_circle(), {}, static_cast<int16_t>(amount), 16.0f), 0u);
          break;
        case 2:
          brush_cells(p, scratch, x, z, radius, hard_square(), {}, spot.angle);
          EXPECT_EQ(smooth_scratch(p, scratch, 16.0f), 0u);
          break;
        case 3:
          brush_cells(p, scratch, x, z, radius, hard_circle(), {}, spot.angle);
          EXPECT_EQ(raise_scratch(p, scratch, amount), 0u);
          break;
        case 4:
          EXPECT_EQ(apply_rough_masked(p, scratch, x, z, radius, hard_square(), {}, 16.0f, spot.angle), 0u);
          break;
        default: {
          // The highest or the lowest cell brought back to the middle, or a new peak or a NaN.
          const std::vector<float> all = p.heights_rect(0, 0, p.width, p.depth);
          const auto [lo, hi] = std::minmax_element(all.begin(), all.end(), [](float a, float b) {
            return std::isnan(a) ? false : std::isnan(b) ? true : a < b;
          });
          const uint64_t picks[] = {static_cast<uint64_t>(lo - all.begin()), static_cast<uint64_t>(hi - all.begin()),
                                    rng() % p.cells()};
          const uint64_t at = picks[rng() % 3];
          const float values[] = {64.0f, 64.0f, 300.5f, std::nanf("")};
          p.set_height_at(at, values[rng() % 4]);
          p.mark_range_stale(at % p.width, at / p.width, at % p.width, at / p.width);
          break;
        }
      }
      ASSERT_EQ(p.min_max(), scanned_range(p)) << "step " << step;
      ASSERT_FALSE(p.range_stale());
    }
  }
}

TEST(MapHeightRange, AMarkedTileAloneIsRescanned) {
  // A cell of an unmarked tile written behind the range's back is not seen; the marked tile's
  // change is; a rectangle off the map marks nothing, one partly on it marks its tiles on it.
  TerrainProject p = flat(1100, 700);
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{64, 64}));
  p.range_dirty = true;
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{64, 64}));
  p.set_height_at(5, 200.0f);                // tile 0, not marked
  p.set_height_at(600 + 600 * 1100, 10.0f);  // tile (1, 1)
  p.mark_range_stale(2000, 0, 3000, 10);
  p.mark_range_stale(0, 900, 10, 1000);
  EXPECT_FALSE(p.range_stale());
  p.mark_range_stale(590, 590, 5000, 5000);
  EXPECT_EQ(p.stale_tiles, (std::vector<uint64_t>{4, 5}));
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{10, 64}));
  p.mark_range_stale(0, 0, 0, 0);
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{10, 200}));
}

TEST(SculptOps, UnreadableTileDropsOnlyItsCellsAndTellsTheCaller) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  TerrainProject dense = flat(1024, 600);
  TerrainProject paged = flat(1024, 600);
  // Room for one tile: tile (0, 0) stays resident; tile (1, 0) must come from the scratch file.
  EXPECT_EQ(paged.maybe_enable_paging(uint64_t{3} << 20), std::nullopt);
  ASSERT_TRUE(paged.is_paged());
  ASSERT_EQ(paged.height_at(5), 64.0f);
  test::cut_scratch(paged);
  while (residency::take_fault()) {
  }

  std::vector<CellWeight> a, b;
  brush_cells(dense, a, 512, 300, 6, hard_square(), {}, 0.0f);
  brush_cells(paged, b, 512, 300, 6, hard_square(), {}, 0.0f);
  ASSERT_EQ(a, b);
  size_t in_tile_1 = 0;
  for (const CellWeight& c : a) in_tile_1 += c.x >= 512;
  EXPECT_EQ(raise_scratch(dense, a, 5.0f), 0u);
  EXPECT_EQ(raise_scratch(paged, b, 5.0f), in_tile_1);
  EXPECT_TRUE(residency::take_fault().has_value());
  EXPECT_EQ(residency::take_fault(), std::nullopt);
  EXPECT_EQ(paged.heights_rect(500, 290, 12, 20), dense.heights_rect(500, 290, 12, 20))
      << "the readable tile is raised as on the dense project";
  EXPECT_EQ(paged.height_at(512 + 300 * 1024), 64.0f) << "nothing stored through the stand-in tile";
  // A smooth dab writes the same ordered cells tile by tile: it drops the same ones.
  EXPECT_EQ(smooth_scratch(dense, a, 8.0f), 0u);
  EXPECT_EQ(smooth_scratch(paged, b, 8.0f), in_tile_1);
  EXPECT_EQ(paged.height_at(512 + 300 * 1024), 64.0f);
  while (residency::take_fault()) {
  }
}

}  // namespace
}  // namespace quarrend::core::brush_ops
