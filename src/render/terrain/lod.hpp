// Level-of-detail patch selection: a quadtree over the map whose nodes are square patches of the
// shared 64 × 64-quad mesh. Near the camera nodes split down to side 64, far away they stay
// coarse, and nodes outside the map or the view frustum emit nothing. A view that knows its pixel
// size splits nodes for the pixels their quads cover, so that a small or distant view draws no
// more triangles than its pixels can show. `aabb_visible` is the
// frustum test, also used by the map views' residency.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "render/math.hpp"
#include "render/terrain/page_layout.hpp"

namespace quarrend::render {

// The quadtree root: side R = 64 × P with P the smallest power of two not below
// ceil(max(world_w, world_h, 64) / 64), corner (0, 0), depth D = log2(P).
struct LodRoot {
  uint64_t side = 64;
  uint32_t depth = 0;
};
LodRoot lod_root(uint64_t world_w, uint64_t world_h);

// What stays the same over one walk.
struct LodWalk {
  uint64_t limit_x = 0, limit_z = 0;  // the map size: nodes starting at or past it emit nothing
  math::Mat4 view_proj{};
  float camera_x = 0.0f, camera_z = 0.0f;
  float lod_factor = 1.0f;  // a node splits while lod_factor × side > its distance from the camera
  float y0 = -64.0f, y1 = 320.0f;  // the height range of every node's box
  // Above 0: nodes split for the pixels their quads cover instead. `focal_px` is the view's focal
  // length in pixels (half its pixel height times the projection's y scale); a node splits while
  // one of its quads, seen from the eye at the node's nearest point, spans more pixels than
  // quad_pixels(lod_factor).
  float focal_px = 0.0f;
  float eye_y = 0.0f;
  // How many times quad_pixels a quad may span before its node splits, in the split by pixels.
  float quad_scale = 1.0f;
  // No node splits below this level: the finest pyramid level a patch samples.
  uint32_t finest_level = 0;
};

// The quad scale on a software rasteriser. It transforms every vertex on one thread and shades
// every pixel of each 4 × 4 block a triangle touches, so quads of a few pixels cost it far more
// than they show: it draws them twice as wide, a quarter of the triangles.
inline constexpr float kSoftwareQuadScale = 2.0f;

// The pixels a patch quad may span before its node splits, for a split factor: finer as the
// factor grows (the lowest quality factor, 2.5, gives 6 pixels).
float quad_pixels(float lod_factor);

// The finest pyramid level a picture `pixels` wide needs of a map `cells` wide: the level whose
// texels are the largest that still number at least `pixels` along the map (log2 of cells per
// pixel, rounded down), at most the coarsest level.
uint32_t picture_level(uint64_t cells, uint32_t pixels);

// Appends the patches of node (x, z, side) with `depth` levels left, depth first, children in the
// order (x, z), (x + s/2, z), (x, z + s/2), (x + s/2, z + s/2).
void select_recursive(const LodWalk& walk, uint32_t depth, uint64_t x, uint64_t z, uint64_t side,
                      std::vector<terrain3d::Instance>& out);

// Whether the box x … x + side, y0 … y1, z … z + side may be visible: false only when all eight
// corners lie outside one and the same plane of the clip volume (−w ≤ x, y ≤ w, 0 ≤ z ≤ w).
bool aabb_visible(const math::Mat4& m, float x, float z, float side, float y0, float y1);

}  // namespace quarrend::render
