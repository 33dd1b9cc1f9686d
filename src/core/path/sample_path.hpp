// The spline of a drawn path: `path::sample_path` turns the control points of one resolved
// branch into samples about half a cell apart (a cubic Hermite curve whose automatic tangents are
// those of a centripetal Catmull-Rom spline), with widths and depths interpolated per segment;
// `path::handle_at` gives the tangent handle the path editor shows at a control point.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/path/path_set.hpp"

namespace quarrend::core::path {

struct PathSample {
  float x = 0.0f;
  float z = 0.0f;
  float width = 1.0f;  // never below 1.0
  float depth = 0.0f;  // never below 0.0
  uint32_t segment = 0;  // index of the control point that starts the sample's segment
};

// Bounds against hostile points (far outside any map, widths of 10^30): a segment yields at most
// kMaxSegmentSamples samples (the diagonal of the largest map is about 185,000 cells, 370,000
// samples), and once a branch holds kMaxBranchSamples every further segment yields one sample, so
// a branch never holds more than that plus one sample per control point. Widths are clamped into
// [1, kMaxWidth] (the carver and the painter visit a square of the width around every sample) and
// depths into [0, kMaxDepth]; NaN counts as the lower bound.
inline constexpr uint32_t kMaxSegmentSamples = 1u << 19;
inline constexpr size_t kMaxBranchSamples = size_t{1} << 22;
inline constexpr float kMaxWidth = 4096.0f;
inline constexpr float kMaxDepth = 65536.0f;

// Samples of one branch (anchor point already prepended): none for no points, one for one point,
// otherwise ceil(2 × chord) samples per segment (at least 1, bounded as above) and the final
// point.
std::vector<PathSample> sample_path(std::span<const PathPoint> points, const PathDefaults& defaults);

// The handle offset (dx, dz) of point `index` (< points.size()): its explicit tangent, else the
// automatic tangent of the sampler divided by 3, else a third of the chord, else (1, 0).
std::array<float, 2> handle_at(std::span<const PathPoint> points, size_t index);

}  // namespace quarrend::core::path
