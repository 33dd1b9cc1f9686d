#include "render/terrain/lod.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

// A camera standing on the map splits every node down to side 64, unless the walk stops at a
// coarser level.
TEST(Lod, TheWalkStopsSplittingAtItsFinestLevel) {
  for (uint32_t finest : {0u, 2u, 4u}) {
    LodWalk walk{1024, 1024, sees_all(), 512.0f, 512.0f, 100.0f, -64.0f, 320.0f};
    walk.finest_level = finest;
    std::vector<Instance> out;
    select_recursive(walk, 4, 0, 0, 1024, out);
    ASSERT_EQ(out.size(), size_t{1} << (2 * (4 - finest))) << finest;
    for (const Instance& p : out) EXPECT_EQ(p.lod, finest);
  }
}

TEST(Lod, APictureNeedsNoLevelFinerThanItsPixels) {
  struct Case {
    uint64_t cells;
    uint32_t pixels, level;
  };
  for (const Case& c : {Case{4096, 512, 3}, Case{4095, 512, 2}, Case{512, 512, 0}, Case{100, 512, 0},
                        Case{65536, 512, 7}, Case{uint64_t{1} << 40, 1, 10}, Case{1024, 0, 10}}) {
    EXPECT_EQ(picture_level(c.cells, c.pixels), c.level) << c.cells << " cells, " << c.pixels << " pixels";
  }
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


// With a pixel size, a node splits while one of its quads, seen from the eye at the node's nearest
// point (height included), spans more than quad_pixels(lod_factor) pixels.
TEST(Lod, AViewWithPixelsSplitsForThePixelsAQuadCovers) {
  EXPECT_FLOAT_EQ(quad_pixels(2.5f), 6.0f);
  EXPECT_GT(quad_pixels(2.5f), quad_pixels(5.0f));
  struct Case {
    const char* what;
    float eye_x, eye_y, focal_px;
    bool split;
  };
  // The root of a 1024² map at depth 4: a quad is 16 cells; at 6 pixels the split distance is
  // 16 × focal / 6.
  const Case cases[] = {
      {"a quad of 16 cells at 2,000 cells under a focal of 600: 4.8 px", 1024.0f + 2000.0f, 0.0f, 600.0f, false},
      {"the same quad at 1,500 cells: 6.4 px", 1024.0f + 1500.0f, 0.0f, 600.0f, true},
      {"a wider view: 1,000 px of focal at 2,000 cells: 8 px", 1024.0f + 2000.0f, 0.0f, 1000.0f, true},
      {"high above the map: 2,000 cells up, right over it", 512.0f, 320.0f + 2000.0f, 600.0f, false},
      {"below the lowest height counts too", 512.0f, -64.0f - 1500.0f, 600.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LodWalk walk{1024, 1024, sees_all(), c.eye_x, 512.0f, 2.5f, -64.0f, 320.0f, c.focal_px, c.eye_y};
    std::vector<Instance> out;
    select_recursive(walk, 4, 0, 0, 1024, out);
    EXPECT_EQ(out.size() > 1, c.split) << out.size();
  }
}

// A larger view gets at least as many patches, and every patch it draws spans no more pixels than
// the rule allows unless it is a finest patch.
TEST(Lod, MorePixelsMoreDetailAndNoQuadPastTheLimit) {
  const Camera3D cam{0.7f, 0.6f, 1.4f * 4096.0f, {2048, 0, 2048}};
  const math::Mat4 vp = cam.view_proj(16.0f / 9.0f);
  const Vec3 eye = cam.eye();
  size_t before = 0;
  for (float pixels : {180.0f, 360.0f, 720.0f, 1440.0f}) {
    const float focal = 0.5f * pixels * Camera3D::kFocal;
    LodWalk walk{4096, 4096, vp, eye[0], eye[2], 2.5f, -64.0f, 320.0f, focal, eye[1]};
    std::vector<Instance> out;
    select_recursive(walk, 6, 0, 0, 4096, out);
    EXPECT_GE(out.size(), before) << pixels;
    before = out.size();
    for (const Instance& p : out) {
      if (p.lod == 0) continue;
      const float side = p.lod_step * 64.0f;
      const float dx = std::max({p.origin[0] - eye[0], eye[0] - (p.origin[0] + side), 0.0f});
      const float dz = std::max({p.origin[1] - eye[2], eye[2] - (p.origin[1] + side), 0.0f});
      const float dy = std::max({-64.0f - eye[1], eye[1] - 320.0f, 0.0f});
      EXPECT_LE(p.lod_step * focal, quad_pixels(2.5f) * std::sqrt(dx * dx + dy * dy + dz * dz) * 1.0001f);
    }
  }
  EXPECT_GT(before, 1u);
}

// On a software rasteriser quads may span twice the pixels: the same view draws fewer, coarser
// patches, none of them a finer level than the plain walk picks for its place, and none splits
// short of the doubled limit.
TEST(Lod, ASoftwareRasteriserDrawsQuadsTwiceAsWide) {
  const Camera3D cam{0.7f, 0.6f, 1.4f * 4096.0f, {2048, 0, 2048}};
  const math::Mat4 vp = cam.view_proj(16.0f / 9.0f);
  const Vec3 eye = cam.eye();
  for (float pixels : {500.0f, 1000.0f, 2000.0f}) {
    SCOPED_TRACE(pixels);
    const float focal = 0.5f * pixels * Camera3D::kFocal;
    LodWalk plain{4096, 4096, vp, eye[0], eye[2], 5.0f, -64.0f, 320.0f, focal, eye[1]};
    LodWalk software = plain;
    software.quad_scale = kSoftwareQuadScale;
    std::vector<Instance> fine, coarse;
    select_recursive(plain, 6, 0, 0, 4096, fine);
    select_recursive(software, 6, 0, 0, 4096, coarse);
    ASSERT_FALSE(coarse.empty());
    EXPECT_LT(coarse.size(), fine.size());
    for (const Instance& p : coarse) {
      // The plain walk's patches inside this one are at least as fine.
      const float side = p.lod_step * 64.0f;
      for (const Instance& f : fine) {
        if (f.origin[0] >= p.origin[0] && f.origin[0] < p.origin[0] + side && f.origin[1] >= p.origin[1] &&
            f.origin[1] < p.origin[1] + side) {
          EXPECT_LE(f.lod_step, p.lod_step);
        }
      }
      if (p.lod == 0) continue;
      const float dx = std::max({p.origin[0] - eye[0], eye[0] - (p.origin[0] + side), 0.0f});
      const float dz = std::max({p.origin[1] - eye[2], eye[2] - (p.origin[1] + side), 0.0f});
      const float dy = std::max({-64.0f - eye[1], eye[1] - 320.0f, 0.0f});
      EXPECT_LE(p.lod_step * focal,
                kSoftwareQuadScale * quad_pixels(5.0f) * std::sqrt(dx * dx + dy * dy + dz * dz) * 1.0001f);
    }
  }
}

}  // namespace
}  // namespace quarrend::render
