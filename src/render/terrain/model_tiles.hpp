// The ground-cover models cut into square tiles of cells, so that a view draws only the tiles its
// frustum meets: a first-person view at ground level sees about a quarter of the circle of covers
// around the eye, and every model vertex behind it still costs on a software rasteriser.
//
// Pure functions over the caller's values.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/block_model_mesh.hpp"
#include "render/math.hpp"

namespace quarrend::render::model_tiles {

// Cells along a tile's side.
inline constexpr int32_t TILE_SIDE = 32;

// The tile a block with its minimum corner at (x, z) stands in, in tiles along x and z.
std::array<int32_t, 2> tile_of(float x, float z);

// Where the instances of one draw stand: the tile's square and the heights of the blocks' cells.
struct TileBox {
  float x = 0.0f, z = 0.0f;    // minimum corner of the tile
  float y0 = 0.0f, y1 = 0.0f;  // lowest block corner, highest block top
};

// The draws of a list sorted by model and, within a model, by tile: one draw (model, first
// instance, end instance) per run of one model in one tile, and that run's box.
struct TiledDraws {
  std::vector<std::array<uint32_t, 3>> draws;
  std::vector<TileBox> boxes;
};
TiledDraws tiled_draw_list(std::span<const VoxelInstance> instances);

// The draws whose box, widened by a block on every side for models reaching out of their cell,
// may be seen through `view_proj`; all of them when there are no boxes for them.
std::vector<std::array<uint32_t, 3>> draws_in_view(std::span<const std::array<uint32_t, 3>> draws,
                                                   std::span<const TileBox> boxes, const math::Mat4& view_proj);

// Sorts a list by model and, within a model, its tiles from the nearest to `eye` to the farthest
// (so that the near models hide the far ones before those are shaded).
void sort_by_tile(std::vector<VoxelInstance>& instances, float eye_x, float eye_z);

}  // namespace quarrend::render::model_tiles
