// The coarse noise grid's record and its one-cell tests, apart from the grid's sampling so that the
// wide row kernels (feature_grid_wide) can read a grid without reaching back into the code that
// picks them. feature_grid.hpp says what the grid is; this is its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/layers/resources.hpp"

namespace quarrend::core {

// Where a block lies in a grid: the cell (the index of its lowest corner along each axis) and the
// fractions inside it. Fractions are not clamped: beyond the last grid point they exceed 1 and the
// border cell is extrapolated.
struct FeatureCell {
  int32_t cx = 0;
  int32_t cy = 0;
  int32_t cz = 0;
  float fx = 0.0f;
  float fy = 0.0f;
  float fz = 0.0f;
};

// An interpolated value with the sum of the squares of its three partial derivatives, taken with
// respect to the fractions (a gradient per grid cell, not per block).
struct ValueGrad2 {
  float value = 0.0f;
  float grad2 = 0.0f;
};

// One column of blocks inside one cell of a grid: the parts of `carved` that are the same for
// every block of the column in that cell (the interpolations along x and z), computed once.
// Per field: its value on the cell's lower and upper planes, and for a noodle cave's tube fields
// also the x and z slopes on both planes.
struct FeatureColumn {
  int32_t cy = 0;
  bool tubes = false;  // whether b and c hold the tube fields yet (a noodle cave's only)
  float a[2] = {};
  float b[6] = {};  // lower, upper; x slope lower, upper; z slope lower, upper
  float c[6] = {};
};

struct FeatureGrid {
  static constexpr int32_t kStep = 4;  // blocks between neighbouring grid points

  FeatureKind kind;  // the batch's generator with its parameters
  int32_t x0 = 0;    // block coordinates of point (0, 0, 0)
  int32_t y0 = 0;
  int32_t z0 = 0;
  int32_t nx = 0;  // point counts, each at least 2
  int32_t ny = 0;
  int32_t nz = 0;
  // nx × ny × nz samples each, point (i, j, k) at index (j × nz + k) × nx + i (x fastest, then z,
  // then y), lying at block (x0 + 4 i, y0 + 4 j, z0 + 4 k). `a` is the region field of a noodle
  // cave or the density of a cheese cave; `b` and `c` are a noodle cave's tube fields (empty for
  // a cheese cave).
  std::vector<float> a;
  std::vector<float> b;
  std::vector<float> c;

  // Samples the batch's noise at every point of the box. `seed` is passed apart from the batch
  // (callers pass the batch's own). Every count must be at least 2 (a caller's guarantee).
  static FeatureGrid sample(const FeatureBatch& batch, uint32_t seed, int32_t x0, int32_t y0, int32_t z0, int32_t nx,
                            int32_t ny, int32_t nz);
  // The same into `out`, whose arrays are reused for their capacity (a caller sampling many grids
  // in a row keeps one).
  static void sample_into(FeatureGrid& out, const FeatureBatch& batch, uint32_t seed, int32_t x0, int32_t y0,
                          int32_t z0, int32_t nx, int32_t ny, int32_t nz);
  // sample_into for carving through cell_may_carve: a noodle cave's tube fields are sampled only
  // at the corners of cells whose region test may pass (region_may_pass) and hold NaN elsewhere.
  // cell_may_carve gives the same answers, and the column functions the same answers in every
  // cell it lets through; carved() and trilerp beyond those cells may not.
  // The points shared with `previous` (a grid sampled for the same batch and seed, not `out`;
  // null for none), such as the edge of a neighbouring chunk's grid, take its values instead of
  // being sampled again. A cell row may hold at most 64 cells ((nx - 1) × (nz - 1)).
  static void sample_for_carving(FeatureGrid& out, const FeatureBatch& batch, uint32_t seed, int32_t x0, int32_t y0,
                                 int32_t z0, int32_t nx, int32_t ny, int32_t nz,
                                 const FeatureGrid* previous = nullptr);
  // The same with up to kMaxLenders such grids (null ones are passed over), each point taken from
  // the first that holds it. A lending grid may be a single slab of points (a count of 1 along an
  // axis): only its points' positions and values are read.
  static constexpr size_t kMaxLenders = 3;
  static void sample_for_carving(FeatureGrid& out, const FeatureBatch& batch, uint32_t seed, int32_t x0, int32_t y0,
                                 int32_t z0, int32_t nx, int32_t ny, int32_t nz,
                                 std::span<const FeatureGrid* const> lenders);

