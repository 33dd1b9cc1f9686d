/*
 * Checks the orbit and first-person cameras by projecting known points and comparing the results
 * after the divide by w, where x and y run from -1 to 1 and depth from 0 to 1. Rays cast through
 * screen points are checked against the same matrices, so picking and drawing must agree. The
 * later tests feed such rays to pick_terrain on a sloped map, including rays that miss the map and
 * fall back to the plane of its floor.
 */
#include "render/terrain/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quarrend::render {
namespace {

// Returns the point before the perspective divide; callers divide by the fourth component
// themselves.
math::Vec4 clip_of(const math::Mat4& m, const Vec3& p) { return math::transform(m, {p[0], p[1], p[2], 1.0f}); }

TEST(Camera3D, EyeSitsOnTheOrbitAndTheTargetProjectsToTheCentre) {
  const Camera3D cam{std::numbers::pi_v<float> / 4.0f, 0.6f, 100.0f, {10.0f, 62.0f, -5.0f}};
  const Vec3 eye = cam.eye();
  // 100 × cos 0.6 × cos 45° = 58.36 sideways and 100 × sin 0.6 = 56.46 up. The eye's yaw angle
  // places it on the +x, +z side of the target.
  EXPECT_NEAR(eye[0] - 10.0f, 58.36f, 0.01f);
  EXPECT_NEAR(eye[1] - 62.0f, 56.46f, 0.01f);
  EXPECT_NEAR(eye[2] + 5.0f, 58.36f, 0.01f);
  const math::Vec4 c = clip_of(cam.view_proj(1.5f), cam.target);
  EXPECT_NEAR(c[0] / c[3], 0.0f, 1e-5f);
  EXPECT_NEAR(c[1] / c[3], 0.0f, 1e-5f);
  EXPECT_GT(c[2] / c[3], 0.0f);
  EXPECT_LT(c[2] / c[3], 1.0f);
  // A point at the near-plane distance in front of the eye lands on depth 0.
  const Vec3 f{(cam.target[0] - eye[0]) / 100.0f, (cam.target[1] - eye[1]) / 100.0f, (cam.target[2] - eye[2]) / 100.0f};
  const float n = cam.near_plane();
  const math::Vec4 on_near = clip_of(cam.view_proj(1.5f), {eye[0] + f[0] * n, eye[1] + f[1] * n, eye[2] + f[2] * n});
  EXPECT_NEAR(on_near[2] / on_near[3], 0.0f, 1e-4f);
}

TEST(Camera3D, NearAndFarPlanesFollowTheDistance) {
  struct Case {
    float distance, near, far;
  };
  // The values fit a near plane of distance / 500 held between 0.1 and 25, and a far plane of 6 ×
  // distance but at least 2000. Distance 8 would give 0.016 and 48, so both lower bounds apply;
  // 20000 would give 40, so the upper one does.
  for (const Case& c : {Case{8, 0.1f, 2000}, Case{10000, 20, 60000}, Case{20000, 25, 120000}}) {
    const Camera3D cam{0, 0.6f, c.distance, {}};
    EXPECT_FLOAT_EQ(cam.near_plane(), c.near) << c.distance;
    EXPECT_FLOAT_EQ(cam.far_plane(), c.far) << c.distance;
  }
}

TEST(Camera3D, FramingLooksAtTheMiddleOfTheMapFromItsLargerSide) {
  const Camera3D cam = Camera3D::framing(1024, 512, 62.0f);
  EXPECT_FLOAT_EQ(cam.yaw, 0.785398f);
  EXPECT_FLOAT_EQ(cam.pitch, 0.6f);
  // 1.4 × 1024, the larger side.
  EXPECT_FLOAT_EQ(cam.distance, 1433.6f);
  EXPECT_EQ(cam.target, (Vec3{512.0f, 62.0f, 256.0f}));
}

TEST(Camera3D, RaysThroughTheCentreAndTheCornerOfTheView) {
  const Camera3D cam{0.3f, 0.8f, 50.0f, {0, 0, 0}};
  // The numbers are two corners, not a corner and a size: 500 - 100 = 400 wide and 250 - 50 = 200
  // high, with the centre at (300, 150).
  const ScreenRect rect{100, 50, 500, 250};  // aspect 2
  const Ray centre = cam.ray_through(rect, {300, 150});
  const Vec3 eye = cam.eye();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(centre.origin[i], eye[i]);
    // The target is the origin, so the direction from the eye to it is -eye over the distance.
    EXPECT_NEAR(centre.dir[i], -eye[i] / 50.0f, 1e-5f);
  }
  // The top-left corner: left by tan 25° × aspect and up by tan 25° in the camera's frame.
  const Ray corner = cam.ray_through(rect, {100, 50});
  const math::Mat4 vp = cam.view_proj(2.0f);
  // The 30 is arbitrary: each point on the ray in front of the eye projects to the same screen
  // position.
  const Vec3 p{eye[0] + corner.dir[0] * 30, eye[1] + corner.dir[1] * 30, eye[2] + corner.dir[2] * 30};
  const math::Vec4 c = clip_of(vp, p);
  EXPECT_NEAR(c[0] / c[3], -1.0f, 1e-4f);
  EXPECT_NEAR(c[1] / c[3], 1.0f, 1e-4f);
}

