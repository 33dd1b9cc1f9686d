/*
 * Derives a bank level for each river sample by probing the ground around it, then only ever
 * lowers a level below what those probes allow. A branch passes through caps, control point
 * levels, interpolation along the arc length, smoothing and a running minimum in the flow
 * direction. Results collect in one accumulator, which later branches search for a river they
 * start in, so the order of the branches matters. Wet cells enter the probes as water surface plus
 * freeboard, which makes them comparable with dry banks.
 */
#include "core/river/levels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"

namespace quarrend::core::river {

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();

// The smaller of two values where a NaN loses to a number.
float min_num(float a, float b) { return (b < a || a != a) ? b : a; }

// Counted in samples: eight times the mean width, so a mean width of 5 gives 40. The caller must
// rule out an empty span, because its size divides the sum.
size_t smoothing_window(std::span<const path::PathSample> samples) {
  double sum = 0.0;
  for (const path::PathSample& s : samples) sum += s.width;
  const float mean = static_cast<float>(sum / static_cast<double>(samples.size()));
  return std::clamp<size_t>(saturating_cast<size_t>(std::floor(8.0f * mean)), 8, 400);
}

// The index of the first sample of each segment 0 … n − 2; the final sample for a segment
// without samples.
std::vector<size_t> first_of_segments(std::span<const path::PathSample> samples, size_t points) {
  std::vector<size_t> first(points - 1, samples.size() - 1);
  std::vector<bool> seen(points - 1, false);
  for (size_t i = 0; i < samples.size(); ++i) {
    const uint32_t seg = samples[i].segment;
    if (seg < points - 1 && !seen[seg]) {
      seen[seg] = true;
      first[seg] = i;
    }
  }
  return first;
}

// Levels lowered to the mean of their window, twice; prefix sums in double keep each pass linear.
void smooth_levels(std::vector<float>& levels, size_t radius) {
  const size_t n = levels.size();
  std::vector<double> prefix(n + 1);
  std::vector<float> mean(n);
  for (int pass = 0; pass < 2; ++pass) {
    prefix[0] = 0.0;
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + levels[i];
    for (size_t i = 0; i < n; ++i) {
      // The window shrinks evenly on both sides near an end, down to one sample at the end itself,
      // so both end levels keep their values. With radius 1 the levels 4, 10, 4 become 4, 6, 4
      // after one pass and about 4, 4.67, 4 after two.
      const size_t r = std::min({i, n - 1 - i, radius});
      mean[i] = static_cast<float>((prefix[i + r + 1] - prefix[i - r]) / static_cast<double>(2 * r + 1));
    }
    for (size_t i = 0; i < n; ++i) {
      // Taking the mean only where it is lower keeps every level at or below its cap.
      if (mean[i] < levels[i]) levels[i] = mean[i];
    }
  }
}

void levels_of_branch(const TerrainProject& project, Branch points, const PathDefaults& defaults,
                      RiverLevels& acc) {
  if (points.size() < 2) return;
  const std::vector<path::PathSample> samples = path::sample_path(points, defaults);
  const size_t N = samples.size(), n = points.size();
  if (N < 2) return;

  std::vector<float> fb(N), cap(N);
  for (size_t i = 0; i < N; ++i) {
    fb[i] = freeboard(samples[i], defaults);
    const float bank = probe_value(project, cell_under(project, samples[i].x, samples[i].z), fb[i]);
    cap[i] = section_cap(project, samples, i, bank, fb[i]);
  }
  const size_t win = smoothing_window(samples);

  const std::vector<size_t> first = first_of_segments(samples, n);
  std::vector<float> pc(n);
  // A control point takes the cap of its segment's first sample. The last point starts no segment,
  // so it takes the cap of the final sample.
  for (size_t j = 0; j + 1 < n; ++j) pc[j] = cap[first[j]];
  pc[n - 1] = cap[N - 1];

  // A branch starting inside an earlier river's bed starts at that river's level.
  float joined = std::numeric_limits<float>::quiet_NaN();
  // `acc` holds only earlier branches here, since this one is appended at the end. Where several
  // samples cover the start, the lowest level wins. The result replaces only the first control
  // point's level, so the caps still apply and a higher joined level cannot lift the river above
  // its banks.
  for (size_t q = 0; q < acc.samples.size(); ++q) {
    const path::PathSample& o = acc.samples[q];
    const float dx = samples[0].x - o.x, dz = samples[0].z - o.z;
    const float half = std::max(0.5f * o.width, 0.75f);
    if (dx * dx + dz * dz <= half * half) joined = min_num(joined, acc.levels[q]);
  }
  if (!std::isnan(joined)) pc[0] = joined;

  std::vector<float> arc(N, 0.0f);
  for (size_t i = 1; i < N; ++i) {
    arc[i] = arc[i - 1] + std::hypot(samples[i].x - samples[i - 1].x, samples[i].z - samples[i - 1].z);
  }

  std::vector<float> level(N);
  for (size_t i = 0; i < N; ++i) {
    const size_t g = std::min<size_t>(samples[i].segment, n - 2);
    const size_t e = first[g];
    const size_t f = g + 2 < n ? first[g + 1] : N - 1;
    // The lower bound on the divisor covers segments of no length and segments without samples.
    // With control levels 10 and 6 and a sample a quarter of the way along, `between` is 9; a cap
    // of 8 then brings the level to 8.
    const float u = std::clamp((arc[i] - arc[e]) / std::max(arc[f] - arc[e], 0.001f), 0.0f, 1.0f);
    const float between = pc[g] + u * (pc[g + 1] - pc[g]);
    level[i] = min_num(between, cap[i]);
  }
  smooth_levels(level, win / 4);

  // Levels never rise downstream; a river drawn from low ground uphill flows toward its start.
  const bool toward_start = pc[0] < pc[n - 1];
  // Runs from the higher end to the lower one, carrying the minimum along. The levels 5, 7, 6, 9
  // are walked from the 9 and become 5, 6, 6, 9.
  for (size_t k = 1; k < N; ++k) {
    const size_t i = toward_start ? N - 1 - k : k;
    const size_t prev = toward_start ? i + 1 : i - 1;
    level[i] = min_num(level[i], level[prev]);
  }

  acc.samples.insert(acc.samples.end(), samples.begin(), samples.end());
  acc.levels.insert(acc.levels.end(), level.begin(), level.end());
}

}  // namespace

