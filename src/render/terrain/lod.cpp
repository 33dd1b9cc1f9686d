// Level-of-detail patch selection.
#include "render/terrain/lod.hpp"

#include <algorithm>
#include <cmath>

namespace quarrend::render {

LodRoot lod_root(uint64_t world_w, uint64_t world_h) {
  const uint64_t cells = std::max({world_w, world_h, uint64_t{64}});
  const uint64_t need = (cells + 63) / 64;
  LodRoot root;
  uint64_t p = 1;
  while (p < need) {
    p <<= 1;
    ++root.depth;
  }
  root.side = 64 * p;
  return root;
}

uint32_t picture_level(uint64_t cells, uint32_t pixels) {
  uint32_t level = 0;
  while (level + 1 < terrain3d::kLevels && (cells >> (level + 1)) >= std::max<uint64_t>(pixels, 1)) ++level;
  return level;
}

float quad_pixels(float lod_factor) { return 15.0f / std::max(lod_factor, 0.01f); }

bool aabb_visible(const math::Mat4& m, float x, float z, float side, float y0, float y1) {
  // Per plane, whether every corner so far lies outside it.
  bool out[6] = {true, true, true, true, true, true};
  for (int c = 0; c < 8; ++c) {
    const math::Vec4 p = math::transform(m, {c & 1 ? x + side : x, c & 2 ? y1 : y0, c & 4 ? z + side : z, 1.0f});
    out[0] = out[0] && p[0] < -p[3];
    out[1] = out[1] && p[0] > p[3];
    out[2] = out[2] && p[1] < -p[3];
    out[3] = out[3] && p[1] > p[3];
    out[4] = out[4] && p[2] < 0.0f;
    out[5] = out[5] && p[2] > p[3];
  }
  return !(out[0] || out[1] || out[2] || out[3] || out[4] || out[5]);
}

void select_recursive(const LodWalk& walk, uint32_t depth, uint64_t x, uint64_t z, uint64_t side,
                      std::vector<terrain3d::Instance>& out) {
  if (x >= walk.limit_x || z >= walk.limit_z) return;
  const float fx = static_cast<float>(x), fz = static_cast<float>(z), fs = static_cast<float>(side);
  if (!aabb_visible(walk.view_proj, fx, fz, fs, walk.y0, walk.y1)) return;
  bool split = false;
  if (depth > walk.finest_level) {
    const float dx = std::max({fx - walk.camera_x, walk.camera_x - (fx + fs), 0.0f});
    const float dz = std::max({fz - walk.camera_z, walk.camera_z - (fz + fs), 0.0f});
    if (walk.focal_px > 0.0f) {
      const float dy = std::max({walk.y0 - walk.eye_y, walk.eye_y - walk.y1, 0.0f});
      const float quad = fs / static_cast<float>(terrain3d::kPatchQuads);
      split = quad * walk.focal_px > walk.quad_scale * quad_pixels(walk.lod_factor) * std::sqrt(dx * dx + dy * dy + dz * dz);
    } else {
      split = walk.lod_factor * fs > std::sqrt(dx * dx + dz * dz);
    }
  }
  if (!split) {
    out.push_back({{fx, fz}, fs / static_cast<float>(terrain3d::kPatchQuads), depth});
    return;
  }
  const uint64_t h = side / 2;
  select_recursive(walk, depth - 1, x, z, h, out);
  select_recursive(walk, depth - 1, x + h, z, h, out);
  select_recursive(walk, depth - 1, x, z + h, h, out);
  select_recursive(walk, depth - 1, x + h, z + h, h, out);
}

}  // namespace quarrend::render
