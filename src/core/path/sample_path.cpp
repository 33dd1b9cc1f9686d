/*
 * Turns control points into curve samples and computes the handle offset of a single point. Both
 * use Segment for the automatic slopes, and both treat a handle as one third of the Hermite
 * derivative, so the factor 3 in sample_path and the division by 3 in handle_at must change
 * together.
 */
#include "core/path/sample_path.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace quarrend::core::path {

namespace {

struct V2 {
  float x = 0.0f, z = 0.0f;
};
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.z - b.z}; }
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.z + b.z}; }
V2 operator*(float s, V2 a) { return {s * a.x, s * a.z}; }
V2 operator/(V2 a, float s) { return {a.x / s, a.z / s}; }
float length(V2 a) { return std::sqrt(a.x * a.x + a.z * a.z); }
V2 at(const PathPoint& p) { return {p.x, p.z}; }

// The neighbours and knot intervals of segment i of the centripetal Catmull-Rom spline; the end
// point stands in for a missing outer neighbour.
struct Segment {
  V2 pa, pb, pc, pe;
  float t12 = 0.0f, T1 = 0.0f, T2 = 0.0f, T3 = 0.0f;

  // Needs i + 1 < pts.size(). At a branch end the outer neighbour equals the end point itself.
  Segment(std::span<const PathPoint> pts, size_t i) {
    const size_t n = pts.size();
    pa = at(pts[i == 0 ? 0 : i - 1]);
    pb = at(pts[i]);
    pc = at(pts[i + 1]);
    pe = at(pts[std::min(i + 2, n - 1)]);
    // Each knot interval is the square root of a distance, so points 4 apart give 2. The floor of
    // 0.0001 keeps coinciding points from causing a division by zero in the slopes.
    const float t01 = std::max(std::sqrt(length(pb - pa)), 0.0001f);
    t12 = std::max(std::sqrt(length(pc - pb)), 0.0001f);
    const float t23 = std::max(std::sqrt(length(pe - pc)), 0.0001f);
    // T1 to T3 are running sums counted from pa: intervals 1, 2 and 3 give 1, 3 and 6.
    T1 = t01;
    T2 = T1 + t12;
    T3 = T2 + t23;
  }
  // The automatic derivatives at the segment's start and end are t12 times these.
  V2 start_slope() const { return (pb - pa) / T1 - (pc - pa) / T2 + (pc - pb) / t12; }
  V2 end_slope() const { return (pc - pb) / t12 - (pe - pb) / (T3 - T1) + (pe - pc) / (T3 - T2); }
};

// Into [lo, hi]; NaN gives lo.
float bounded(float v, float lo, float hi) { return v > lo ? std::min(v, hi) : lo; }
float width_of(const PathPoint& p, const PathDefaults& d) { return bounded(p.width.value_or(d.width), 1.0f, kMaxWidth); }
float depth_of(const PathPoint& p, const PathDefaults& d) { return bounded(p.depth.value_or(d.depth), 0.0f, kMaxDepth); }

}  // namespace

std::vector<PathSample> sample_path(std::span<const PathPoint> points, const PathDefaults& defaults) {
  const size_t n = points.size();
  std::vector<PathSample> out;
  if (n == 0) return out;
  if (n == 1) {
    out.push_back({points[0].x, points[0].z, width_of(points[0], defaults), depth_of(points[0], defaults), 0});
    return out;
  }
  // Each segment emits its start but not its end, which comes from the next segment or from the
  // push after the loop, so joints are not doubled.
  for (size_t i = 0; i + 1 < n; ++i) {
    const Segment s(points, i);
    const PathPoint& b = points[i];
    const PathPoint& c = points[i + 1];
    const V2 m1 = b.tangent ? 3.0f * V2{(*b.tangent)[0], (*b.tangent)[1]} : s.t12 * s.start_slope();
    const V2 m2 = c.tangent ? 3.0f * V2{(*c.tangent)[0], (*c.tangent)[1]} : s.t12 * s.end_slope();
    // A chord of 3 cells gives k = 6, with u = 0, 1/6 up to 5/6. The lower bound of 1 keeps a
    // sample for coinciding points.
    uint32_t k = std::clamp(saturating_cast<uint32_t>(std::ceil(2.0f * length(s.pc - s.pb))), 1u, kMaxSegmentSamples);
    if (out.size() + k > kMaxBranchSamples) k = 1;
    const float wb = width_of(b, defaults), wc = width_of(c, defaults);
    const float db = depth_of(b, defaults), dc = depth_of(c, defaults);
    for (uint32_t j = 0; j < k; ++j) {
      const float u = static_cast<float>(j) / static_cast<float>(k);
      const float u2 = u * u, u3 = u2 * u;
      // The Hermite weights: at u = 0 only h00 is 1 and the others are 0, so the curve starts
      // exactly at the control point.
      const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = 3 * u2 - 2 * u3, h11 = u3 - u2;
      const V2 p = h00 * s.pb + h10 * m1 + h01 * s.pc + h11 * m2;
      out.push_back({p.x, p.z, wb + u * (wc - wb), db + u * (dc - db), static_cast<uint32_t>(i)});
    }
  }
  const PathPoint& last = points[n - 1];
  out.push_back({last.x, last.z, width_of(last, defaults), depth_of(last, defaults), static_cast<uint32_t>(n - 2)});
  return out;
}

std::array<float, 2> handle_at(std::span<const PathPoint> points, size_t index) {
  const size_t n = points.size();
  if (points[index].tangent) return *points[index].tangent;
  if (n < 2) return {0.0f, 0.0f};
  // The last point starts no segment, so it borrows the one before it and takes that segment's end
  // slope.
  const Segment s(points, std::min(index, n - 2));
  const V2 v = (s.t12 / 3.0f) * (index <= n - 2 ? s.start_slope() : s.end_slope());
  if (length(v) > 0.001f) return {v.x, v.z};
  // At a branch end the automatic slope nearly cancels out, because the missing neighbour is the
  // point itself. For points (0, 0) and (3, 0) the handle then comes from the chord and is (1, 0).
  const V2 chord = (index == 0 ? at(points[1]) - at(points[0]) : at(points[index]) - at(points[index - 1])) / 3.0f;
  if (length(chord) < 0.0003f) return {1.0f, 0.0f};
  return {chord.x, chord.z};
}

}  // namespace quarrend::core::path
