/*
 * Turns one erosion dab into height changes in two steps. The first works out which map cells the
 * rotated brush can reach; the second takes that rectangle, simulates erosion on a copy of a wider
 * window and mixes the result back under the brush. New heights are gathered in a list and written
 * in one batch, so the constraint checks see a project this dab has not yet changed.
 */
#include "core/edit/erosion_brush.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/edit/brushes/constraint_eval.hpp"
#include "core/numeric.hpp"
#include "core/project/batched_access.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core {

namespace {

constexpr uint64_t kMargin = 16;
// Centres and reaches far beyond any map are held at ±2^40 so that their sums cannot overflow.
constexpr int64_t kFar = int64_t{1} << 40;

}  // namespace

std::optional<CellRect> erosion_rect(const TerrainProject& project, int64_t x, int64_t z, const brush::Brush& brush,
                                     uint64_t radius, float rotation) {
  if (project.width == 0 || project.depth == 0) return std::nullopt;
  const float reach = brush.reach_factor(rotation) * static_cast<float>(radius);
  // Rounded up, so a reach of 4.2 cells spans 5 on each side; the cast saturates before the cap
  // applies, so a huge radius cannot overflow.
  const int64_t h = std::min(saturating_cast<int64_t>(std::ceil(reach)), kFar);
  x = std::clamp(x, -kFar, kFar);
  z = std::clamp(z, -kFar, kFar);
  const int64_t W = static_cast<int64_t>(project.width), D = static_cast<int64_t>(project.depth);
  const int64_t x0 = std::max<int64_t>(x - h, 0), x1 = std::min<int64_t>(std::max<int64_t>(x + h, 0), W - 1);
  const int64_t z0 = std::max<int64_t>(z - h, 0), z1 = std::min<int64_t>(std::max<int64_t>(z + h, 0), D - 1);
  if (x0 > x1 || z0 > z1) return std::nullopt;
  return CellRect{static_cast<uint64_t>(x0), static_cast<uint64_t>(z0), static_cast<uint64_t>(x1),
                  static_cast<uint64_t>(z1)};
}

bool apply_erosion_dab(TerrainProject& project, const CellRect& rect, const ErosionDab& dab,
                       const erosion::ErosionParams& params, const brush::Brush& brush,
                       const brush::ConstraintSet& constraints) {
  // Compared before subtracting, since the coordinates are unsigned: a rectangle starting at 10
  // gives a window from 0, one starting at 20 a window from 4.
  const uint64_t wx0 = rect.x0 > kMargin ? rect.x0 - kMargin : 0, wz0 = rect.z0 > kMargin ? rect.z0 - kMargin : 0;
  const uint64_t wx1 = std::min(rect.x1 + kMargin, project.width - 1);
  const uint64_t wz1 = std::min(rect.z1 + kMargin, project.depth - 1);
  const uint64_t W = wx1 - wx0 + 1, H = wz1 - wz0 + 1;
  const std::vector<float> before = project.heights_rect(wx0, wz0, W, H);
  const std::optional<std::vector<float>> after = erosion::erode(before, W, H, params);
  if (!after) return false;

  const float s = std::sin(dab.rotation), c = std::cos(dab.rotation);
  const float lo = static_cast<float>(project.min_height), hi = static_cast<float>(project.max_height);
  const float radius = static_cast<float>(std::max<uint64_t>(dab.radius, 1));
  const float cx = static_cast<float>(dab.x), cz = static_cast<float>(dab.z);
  std::vector<std::pair<uint64_t, float>> writes;
  for (uint64_t z = rect.z0; z <= rect.z1; ++z) {
    for (uint64_t x = rect.x0; x <= rect.x1; ++x) {
      const float dx = (static_cast<float>(x) - cx) / radius, dz = (static_cast<float>(z) - cz) / radius;
      // Turns the offset back by the dab's rotation into the brush's own frame: at a quarter turn
      // an offset of (1, 0) becomes (0, -1).
      const float u = c * dx + s * dz, v = c * dz - s * dx;
      if (std::abs(u) > 1.0f || std::abs(v) > 1.0f) continue;
      const float w = brush.weight(u, v);
      if (!(w > 0.0f)) continue;
      if (!constraints.constraints.empty() && !brush::cell_passes(project, x, z, constraints)) continue;
      // Indexes the window, whose rows are W wide; the write below uses the map index instead.
      const uint64_t i = (z - wz0) * W + (x - wx0);
      // With weight 0.5 and strength 1, a height of 10 eroded to 8 becomes 9; strength 2 at full
      // weight overshoots to 6, which the clamp below keeps within the height bounds.
      const float blended = w * ((*after)[i] - before[i]) * dab.strength + before[i];
      writes.emplace_back(x + z * project.width, std::clamp(blended, lo, hi));
    }
  }
  // Cells a fault could not write keep their heights; the tile store has reported them.
  (void)write_cells<plane_batch::Heights>(project, writes.size(), [&](size_t k) { return writes[k]; });
  project.mark_range_stale(rect.x0, rect.z0, rect.x1, rect.z1);
  return true;
}

}  // namespace quarrend::core
