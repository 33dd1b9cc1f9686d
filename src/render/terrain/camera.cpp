// Cameras of the terrain views and the terrain pick.
#include "render/terrain/camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/numeric.hpp"

namespace quarrend::render {
namespace {

// Smallest length normalise divides by; a zero vector stays zero instead of turning into NaN.
constexpr float kLengthFloor = 1e-6f;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scale(const Vec3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalise(const Vec3& a) { return scale(a, 1.0f / std::max(std::sqrt(dot(a, a)), kLengthFloor)); }

// The result has unit length by construction: yaw 0 and pitch 0 give +x, yaw π/2 gives +z, and a
// positive pitch looks upwards.
Vec3 direction(float yaw, float pitch) {
  return {std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)};
}

// The view basis of an eye looking at a target: forward, side, up.
struct Basis {
  Vec3 f, s, u;
};
// The up vector needs no normalising, since s and f are perpendicular unit vectors. With the eye
// exactly above or below the target, f is parallel to world up and both s and u become zero.
Basis basis(const Vec3& eye, const Vec3& target) {
  const Vec3 f = normalise(sub(target, eye));
  const Vec3 s = normalise(cross(f, Vec3{0.0f, 1.0f, 0.0f}));
  return {f, s, cross(s, f)};
}

}  // namespace

// ---- Camera3D -------------------------------------------------------------------------------------

Camera3D Camera3D::framing(uint64_t width, uint64_t depth, float water_level) {
  // A 512 × 256 map is seen from 716.8 blocks away, with the target at x 256 and z 128.
  const float w = static_cast<float>(width), d = static_cast<float>(depth);
  return Camera3D{std::numbers::pi_v<float> / 4.0f, 0.6f, 1.4f * std::max(w, d), {w / 2.0f, water_level, d / 2.0f}};
}

Vec3 Camera3D::eye() const { return add(target, scale(direction(yaw, pitch), distance)); }

// Both planes follow the distance: at 100 blocks they are 0.2 and 2000, at 1000 blocks 2 and 6000.
float Camera3D::near_plane() const { return std::clamp(0.002f * distance, 0.1f, 25.0f); }
float Camera3D::far_plane() const { return std::max(6.0f * distance, 2000.0f); }

math::Mat4 Camera3D::view_proj(float aspect) const {
  return math::mat_mul(camera::perspective(kFocal, aspect, near_plane(), far_plane()), camera::look_at(eye(), target));
}

// The ray agrees with view_proj only if both use the same aspect, hence the same 0.1 floor here.
// In an 800 × 400 view at the origin, point (600, 100) gives nx 0.5 and ny 0.5; with aspect 2 the
// offset is 1 × side + 0.5 × up, before the field-of-view factor.
Ray Camera3D::ray_through(const ScreenRect& rect, std::array<float, 2> point) const {
  const Vec3 e = eye();
  const Basis b = basis(e, target);
  const float aspect = std::max(rect.width() / rect.height(), 0.1f);
  const float nx = 2.0f * (point[0] - rect.min_x) / rect.width() - 1.0f;
  // Screen y grows downwards and the up axis upwards, so the sign is flipped: the top edge gives
  // 1.
  const float ny = 1.0f - 2.0f * (point[1] - rect.min_y) / rect.height();
  const Vec3 offset = add(scale(b.s, nx * aspect), scale(b.u, ny));
  return Ray{e, normalise(add(b.f, scale(offset, kTanHalfFov)))};
}

// ---- FpsCamera ------------------------------------------------------------------------------------

Vec3 FpsCamera::look_dir() const { return direction(yaw, pitch); }

math::Mat4 FpsCamera::view_proj(float aspect, float far) const {
  // Focal factor from the full angle in degrees: 90° gives 1 / tan 45° = 1.
  const float h = 1.0f / std::tan(fov_deg * std::numbers::pi_v<float> / 180.0f / 2.0f);
  return math::mat_mul(camera::perspective(h, aspect, kNear, far), camera::look_at(position, add(position, look_dir())));
}

// ---- matrices and the pick ------------------------------------------------------------------------

namespace camera {

std::array<Vec3, 2> right_up(const Vec3& eye, const Vec3& target) {
  const Basis b = basis(eye, target);
  return {b.s, b.u};
}


math::Mat4 look_at(const Vec3& eye, const Vec3& target) { return math::look_at(eye, target); }

math::Mat4 perspective(float focal, float aspect, float near, float far) {
  return math::perspective(focal, aspect, near, far);
}

math::Mat4 orthographic(float half_w, float half_h, float near, float far) {
  return math::orthographic(half_w, half_h, near, far);
}

std::optional<std::pair<int64_t, int64_t>> pick_terrain(const core::TerrainProject& project, const Vec3& origin,
                                                        const Vec3& dir, float max_t) {
  const float floor_y = static_cast<float>(project.min_height);
  const uint64_t w = project.width, d = project.depth;
  if (max_t > 0.5f) {
    // Steps stay at 0.4 blocks up to t = 100 and then grow with distance, reaching 2 blocks at t =
    // 500. This bounds the work on long rays.
    for (float t = 0.5f; t < max_t; t += std::max(0.004f * t, 0.4f)) {
      const float y = origin[1] + dir[1] * t;
      // Only a level or falling ray may stop here; a rising one that starts below the floor can
      // still come up into the terrain.
      if (dir[1] <= 0.0f && y < floor_y) break;
      const float x = origin[0] + dir[0] * t, z = origin[2] + dir[2] * t;
      // The negated comparisons also skip NaN, and negative coordinates are dropped before the
      // unsigned conversion.
      if (!(x >= 0.0f) || !(z >= 0.0f)) continue;
      const uint64_t cx = core::saturating_cast<uint64_t>(std::floor(x));
      const uint64_t cz = core::saturating_cast<uint64_t>(std::floor(z));
      // The march goes on outside the map, because a ray that starts beyond the edge may enter it
      // later.
      if (cx >= w || cz >= d) continue;
      const int16_t top = core::round_saturating<int16_t>(project.height_at(cx + cz * w));
      if (y <= static_cast<float>(top)) return std::pair{static_cast<int64_t>(cx), static_cast<int64_t>(cz)};
    }
  }
  // Level and rising rays never meet the floor, and this test also keeps the division below from
  // dividing by zero.
  if (!(dir[1] < 0.0f)) return std::nullopt;
  const float t = (floor_y - origin[1]) / dir[1];
  // An origin at or below the floor puts the crossing at or behind the eye, which counts as no
  // hit.
  if (!(t > 0.0f)) return std::nullopt;
  // A nearly level ray can meet the floor very far away, so the conversion saturates instead of
  // overflowing.
  return std::pair{core::saturating_cast<int64_t>(std::trunc(origin[0] + dir[0] * t)),
                   core::saturating_cast<int64_t>(std::trunc(origin[2] + dir[2] * t))};
}

}  // namespace camera

}  // namespace quarrend::render
