// The two cameras of the terrain views and the terrain pick: `Camera3D` (the orbit camera of the
// 3D view and the project snapshot), `FpsCamera` (the first-person view), their view-projection
// matrices, the world ray through a screen point, and `camera::pick_terrain`, which marches such
// a ray over the project's height field.
//
// World space: x and z are cell coordinates (cell (x, z) covers [x, x+1) × [z, z+1)), y is the
// height in blocks, right-handed with +y up. Matrices are column-major (render/math.hpp) and map
// into the WebGPU clip volume: x and y in [-1, 1], depth 0 (near) … 1 (far). Single precision
// throughout; every normalisation divides by max(length, 1e-6), so nothing turns non-finite.
//
// Pure functions of their inputs: no state, no allocation, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/project/terrain_project.hpp"
#include "render/math.hpp"

namespace quarrend::render {

using Vec3 = std::array<float, 3>;

// A world ray; `dir` has unit length.
struct Ray {
  Vec3 origin{};
  Vec3 dir{};
};

// A view rectangle in GUI points (y grows downwards).
struct ScreenRect {
  float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
};

// The orbit camera: the eye sits at target + distance × (cos pitch · cos yaw, sin pitch,
// cos pitch · sin yaw) and looks at the target. The 3D view keeps pitch in [0.05, 1.5] and the
// distance in [8, 6 × the map's larger side]; the camera itself clamps nothing.
struct Camera3D {
  float yaw = 0.0f;       // radians, from +x towards +z
  float pitch = 0.0f;     // radians above the target's horizontal plane
  float distance = 0.0f;  // blocks from the target to the eye
  Vec3 target{};

  // Vertical field of view 50°: the projection's focal factor 1 / tan 25° and the ray's tan 25°.
  static constexpr float kFocal = 2.144507f;
  static constexpr float kTanHalfFov = 0.4663077f;

  // The camera framed on a map: yaw π/4, pitch 0.6, 1.4 × the larger side away, looking at the
  // middle of the map at the given height (the project's water level).
  static Camera3D framing(uint64_t width, uint64_t depth, float water_level);

  Vec3 eye() const;
  // clamp(0.002 × distance, 0.1, 25) and max(6 × distance, 2000).
  float near_plane() const;
  float far_plane() const;
  // Projection × view; the caller passes aspect = max(width / height, 0.1) of the view.
  math::Mat4 view_proj(float aspect) const;
  // The world ray from the eye through a point of the view rectangle.
  Ray ray_through(const ScreenRect& rect, std::array<float, 2> point) const;
};

// The first-person camera, looking along (cos pitch · cos yaw, sin pitch, cos pitch · sin yaw).
struct FpsCamera {
  Vec3 position{};             // the eye
  float yaw = 0.0f;            // radians
  float pitch = 0.0f;          // radians
  float vertical_speed = 0.0f;  // blocks per second along y; 0 after every reset
  float fov_deg = 70.0f;       // vertical field of view in degrees
  bool flying = false;

  static constexpr float kNear = 0.3f;

  Vec3 look_dir() const;
  // Projection × view with the near plane at 0.3 and the caller's far plane.
  math::Mat4 view_proj(float aspect, float far) const;
};

namespace camera {

// The right and up unit vectors of an eye looking at `target` (the billboards' axes): right =
// normalise(forward × (0, 1, 0)), up = right × forward.
std::array<Vec3, 2> right_up(const Vec3& eye, const Vec3& target);

// Right-handed look-at with world up (0, 1, 0): rows s, u, −f and translation (−s·eye, −u·eye,
// f·eye), f = normalise(target − eye), s = normalise(f × up), u = s × f.
math::Mat4 look_at(const Vec3& eye, const Vec3& target);
// Right-handed perspective into depth 0 … 1 with focal factor `focal` (1 / tan of half the
// vertical field of view).
math::Mat4 perspective(float focal, float aspect, float near, float far);

// Right-handed orthographic projection into depth 0 … 1 showing ±half_w by ±half_h.
math::Mat4 orthographic(float half_w, float half_h, float near, float far);

// The cell (x, z) the ray reaches first, or none. Marches from t = 0.5 while t < max_t with steps
// max(0.004 × t, 0.4), testing each sample inside the map against the block height of its cell
// (height rounded half away from zero, saturated to 16 bits); a downward ray stops once below the
// project's lowest height. Without a hit a downward ray answers the point where it meets that
// floor, which may lie outside the map; an upward ray answers none. max_t ≤ 0.5 skips the march.
std::optional<std::pair<int64_t, int64_t>> pick_terrain(const core::TerrainProject& project, const Vec3& origin,
                                                        const Vec3& dir, float max_t);

}  // namespace camera

}  // namespace quarrend::render