int32_t water_surface(const TerrainProject& project, uint64_t index) { return cell_water_level(project, index); }

bool is_wet(const TerrainProject& project, uint64_t index) {
  return round_saturating<int32_t>(project.height_at(index)) < water_surface(project, index);
}

float probe_value(const TerrainProject& project, uint64_t index, float freeboard) {
  const int32_t surface = water_surface(project, index);
  const float h = project.height_at(index);
  // Wetness is judged on the rounded height, but a dry cell returns the unrounded one: with the
  // surface at 62, a height of 61.6 counts as dry and gives 61.6.
  return round_saturating<int32_t>(h) < surface ? static_cast<float>(surface) + freeboard : h;
}

uint64_t cell_under(const TerrainProject& project, float x, float z) {
  // Needs a map of at least one cell each way, because the unsigned `width - 1` would wrap at
  // zero.
  const uint64_t cx = std::min(saturating_cast<uint64_t>(std::floor(x)), project.width - 1);
  const uint64_t cz = std::min(saturating_cast<uint64_t>(std::floor(z)), project.depth - 1);
  return cx + cz * project.width;
}

float freeboard(const path::PathSample& s, const PathDefaults& defaults) {
  if (!defaults.water) return 1.0f;
  const float w = *defaults.water > 0.0f ? std::min(*defaults.water, 1.0f) : 0.0f;  // NaN as 0
  const float D = std::max(s.depth, 2.0f);
  // The floor keeps rounding from placing the water below the bed: with w = 0 and depth 3.5,
  // rounding gives 4 and the floor holds it at 3.
  return std::min(std::round((1.0f - w) * D), std::floor(D));
}

float lowest_bank(const TerrainProject& project, std::span<const path::PathSample> samples, size_t i,
                  float freeboard) {
  const size_t N = samples.size();
  const path::PathSample& s = samples[i];
  const path::PathSample& a = samples[i == 0 ? 0 : i - 1];
  const path::PathSample& b = samples[std::min(i + 1, N - 1)];
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float m = std::sqrt(dx * dx + dz * dz);
  // Used when the neighbouring samples coincide and give no direction; the normal still stands at
  // a right angle to the tangent.
  float tx = 0.0f, tz = -1.0f, nx = 1.0f, nz = 0.0f;
  if (m >= 0.0001f) {
    tx = dx / m;
    tz = dz / m;
    nx = -dz / m;
    nz = dx / m;
  }
  const float half = std::max(0.5f * s.width, 0.75f);
  const float reach = half + 1.5f;
  const uint32_t steps = std::max(saturating_cast<uint32_t>(std::ceil(reach / 2.0f)), 1u);

  float lowest = kFloatMax;
  const auto ray = [&](float rx, float rz) {
    const auto probe = [&](float dist) {
      const float v = probe_value(project, cell_under(project, s.x + dist * rx, s.z + dist * rz), freeboard);
      lowest = min_num(lowest, v);
    };
    // Probes lie at most 2 cells apart and end exactly at `reach`. The extra one samples just
    // outside the bed's edge, which the even spacing can miss: width 6 gives 1.5, 3 and 4.5, then
    // 3.5.
    for (uint32_t k = 1; k <= steps; ++k) probe(static_cast<float>(k) * reach / static_cast<float>(steps));
    probe(half + 0.5f);
  };
  ray(nx, nz);
  ray(-nx, -nz);
  // The half circle beyond an end of the river.
  const auto fan = [&](float ax, float az) {
    const uint32_t c = std::max(saturating_cast<uint32_t>(std::ceil(reach * std::numbers::pi_v<float> / 2.0f)), 2u);
    // Leaves out both ends of the half circle, because the rays along the normals already cover
    // them.
    for (uint32_t k = 1; k < c; ++k) {
      const float theta = (static_cast<float>(k) / static_cast<float>(c) - 0.5f) * std::numbers::pi_v<float>;
      const float cs = std::cos(theta), sn = std::sin(theta);
      ray(ax * cs - az * sn, ax * sn + az * cs);
    }
  };
  if (i == 0) fan(-tx, -tz);
  if (i == N - 1) fan(tx, tz);
  return lowest;
}

float section_cap(const TerrainProject& project, std::span<const path::PathSample> samples, size_t i, float bank,
                  float freeboard) {
  return min_num(bank, lowest_bank(project, samples, i, freeboard));
}

RiverLevels river_levels(const TerrainProject& project, std::span<const Branch> branches, const PathDefaults& defaults) {
  RiverLevels acc;
  for (const Branch& b : branches) levels_of_branch(project, b, defaults, acc);
  return acc;
}

}  // namespace quarrend::core::river
