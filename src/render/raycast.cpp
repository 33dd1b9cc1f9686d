// Cell-by-cell ray traversal of a schematic's box.
#include "render/raycast.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarrend::render::raycast {

namespace {

using V3 = std::array<float, 3>;

V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float length(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

constexpr float kTiny = 1e-8f;

}  // namespace

// Rebuilds the orbit camera's ray from the angles (radians), clips it to the box, then walks it
// cell by cell to the first solid block. Both ndc axes scale by the same tangent, so the view is
// taken to be square.
std::optional<PickedVoxel> pick_voxel(const core::Schematic& schematic, const std::array<float, 3>& target,
                                      std::array<float, 2> ndc, float yaw, float pitch, float distance) {
  const float cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw);
  const V3 eye = {target[0] + distance * cp * cy, target[1] + distance * sp, target[2] + distance * cp * sy};
  V3 f = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const float fl = length(f);
  // The negated comparison also rejects NaN, which a plain less-than test would let through.
  if (!(fl >= 1e-6f)) return std::nullopt;
  for (float& c : f) c /= fl;
  V3 s = cross(f, {0.0f, 1.0f, 0.0f});
  const float sl = length(s);
  // Looking straight up or down, f is parallel to the up axis and the cross product vanishes, so
  // there is no sideways vector and no pick.
  if (!(sl >= 1e-6f)) return std::nullopt;
  for (float& c : s) c /= sl;
  const V3 u = cross(s, f);
  const float px = ndc[0] * kHalfFovTan, py = ndc[1] * kHalfFovTan;
  V3 d = {f[0] + px * s[0] + py * u[0], f[1] + px * s[1] + py * u[1], f[2] + px * s[2] + py * u[2]};
  const float dl = length(d);
  if (!(dl >= 1e-6f)) return std::nullopt;
  for (float& c : d) c /= dl;

  const std::array<int64_t, 3> size = {schematic.size[0], schematic.size[1], schematic.size[2]};
  if (size[0] == 0 || size[1] == 0 || size[2] == 0) return std::nullopt;
  // Slab test against [0, size] per axis.
  float enter = 0.0f, leave = std::numeric_limits<float>::infinity();
  for (int a = 0; a < 3; ++a) {
    const auto hi = static_cast<float>(size[a]);
    if (std::fabs(d[a]) < kTiny) {
      if (eye[a] < 0.0f || eye[a] > hi) return std::nullopt;
      continue;
    }
    float t0 = (0.0f - eye[a]) / d[a], t1 = (hi - eye[a]) / d[a];
    if (t0 > t1) std::swap(t0, t1);
    // Since enter starts at 0, an eye inside the box begins in its own cell and nothing behind it
    // is picked.
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  if (enter > leave) return std::nullopt;

  std::array<int64_t, 3> cell{}, step{};
  std::array<float, 3> next{}, delta{};
  for (int a = 0; a < 3; ++a) {
    const float at = eye[a] + d[a] * enter;
    // Entering through a far face lands on the size itself: with size 16, floor gives 16 and the
    // clamp makes it cell 15.
    cell[a] = std::clamp<int64_t>(static_cast<int64_t>(std::floor(at)), 0, size[a] - 1);
    step[a] = d[a] > 0.0f ? 1 : -1;
    if (std::fabs(d[a]) < kTiny) {
      next[a] = std::numeric_limits<float>::infinity();
      delta[a] = std::numeric_limits<float>::infinity();
      continue;
    }
    const auto boundary = static_cast<float>(step[a] > 0 ? cell[a] + 1 : cell[a]);
    // Measured from the eye, not from the entry point, so the three axes compare directly.
    next[a] = (boundary - eye[a]) / d[a];
    delta[a] = std::fabs(1.0f / d[a]);
  }

  // Each step moves one axis in one fixed direction, so a 2 × 3 × 4 box yields at most 7 cells,
  // within the bound of 12.
  const int64_t visits = size[0] + size[1] + size[2] + 3;
  for (int64_t v = 0; v < visits; ++v) {
    const uint64_t index = (static_cast<uint64_t>(cell[1]) * static_cast<uint64_t>(size[2]) +
                            static_cast<uint64_t>(cell[2])) * static_cast<uint64_t>(size[0]) +
                           static_cast<uint64_t>(cell[0]);
    // Cells past the end of the stored blocks count as empty.
    if (index < schematic.blocks.size()) {
      const uint16_t p = schematic.blocks[index];
      if (schematic.is_solid_index(p)) {
        return PickedVoxel{static_cast<int32_t>(cell[0]), static_cast<int32_t>(cell[1]), static_cast<int32_t>(cell[2]), p};
      }
    }
    // x only on a strict minimum; z before y on a tie.
    int a = 1;
    if (next[0] < next[1] && next[0] < next[2]) {
      a = 0;
    } else if (next[2] <= next[1]) {
      a = 2;
    }
    cell[a] += step[a];
    // The box is convex, so a ray that has left it cannot return.
    if (cell[a] < 0 || cell[a] >= size[a]) return std::nullopt;
    next[a] += delta[a];
  }
  return std::nullopt;
}

}  // namespace quarrend::render::raycast
