/*
 * Flattens the sampled branches into one list of samples, stamps a disc per sample into a byte
 * mask, and reads the mask back as a cell list. A first pass over the samples finds their extremes
 * and widest radius, which size the mask clipped to the map. The stamping pass relies on that
 * rectangle, since marking has no bounds check of its own. Overlapping discs merge in the mask, so
 * a cell comes out once.
 */
#include "core/curve/curve_cells.hpp"

#include <algorithm>
#include <cmath>

#include "core/edit/brushes/constraint_eval.hpp"
#include "core/numeric.hpp"
#include "core/path/sample_path.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::curve {

namespace {

// Coordinates far beyond any map are held at ±2^40 so that padding them cannot overflow.
int64_t cell_of(float v) {
  constexpr int64_t kFar = int64_t{1} << 40;
  return std::clamp(saturating_cast<int64_t>(v), -kFar, kFar);
}

// Both corners are inclusive. Test `empty()` before `width()`: a reversed range would wrap to a
// huge unsigned value.
struct Rect {
  int64_t x0, z0, x1, z1;
  bool empty() const { return x1 < x0 || z1 < z0; }
  uint64_t width() const { return static_cast<uint64_t>(x1 - x0 + 1); }
};

}  // namespace

std::vector<CellWeight> curve_cells(const TerrainProject& project, std::span<const std::span<const PathPoint>> branches,
                                   const PathDefaults& defaults, const brush::ConstraintSet& constraints) {
  std::vector<path::PathSample> samples;
  for (std::span<const PathPoint> b : branches) {
    if (b.size() < 2) continue;
    std::vector<path::PathSample> s = path::sample_path(b, defaults);
    if (s.size() >= 2) samples.insert(samples.end(), s.begin(), s.end());
  }
  if (samples.empty()) return {};

  float r_max = 0.0f, lo_x = INFINITY, hi_x = -INFINITY, lo_z = INFINITY, hi_z = -INFINITY;
  for (const path::PathSample& s : samples) {
    // Keeping `r_max` as the first argument makes a NaN width leave it unchanged, because the
    // comparison is then false.
    r_max = std::max(r_max, 0.5f * s.width);
    if (!std::isfinite(s.x) || !std::isfinite(s.z)) continue;
    lo_x = std::min(lo_x, s.x);
    hi_x = std::max(hi_x, s.x);
    lo_z = std::min(lo_z, s.z);
    hi_z = std::max(hi_z, s.z);
  }
  // A sample at a non-finite position lies nowhere and marks nothing.
  if (lo_x > hi_x) return {};
  const int64_t W = static_cast<int64_t>(project.width), H = static_cast<int64_t>(project.depth);
  // A widest sample of 5 gives a radius of 2.5, so the pad is 3 + 1 = 4 cells.
  const int64_t pad = cell_of(std::ceil(r_max)) + 1;
  const Rect rect{std::max<int64_t>(cell_of(std::floor(lo_x)) - pad, 0),
                  std::max<int64_t>(cell_of(std::floor(lo_z)) - pad, 0),
                  std::min<int64_t>(cell_of(std::ceil(hi_x)) + pad, W - 1),
                  std::min<int64_t>(cell_of(std::ceil(hi_z)) + pad, H - 1)};
  if (rect.empty()) return {};

  const uint64_t mw = rect.width();
  std::vector<uint8_t> marked(mw * static_cast<uint64_t>(rect.z1 - rect.z0 + 1), 0);
  const auto mark = [&](int64_t x, int64_t z) {
    marked[static_cast<uint64_t>(x - rect.x0) + static_cast<uint64_t>(z - rect.z0) * mw] = 1;
  };
  for (const path::PathSample& s : samples) {
    if (!std::isfinite(s.x) || !std::isfinite(s.z)) continue;
    // The cell under the sample, clamped into the map: it lies between the clamped extremes of
    // the samples, so inside the rectangle.
    mark(std::clamp<int64_t>(cell_of(std::floor(s.x)), 0, W - 1), std::clamp<int64_t>(cell_of(std::floor(s.z)), 0, H - 1));
    const float r = 0.5f * s.width;
    // Written as a negation so that a NaN width is skipped too.
    if (!(r > 0.0f)) continue;
    const int64_t xa = std::max(cell_of(std::floor(s.x - r)), rect.x0), xb = std::min(cell_of(std::ceil(s.x + r)), rect.x1);
    const int64_t za = std::max(cell_of(std::floor(s.z - r)), rect.z0), zb = std::min(cell_of(std::ceil(s.z + r)), rect.z1);
    for (int64_t z = za; z <= zb; ++z) {
      const float dz = static_cast<float>(z) + 0.5f - s.z;
      for (int64_t x = xa; x <= xb; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - s.x;
        // The limit is inclusive: at x = 3.0 with r = 0.5 and dz = 0, the centres 2.5 and 3.5 both
        // count, marking cells 2 and 3.
        if (dx * dx + dz * dz <= r * r) mark(x, z);
      }
    }
  }

  std::vector<CellWeight> out;
  for (int64_t z = rect.z0; z <= rect.z1; ++z) {
    for (int64_t x = rect.x0; x <= rect.x1; ++x) {
      if (!marked[static_cast<uint64_t>(x - rect.x0) + static_cast<uint64_t>(z - rect.z0) * mw]) continue;
      const uint64_t ux = static_cast<uint64_t>(x), uz = static_cast<uint64_t>(z);
      if (brush::cell_passes(project, ux, uz, constraints)) out.push_back({ux, uz, 1.0f});
    }
  }
  return out;
}

}  // namespace quarrend::core::curve