  // Whether the batch carves the block at (x, y, z) at `strength` (0 to 1). Strength 0 never
  // carves inside the grid, and a higher strength carves at least what a lower one carves.
  bool carved(float x, float y, float z, float strength) const;

  // The column of cell (cell.cx, cell.cy, cell.cz) at fractions fx and fz (fy is not read).
  FeatureColumn column(const FeatureCell& cell) const;
  // The same with the region or density field only; the lazy carved_in_row below adds a noodle
  // cave's tube fields when a block first passes the region test (most never do).
  // Filled into `out` in place (a hot loop fills one column many times).
  void region_column(const FeatureCell& cell, FeatureColumn& out) const;
  // carved(x, y, z, strength) for a block of the column (x, z) at height y: the same answer, bit
  // for bit, with the column's shared work done once. A y outside the column's cell is answered
  // by carved() itself.
  bool carved_in_column(const FeatureColumn& column, float x, float y, float z, float strength) const;
  // carved_in_column for a height inside the column's cell whose fraction `fy` the caller has
  // already located (as locate() computes it); the hot loop of carving knows it without a floor.
  bool carved_in_row(const FeatureColumn& column, float fy, float strength) const;
  // carved_in_row for a column from region_column of `cell`, completed in place when needed.
  bool carved_in_row(FeatureColumn& column, const FeatureCell& cell, float fy, float strength) const;
  // The first test of carved_in_row, with the part that depends on the strength alone worked out
  // once for many blocks: a cheese cave carves a block when its column_value at fy exceeds
  // carve_limit(strength); a noodle cave never carves one whose value is at most the limit.
  float carve_limit(float strength) const;
  static float column_value(const FeatureColumn& column, float fy) {
    return column.a[0] + (column.a[1] - column.a[0]) * fy;
  }

  // The cell and fractions of a block position.
  FeatureCell locate(float x, float y, float z) const;

  // False when no block of cell (i, j, k) whose fractions lie in [0, 1] can be carved at any
  // strength up to `max_strength`: an interpolated value never exceeds the cell's largest corner,
  // so a cell whose corners all stay under the carving threshold is skipped whole. True whenever
  // in doubt (it keeps a margin for rounding), so skipping on false changes no result.
  bool cell_may_carve(int32_t i, int32_t j, int32_t k, float max_strength) const;
  // The same for one column of a cell, from region_column: false when no block of the column whose
  // fraction fy lies in [0, 1] can be carved at any strength up to `max_strength`, as its region or
  // density value then stays under the threshold (with the same margin). True whenever in doubt.
  bool column_may_carve(const FeatureColumn& column, float max_strength) const;
  // column_may_carve in two steps, the first depending on the strength alone:
  // column_may_carve(column, s) == column_over(column, column_limit(s)).
  float column_limit(float max_strength) const;
  static bool column_over(const FeatureColumn& column, float limit) {
    // Between the planes the interpolated value stays within the larger plane value (to rounding).
    // Written so that a NaN anywhere answers true.
    return !(column.a[0] + kCellMargin <= limit && column.a[1] + kCellMargin <= limit);
  }
  // The first test of cell_may_carve for a noodle cave: false when the region field stays under
  // its threshold over the whole cell (i, j, k), so that no block of it reads the tube fields.
  bool region_may_pass(int32_t i, int32_t j, int32_t k) const;
  // cell_may_carve for every cell of the cell row j at once: bit k × (nx - 1) + i set when cell
  // (i, j, k) may carve. The row's corner maxima are taken along one axis after another, so each
  // corner is read once rather than once per cell around it. The grid has at most 64 cells a row.
  // Only the cells of `among` (same bits) are tested; the others answer false.
  uint64_t row_may_carve(int32_t j, float max_strength, uint64_t among = ~uint64_t{0}) const;
  // region_may_pass for every cell of the row j, bits as above (a noodle cave's only).
  uint64_t row_region_may_pass(int32_t j) const;

