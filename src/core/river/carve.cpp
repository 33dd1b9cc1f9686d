// Sections: work box · nearest samples and water caps · cell pass · containment.
#include "core/river/carve.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"
#include "core/river/cell_map.hpp"

namespace quarrend::core::river {

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();

float half_of(const path::PathSample& s) { return std::max(0.5f * s.width, 0.75f); }
float band_of(const path::PathSample& s) { return std::clamp(0.5f * s.width, 2.0f, 12.0f); }

// ---- work box -------------------------------------------------------------------------------------

std::optional<CellRect> work_box(const TerrainProject& project, std::span<const path::PathSample> samples) {
  float margin = 0.0f;
  float lo_x = kFloatMax, hi_x = -kFloatMax, lo_z = kFloatMax, hi_z = -kFloatMax;
  for (const path::PathSample& s : samples) {
    margin = std::max(margin, half_of(s) + band_of(s));
    // A sample at a non-finite position covers no cell.
    if (!std::isfinite(s.x) || !std::isfinite(s.z)) continue;
    lo_x = std::min(lo_x, s.x);
    hi_x = std::max(hi_x, s.x);
    lo_z = std::min(lo_z, s.z);
    hi_z = std::max(hi_z, s.z);
  }
  if (lo_x > hi_x) return std::nullopt;
  // Coordinates far beyond any map are held at ±2^40 so that adding the pad cannot overflow.
  constexpr int64_t kFar = int64_t{1} << 40;
  const auto cell = [&](float v) { return std::clamp(saturating_cast<int64_t>(v), -kFar, kFar); };
  const int64_t pad = cell(std::ceil(margin)) + 1;
  const auto clamp_into = [](int64_t v, uint64_t size) {
    return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(size) - 1));
  };
  const CellRect box{clamp_into(cell(std::floor(lo_x)) - pad, project.width),
                     clamp_into(cell(std::floor(lo_z)) - pad, project.depth),
                     clamp_into(cell(std::ceil(hi_x)) + pad, project.width),
                     clamp_into(cell(std::ceil(hi_z)) + pad, project.depth)};
  if (box.x1 < box.x0 || box.z1 < box.z0) return std::nullopt;
  return box;
}

// The cells [floor(c − r), ceil(c + r)] clipped to [lo, hi]; empty when lo > hi on return.
std::pair<uint64_t, uint64_t> span_of(float c, float r, uint64_t lo, uint64_t hi) {
  const int64_t a = std::max(saturating_cast<int64_t>(std::floor(c - r)), static_cast<int64_t>(lo));
  const int64_t b = std::min(saturating_cast<int64_t>(std::ceil(c + r)), static_cast<int64_t>(hi));
  if (a > b) return {1, 0};
  return {static_cast<uint64_t>(a), static_cast<uint64_t>(b)};
}

// ---- nearest samples and water caps ----------------------------------------------------------------

struct BoxRecords {
  std::vector<float> nearest_d2;
  std::vector<uint32_t> nearest;
  std::vector<float> water_cap;
  std::vector<uint8_t> changed;
};

BoxRecords survey(const CellRect& box, const RiverLevels& lv, const PathDefaults& defaults) {
  const uint64_t bw = box.x1 - box.x0 + 1, bh = box.z1 - box.z0 + 1;
  BoxRecords rec{std::vector<float>(bw * bh, kFloatMax), std::vector<uint32_t>(bw * bh, 0),
                 std::vector<float>(bw * bh, kFloatMax), std::vector<uint8_t>(bw * bh, 0)};
  for (size_t q = 0; q < lv.samples.size(); ++q) {
    const path::PathSample& s = lv.samples[q];
    if (!std::isfinite(s.x) || !std::isfinite(s.z)) continue;
    const float half = half_of(s), reach = half + band_of(s);
    const float candidate = std::floor(lv.levels[q]) - freeboard(s, defaults);
    const auto [xa, xb] = span_of(s.x, reach, box.x0, box.x1);
    const auto [za, zb] = span_of(s.z, reach, box.z0, box.z1);
    for (uint64_t z = za; z <= zb && za <= zb; ++z) {
      const float dz = static_cast<float>(z) + 0.5f - s.z;
      for (uint64_t x = xa; x <= xb && xa <= xb; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - s.x;
        const float d2 = dx * dx + dz * dz;
        const uint64_t i = (x - box.x0) + (z - box.z0) * bw;
        if (d2 < rec.nearest_d2[i]) {
          rec.nearest_d2[i] = d2;
          rec.nearest[i] = static_cast<uint32_t>(q);
        }
        if (d2 <= half * half && candidate < rec.water_cap[i]) rec.water_cap[i] = candidate;
      }
    }
  }
  return rec;
}

