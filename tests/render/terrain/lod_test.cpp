#include "render/terrain/lod.hpp"

#include <gtest/gtest.h>

#include "render/terrain/camera.hpp"

namespace quarrend::render {
namespace {

using terrain3d::Instance;

// A matrix whose clip volume holds everything (scaled down so every corner stays inside).
math::Mat4 sees_all() { return {1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0.5f, 1}; }

TEST(Lod, RootCoversTheMapWithAPowerOfTwo) {
  struct Case {
    uint64_t w, h, side;
    uint32_t depth;
  };
  for (const Case& c : {Case{200, 50, 256, 2}, Case{1024, 1024, 1024, 4}, Case{65536, 10, 65536, 10}, Case{1, 1, 64, 0},
                        Case{1025, 3, 2048, 5}}) {
    const LodRoot r = lod_root(c.w, c.h);
    EXPECT_EQ(r.side, c.side) << c.w;
    EXPECT_EQ(r.depth, c.depth) << c.w;
  }
}

TEST(Lod, NodesBeyondTheMapAreDroppedInWalkOrder) {
  LodWalk walk{200, 50, sees_all(), 100.0f, 25.0f, 100.0f, -64.0f, 320.0f};
  std::vector<Instance> out;
  select_recursive(walk, 2, 0, 0, 256, out);
  const std::vector<Instance> expected{{{0, 0}, 1, 0}, {{64, 0}, 1, 0}, {{128, 0}, 1, 0}, {{192, 0}, 1, 0}};
  EXPECT_EQ(out, expected);
}

TEST(Lod, AFarCameraKeepsTheRoot) {
  LodWalk walk{1024, 1024, sees_all(), 10000.0f + 1024.0f, 0.0f, 2.5f, -64.0f, 320.0f};
  std::vector<Instance> out;
  select_recursive(walk, 4, 0, 0, 1024, out);
  EXPECT_EQ(out, (std::vector<Instance>{{{0, 0}, 16, 4}}));
}

TEST(Lod, FrustumTest) {
  // Nothing visible: every corner beyond the far plane (clip.z > clip.w).
  const math::Mat4 behind{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1};
  EXPECT_FALSE(aabb_visible(behind, 0, 0, 64, 0, 10));
  LodWalk walk{1024, 1024, behind, 0, 0, 2.5f, -64, 320};
  std::vector<Instance> out;
  select_recursive(walk, 4, 0, 0, 1024, out);
  EXPECT_TRUE(out.empty());
  // clip.z = z: a box touching z = 0 at a corner counts as visible; one entirely below does not.
  const math::Mat4 depth_is_z{1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1};
  math::Mat4 m = depth_is_z;
  m[10] = 1.0f;
  m[15] = 1000.0f;
  EXPECT_TRUE(aabb_visible(m, 0, -64, 64, 0, 1));
  EXPECT_FALSE(aabb_visible(m, 0, -65, 64, 0, 1));
  // A real camera: the box at the target is visible, one behind the eye is not.
  const Camera3D cam{0.0f, 0.6f, 100.0f, {500, 64, 500}};
  const math::Mat4 vp = cam.view_proj(1.0f);
  EXPECT_TRUE(aabb_visible(vp, 480, 480, 40, 0, 100));
  EXPECT_FALSE(aabb_visible(vp, 800, 480, 40, 0, 100));
}

}  // namespace
}  // namespace quarrend::render