  // A field of this grid (`a`, `b` or `c`) interpolated in a cell: along x with fx, then along z
  // with fz, then along y with fy.
  float trilerp(std::span<const float> field, const FeatureCell& cell) const;
  // The same value, with the squared gradient of the trilinear function.
  ValueGrad2 trilerp_grad2(std::span<const float> field, const FeatureCell& cell) const;

  // The largest of the region or density field's values at the eight corners of cell (i, j, k).
  float cell_top(int32_t i, int32_t j, int32_t k) const;

  // Three nested interpolations of values within [-1, 1] round by a few units in the last place;
  // the cell and column tests keep this margin, far above that.
  static constexpr float kCellMargin = 1e-4f;

  size_t index(int32_t i, int32_t j, int32_t k) const {
    return (static_cast<size_t>(j) * static_cast<size_t>(nz) + static_cast<size_t>(k)) * static_cast<size_t>(nx) +
           static_cast<size_t>(i);
  }
};

// The column tests are defined here, as carving calls them for every column of every cell it
// looks at.

// A field's values on the lower and upper planes of a cell's column, and with `slopes` its x and z
// slopes on both: the same operations, in the same order, as trilerp and trilerp_grad2 do before
// fy enters.
inline void column_planes(const FeatureGrid& g, const std::vector<float>& f, const FeatureCell& cell, float* out,
                          bool slopes) {
  const auto lerp = [](float p, float q, float t) { return p + (q - p) * t; };
  const size_t row = static_cast<size_t>(g.nx);
  const size_t layer = row * static_cast<size_t>(g.nz);
  const size_t i000 = g.index(cell.cx, cell.cy, cell.cz);
  const size_t i001 = i000 + row;
  const size_t i010 = i000 + layer;
  const size_t i011 = i010 + row;
  const float x00 = lerp(f[i000], f[i000 + 1], cell.fx);
  const float x01 = lerp(f[i001], f[i001 + 1], cell.fx);
  const float x10 = lerp(f[i010], f[i010 + 1], cell.fx);
  const float x11 = lerp(f[i011], f[i011 + 1], cell.fx);
  out[0] = lerp(x00, x01, cell.fz);
  out[1] = lerp(x10, x11, cell.fz);
  if (!slopes) return;
  out[2] = lerp(f[i000 + 1] - f[i000], f[i001 + 1] - f[i001], cell.fz);
  out[3] = lerp(f[i010 + 1] - f[i010], f[i011 + 1] - f[i011], cell.fz);
  out[4] = x01 - x00;
  out[5] = x11 - x10;
}

inline void FeatureGrid::region_column(const FeatureCell& cell, FeatureColumn& out) const {
  out.cy = cell.cy;
  out.tubes = false;
  column_planes(*this, a, cell, out.a, false);
}

inline float FeatureGrid::column_limit(float max_strength) const {
  if (const auto* cheese = std::get_if<CheeseCave>(&kind)) {
    const float t = 1.0f - max_strength * (1.0f - cheese->threshold);
    return t < 1.0f ? t : 1.0f;
  }
  return 1.0f - 2.0f * std::get<NoodleCave>(kind).frequency;
}

inline bool FeatureGrid::column_may_carve(const FeatureColumn& column, float max_strength) const {
  return column_over(column, column_limit(max_strength));
}

// The squared length of a noodle cave's tube-field gradient per grid cell scales as this (54 s²):
// a block is within w / sqrt(G) cells of a field's zero surface when |v| / |grad v| is below it.
inline float tube_gradient_scale(const NoodleCave& noodle) {
  const float s = noodle.scale;
  const float s2 = s + s;
  return (s2 * s2 + s * s2) * 0.5625f * 16.0f;
}

}  // namespace quarrend::core
