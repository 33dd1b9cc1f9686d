#include "render/terrain/model_tiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "render/terrain/camera.hpp"
#include "render/terrain/lod.hpp"

namespace quarrend::render::model_tiles {
namespace {

VoxelInstance at(float x, float y, float z, uint32_t range = 0) {
  VoxelInstance v;
  v.ipos[0] = x;
  v.ipos[1] = y;
  v.ipos[2] = z;
  v.range = range;
  return v;
}

// The instances the culled draw list draws, by their index in the list.
std::set<uint32_t> drawn(const std::vector<VoxelInstance>& list, const math::Mat4& view_proj) {
  const TiledDraws d = tiled_draw_list(list);
  std::set<uint32_t> out;
  for (const auto& [mesh, first, end] : draws_in_view(d.draws, d.boxes, view_proj)) {
    for (uint32_t i = first; i < end; ++i) {
      EXPECT_EQ(list[i].range, mesh);
      out.insert(i);
    }
  }
  return out;
}

TEST(ModelTiles, TilesRoundTowardsMinusInfinity) {
  struct Case {
    float x, z;
    std::array<int32_t, 2> tile;
  };
  for (const Case& c : {Case{0.0f, 0.0f, {0, 0}}, Case{31.9f, 32.0f, {0, 1}}, Case{-0.5f, -32.0f, {-1, -1}},
                        Case{-32.5f, 95.0f, {-2, 2}}, Case{65535.0f, 1e12f, {2047, INT32_MAX / 32}}}) {
    EXPECT_EQ(tile_of(c.x, c.z), c.tile) << c.x << ", " << c.z;
  }
}

// A run ends where the model or the tile changes; its box spans its blocks' heights.
TEST(ModelTiles, DrawListRunsByModelAndTile) {
  const std::vector<VoxelInstance> list{at(1, 64, 1), at(5, 70, 2), at(40, 60, 2), at(41, 61, 3), at(2, 64, 2, 1)};
  const TiledDraws d = tiled_draw_list(list);
  const std::vector<std::array<uint32_t, 3>> draws{{0, 0, 2}, {0, 2, 4}, {1, 4, 5}};
  EXPECT_EQ(d.draws, draws);
  ASSERT_EQ(d.boxes.size(), 3u);
  EXPECT_EQ(d.boxes[0].x, 0.0f);
  EXPECT_EQ(d.boxes[0].y0, 64.0f);
  EXPECT_EQ(d.boxes[0].y1, 71.0f);
  EXPECT_EQ(d.boxes[1].x, 32.0f);
  EXPECT_EQ(d.boxes[1].z, 0.0f);
  EXPECT_EQ(d.boxes[1].y0, 60.0f);
  EXPECT_EQ(d.boxes[1].y1, 62.0f);
  EXPECT_TRUE(tiled_draw_list({}).draws.empty());
}

// Sorted by model first (one model stays one contiguous run of draws), then its nearest tiles
// first; the instances themselves are kept.
TEST(ModelTiles, SortKeepsModelsTogetherAndPutsNearTilesFirst) {
  std::vector<VoxelInstance> list{at(300, 64, 300, 1), at(10, 64, 10, 0),  at(210, 64, 200, 0),
                                  at(205, 64, 205, 1), at(500, 64, 200, 0), at(201, 64, 201, 0)};
  sort_by_tile(list, 200.5f, 200.5f);
  const std::vector<VoxelInstance> expected{at(210, 64, 200, 0), at(201, 64, 201, 0), at(10, 64, 10, 0),
                                            at(500, 64, 200, 0), at(205, 64, 205, 1), at(300, 64, 300, 1)};
  EXPECT_EQ(list, expected);
}

// An eye standing in a field of grass, looking along +x: the models behind it and beside the
// frustum are not drawn, and every model whose own cell the view may see still is.
TEST(ModelTiles, ModelsOutsideTheFrustumAreNotDrawn) {
  FpsCamera camera;
  camera.position = {500.5f, 65.62f, 500.5f};
  struct Case {
    float yaw, pitch;
  };
  for (const Case& c : {Case{0.0f, 0.0f}, Case{2.0f, -0.3f}, Case{-1.0f, 0.6f}, Case{3.5f, -1.4f}}) {
    camera.yaw = c.yaw;
    camera.pitch = c.pitch;
    std::vector<VoxelInstance> list;
    for (int z = 300; z < 700; z += 3) {
      for (int x = 300; x < 700; x += 3) list.push_back(at(static_cast<float>(x), 64.0f, static_cast<float>(z), (x + z) % 2));
    }
    sort_by_tile(list, camera.position[0], camera.position[2]);
    const math::Mat4 vp = camera.view_proj(1.66f, 4000.0f);
    const std::set<uint32_t> shown = drawn(list, vp);
    size_t behind = 0;
    const Vec3 f = camera.look_dir();
    for (uint32_t i = 0; i < list.size(); ++i) {
      const float* p = list[i].ipos;
      if (aabb_visible(vp, p[0], p[2], 1.0f, p[1], p[1] + 1.0f)) {
        EXPECT_TRUE(shown.count(i)) << "a model in view at " << p[0] << ", " << p[2] << " yaw " << c.yaw;
      }
      const float dx = p[0] + 0.5f - camera.position[0], dz = p[2] + 0.5f - camera.position[2];
      const float along = dx * f[0] + dz * f[2];
      if (std::hypot(f[0], f[2]) > 0.5f && along < -80.0f) {
        ++behind;
        EXPECT_FALSE(shown.count(i)) << "a model behind the eye at " << p[0] << ", " << p[2] << " yaw " << c.yaw;
      }
    }
    if (std::abs(c.pitch) < 1.0f) {
      EXPECT_GT(behind, 1000u);
      EXPECT_LT(shown.size(), list.size() / 2) << "yaw " << c.yaw;
    }
  }
}

// Draw lists without boxes (the placed objects') are drawn whole.
TEST(ModelTiles, DrawsWithoutBoxesAreAllDrawn) {
  const std::vector<std::array<uint32_t, 3>> draws{{0, 0, 3}, {2, 3, 9}};
  FpsCamera camera;
  EXPECT_EQ(draws_in_view(draws, {}, camera.view_proj(1.0f, 100.0f)), draws);
}

}  // namespace
}  // namespace quarrend::render::model_tiles