// ---- cell pass ----------------------------------------------------------------------------------------

// Shapes one cell by its nearest sample; true when its height or water changed.
bool carve_cell(TerrainProject& project, uint64_t idx, const path::PathSample& s, float L, float d, float cap,
                const PathDefaults& defaults) {
  const float half = half_of(s), band = band_of(s), reach = half + band;
  if (d > reach || !std::isfinite(L)) return false;
  const float min_y = static_cast<float>(project.min_height);
  const float f = freeboard(s, defaults);
  const float own = std::floor(L) - f;
  const float w = own < cap ? own : cap;  // a NaN own surface gives the cap
  const float h = project.height_at(idx);
  bool changed = false;
  if (d > half) {
    if (!(h > L)) return false;
    const float u = std::clamp((d - half) / band, 0.0f, 1.0f);
    const float target = std::max(L + (h - L) * (u * u * (3.0f - 2.0f * u)), min_y);
    if (h > target) {
      project.set_height_at(idx, target);
      changed = true;
    }
    return changed;
  }
  const float u = std::clamp((d - 0.75f) / std::max(half - 0.75f, 0.5f), 0.0f, 1.0f);
  const float p = defaults.profile.eval(u);
  const float bottom = std::min(L - s.depth, w - 1.0f);
  const float target = std::max(bottom + (L - bottom) * p, min_y);
  if (h > target) {
    project.set_height_at(idx, target);
    changed = true;
  }
  if (w >= std::round(project.height_at(idx))) {
    const int16_t v = static_cast<int16_t>(std::clamp(w, -32768.0f, 32767.0f));
    const int16_t water = project.tile_water_at(idx);
    if (water == kNoLocalWater || water < v) {
      project.set_tile_water_at(idx, v);
      project.set_fluid_at(idx, 0);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

std::optional<CellRect> apply_river(TerrainProject& project, std::span<const Branch> branches,
                                    const PathDefaults& defaults) {
  const RiverLevels lv = river_levels(project, branches, defaults);
  if (lv.samples.size() < 2) return std::nullopt;
  const std::optional<CellRect> found = work_box(project, lv.samples);
  if (!found) return std::nullopt;
  const CellRect box = *found;
  BoxRecords rec = survey(box, lv, defaults);

  const uint64_t bw = box.x1 - box.x0 + 1;
  bool any = false;
  for (uint64_t z = box.z0; z <= box.z1; ++z) {
    for (uint64_t x = box.x0; x <= box.x1; ++x) {
      const uint64_t i = (x - box.x0) + (z - box.z0) * bw;
      if (rec.nearest_d2[i] == kFloatMax) continue;
      const uint32_t q = rec.nearest[i];
      if (carve_cell(project, x + z * project.width, lv.samples[q], lv.levels[q], std::sqrt(rec.nearest_d2[i]),
                     rec.water_cap[i], defaults)) {
        rec.changed[i] = 1;
        any = true;
      }
    }
  }
  if (!any) return std::nullopt;
  const CellRect expanded{box.x0 == 0 ? 0 : box.x0 - 1, box.z0 == 0 ? 0 : box.z0 - 1,
                          std::min(box.x1 + 1, project.width - 1), std::min(box.z1 + 1, project.depth - 1)};
  return contain_water(project, box, rec.changed, expanded);
}

// ---- containment ------------------------------------------------------------------------------------

size_t neighbors(uint64_t x, uint64_t z, uint64_t width, uint64_t depth, std::array<std::array<uint64_t, 2>, 4>& out) {
  size_t k = 0;
  if (x > 0) out[k++] = {x - 1, z};
  if (x + 1 < width) out[k++] = {x + 1, z};
  if (z > 0) out[k++] = {x, z - 1};
  if (z + 1 < depth) out[k++] = {x, z + 1};
  return k;
}

namespace {

// Chessboard distance to the nearest changed cell over the expanded box: two chamfer passes with
// unit weights.
std::vector<uint32_t> change_distance(const CellRect& box, std::span<const uint8_t> changed, const CellRect& ex) {
  constexpr uint32_t kFar = 0x7FFFFFFFu;
  const uint64_t ew = ex.x1 - ex.x0 + 1, eh = ex.z1 - ex.z0 + 1, bw = box.x1 - box.x0 + 1;
  std::vector<uint32_t> d(ew * eh, kFar);
  for (uint64_t z = box.z0; z <= box.z1; ++z) {
    for (uint64_t x = box.x0; x <= box.x1; ++x) {
      if (changed[(x - box.x0) + (z - box.z0) * bw]) d[(x - ex.x0) + (z - ex.z0) * ew] = 0;
    }
  }
  const auto relax = [&](uint64_t i, int64_t x, int64_t z) {
    if (x < 0 || z < 0 || x >= static_cast<int64_t>(ew) || z >= static_cast<int64_t>(eh)) return;
    d[i] = std::min(d[i], d[static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * ew] + 1);
  };
  for (int64_t z = 0; z < static_cast<int64_t>(eh); ++z) {
    for (int64_t x = 0; x < static_cast<int64_t>(ew); ++x) {
      const uint64_t i = static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * ew;
      relax(i, x - 1, z);
      relax(i, x - 1, z - 1);
      relax(i, x, z - 1);
      relax(i, x + 1, z - 1);
    }
  }
  for (int64_t z = static_cast<int64_t>(eh) - 1; z >= 0; --z) {
    for (int64_t x = static_cast<int64_t>(ew) - 1; x >= 0; --x) {
      const uint64_t i = static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * ew;
      relax(i, x + 1, z);
      relax(i, x + 1, z + 1);
      relax(i, x, z + 1);
      relax(i, x - 1, z + 1);
    }
  }
  return d;
}

struct Step {
  uint64_t x, z;
  int32_t level;
  uint32_t steps;
};

}  // namespace

CellRect contain_water(TerrainProject& project, const CellRect& box, std::span<const uint8_t> changed,
                       const CellRect& expanded) {
  const uint64_t W = project.width, H = project.depth;
  const uint64_t ew = expanded.x1 - expanded.x0 + 1;
  const std::vector<uint32_t> dist = change_distance(box, changed, expanded);
  const auto key = [&](uint64_t x, uint64_t z) { return static_cast<uint32_t>(x + z * W); };

  CellMap wet;
  for (uint64_t z = expanded.z0; z <= expanded.z1; ++z) {
    for (uint64_t x = expanded.x0; x <= expanded.x1; ++x) {
      if (dist[(x - expanded.x0) + (z - expanded.z0) * ew] > 8) continue;
      const uint64_t idx = x + z * W;
      if (is_wet(project, idx)) wet.set(key(x, z), water_surface(project, idx));
    }
  }

  // The low sides of steps between water surfaces, then every same-surface cell within 7 steps
  // of one. A cell only ever enters the queue with its own surface, so the search reaches the
  // same cells in any seed order.
  std::deque<Step> queue;
  std::array<std::array<uint64_t, 2>, 4> nb;
  wet.for_each([&](uint32_t cell, int32_t surface) {
    const uint64_t x = cell % W, z = cell / W;
    const size_t k = neighbors(x, z, W, H, nb);
    for (size_t j = 0; j < k; ++j) {
      const uint64_t ni = nb[j][0] + nb[j][1] * W;
      if (is_wet(project, ni) && water_surface(project, ni) > surface) {
        queue.push_back({x, z, surface, 0});
        break;
      }
    }
  });
  CellMap step;
  while (!queue.empty()) {
    const Step e = queue.front();
    queue.pop_front();
    const uint32_t cell = key(e.x, e.z);
    if (const std::optional<int32_t> held = step.find(cell); held && *held > e.level) continue;
    step.set(cell, e.level + 1);
    if (e.steps >= 7) continue;
    const size_t k = neighbors(e.x, e.z, W, H, nb);
    for (size_t j = 0; j < k; ++j) {
      const uint64_t ni = nb[j][0] + nb[j][1] * W;
      if (is_wet(project, ni) && water_surface(project, ni) == e.level) queue.push_back({nb[j][0], nb[j][1], e.level, e.steps + 1});
    }
  }

  CellMap need = std::move(wet);
  step.for_each([&](uint32_t cell, int32_t v) { need.raise(cell, v); });

  // A cell is only raised, and only to a requirement above its rounded height, so every border
  // cell ends at the largest requirement around it whatever order the map is walked in.
  CellRect out = expanded;
  need.for_each([&](uint32_t cell, int32_t v) {
    const size_t k = neighbors(cell % W, cell / W, W, H, nb);
    for (size_t j = 0; j < k; ++j) {
      const uint64_t ni = nb[j][0] + nb[j][1] * W;
      const int16_t water = project.tile_water_at(ni);
      if (water >= kDrainedLow && water <= kDrainedHigh) continue;
      if (is_wet(project, ni)) continue;
      if (round_saturating<int32_t>(project.height_at(ni)) < v) {
        project.set_height_at(ni, static_cast<float>(v));
        out.x0 = std::min(out.x0, nb[j][0]);
        out.z0 = std::min(out.z0, nb[j][1]);
        out.x1 = std::max(out.x1, nb[j][0]);
        out.z1 = std::max(out.z1, nb[j][1]);
      }
    }
  });
  project.range_dirty = true;
  return out;
}

}  // namespace quarrend::core::river