TEST(FpsCamera, LooksAlongItsAnglesWithItsFieldOfView) {
  FpsCamera cam;
  cam.position = {5, 70, 5};
  cam.yaw = std::numbers::pi_v<float> / 2.0f;  // towards +z
  cam.pitch = 0.0f;
  cam.fov_deg = 90.0f;
  const math::Mat4 vp = cam.view_proj(1.0f, 1000.0f);
  const math::Vec4 ahead = clip_of(vp, {5, 70, 15});
  EXPECT_NEAR(ahead[0] / ahead[3], 0.0f, 1e-5f);
  EXPECT_NEAR(ahead[1] / ahead[3], 0.0f, 1e-5f);
  // 45° up at 90° field of view is the top edge; near plane 0.3 is depth 0, the far plane depth 1.
  const math::Vec4 up = clip_of(vp, {5, 80, 15});
  EXPECT_NEAR(up[1] / up[3], 1.0f, 1e-4f);
  const math::Vec4 near = clip_of(vp, {5, 70, 5.3f});
  EXPECT_NEAR(near[2] / near[3], 0.0f, 1e-4f);
  const math::Vec4 far = clip_of(vp, {5, 70, 1005});
  EXPECT_NEAR(far[2] / far[3], 1.0f, 1e-4f);
}

// With eye and target equal there is no view direction, and straight down it is parallel to the up
// axis. Normalising either zero-length vector would spread NaN through the matrix.
TEST(Camera, DegenerateLookAtStaysFinite) {
  const math::Mat4 m = camera::look_at({1, 2, 3}, {1, 2, 3});
  for (float v : m) EXPECT_TRUE(std::isfinite(v));
  const Camera3D straight_down{0, std::numbers::pi_v<float> / 2.0f, 10, {}};
  for (float v : straight_down.view_proj(1.0f)) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace quarrend::render

namespace quarrend::render {
namespace {

// A gently sloped map: height rises one block every 20 cells along x.
core::TerrainProject slope(uint64_t w, uint64_t d) {
  core::TerrainProject p = core::TerrainProject::new_flat(w, d).value();
  for (uint64_t z = 0; z < d; ++z) {
    // Cells are stored row by row along x, so the index is x + z * w.
    for (uint64_t x = 0; x < w; ++x) p.set_height_at(x + z * w, 60.0f + static_cast<float>(x) / 20.0f);
  }
  return p;
}

TEST(PickTerrain, ThePixelOfACellTopPicksThatCell) {
  const core::TerrainProject p = slope(256, 256);
  const Camera3D cam{0.9f, 0.7f, 120.0f, {128, 66, 128}};
  const ScreenRect rect{0, 0, 800, 600};
  const math::Mat4 vp = cam.view_proj(800.0f / 600.0f);
  int checked = 0;
  for (uint64_t z = 100; z < 160; z += 7) {
    for (uint64_t x = 100; x < 160; x += 7) {
      const float top = static_cast<float>(p.get(x, z));
      const math::Vec4 c = math::transform(vp, {x + 0.5f, top, z + 0.5f, 1.0f});
      // Maps -1 … 1 to pixels. Screen y grows downwards, so its sign flips.
      const float sx = (c[0] / c[3] + 1.0f) * 0.5f * 800.0f, sy = (1.0f - c[1] / c[3]) * 0.5f * 600.0f;
      const Ray ray = cam.ray_through(rect, {sx, sy});
      const auto hit = camera::pick_terrain(p, ray.origin, ray.dir, 6.0f * cam.distance);
      ASSERT_TRUE(hit.has_value());
      // The march may stop up to one step past the surface: the cell or its neighbour along the ray.
      EXPECT_LE(std::abs(hit->first - int64_t(x)) + std::abs(hit->second - int64_t(z)), 1) << x << "," << z;
      checked += hit->first == int64_t(x) && hit->second == int64_t(z);
    }
  }
  // The loops visit 100, 107 … 156 on each axis, 9 × 9 cells. Neighbour hits are allowed one by
  // one, but at least 70 must be exact.
  EXPECT_GE(checked, 70) << "of 81 cells";
}

TEST(PickTerrain, MarchAndFloorPlaneCases) {
  const core::TerrainProject p = slope(100, 100);  // heights 60 … 65, floor −64
  struct Case {
    const char* name;
    Vec3 origin, dir;
    float max_t;
    // Signed, because a hit on the floor plane may lie outside the map, even at negative cells.
    std::optional<std::pair<int64_t, int64_t>> hit;
  };
  // 1 / √2, so (s, -s, 0) has length 1 and falls one block per block of x. From (0.5, 61.3) it
  // meets height 60.05 at x = 1.75, in cell 1; from (150, 0) it reaches the floor at x = 150 + 64
  // = 214.
  const float s = 0.70710678f;
  // max_t limits only the march: with 0.5 the floor, 164 below the origin, still gives the cell. A
  // floor behind the origin or a level ray gives no hit.
  const Case cases[] = {
      {"straight down", {10.5f, 100, 20.5f}, {0, -1, 0}, 1000, std::pair<int64_t, int64_t>{10, 20}},
      {"hits between samples: first sample below the surface", {0.5f, 61.3f, 50.5f}, {s, -s, 0}, 100,
       std::pair<int64_t, int64_t>{1, 50}},
      {"misses the map: the floor point", {-50, 100, -50}, {0, -1, 0}, 1000, std::pair<int64_t, int64_t>{-50, -50}},
      {"outside, slanted: floor point past the map", {150, 0, 10}, {s, -s, 0}, 1000, std::pair<int64_t, int64_t>{214, 10}},
      {"upward ray misses", {50, 70, 50}, {0, 1, 0}, 1000, std::nullopt},
      {"level ray above the terrain", {0, 70, 50}, {1, 0, 0}, 1000, std::nullopt},
      {"max_t 0.5 skips the march", {10.5f, 100, 20.5f}, {0, -1, 0}, 0.5f, std::pair<int64_t, int64_t>{10, 20}},
      {"floor behind the origin", {10, -100, 10}, {0, -1, 0}, 0.4f, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(camera::pick_terrain(p, c.origin, c.dir, c.max_t), c.hit) << c.name;
}

}  // namespace
}  // namespace quarrend::render
