// The offscreen project map's tiles: their placement, their drawing and their assembly (the map and
// its rectangles are drawn in project_region.cpp).
#include "render/terrain/project_map.hpp"

#include <algorithm>
#include <cassert>
#include <string>

#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render {
namespace {

constexpr uint32_t kMaxTile = 2048;

}  // namespace

// The origin must lie inside the map, or the unsigned subtraction wraps and yields a full tile. At
// the edge the tile shrinks: width 5000, tile 2048 and x0 = 4096 give 904.
MapTile map_tile_at(uint64_t width, uint64_t depth, uint32_t tile, uint64_t x0, uint64_t z0) {
  return {x0, z0, static_cast<uint32_t>(std::min<uint64_t>(width - x0, tile)),
          static_cast<uint32_t>(std::min<uint64_t>(depth - z0, tile))};
}

// Columns first, translation last: x0 maps to −1 and x0 + w to 1, z0 to the top edge. With x0 =
// 2048 and w = 1024, x = 3072 gives 6 − 5 = 1. World height is multiplied by zero and depth stays
// 0.5.
math::Mat4 map_tile_matrix(const MapTile& tile) {
  const float w = static_cast<float>(tile.width), h = static_cast<float>(tile.height);
  return {2 / w, 0, 0, 0, 0, 0, 0, 0, 0, -2 / h, 0, 0,
          -1 - 2 * static_cast<float>(tile.x0) / w, 1 + 2 * static_cast<float>(tile.z0) / h, 0.5f, 1};
}

bool prepare_map_tile_round(TerrainRenderer& renderer, terrain3d::TerrainGpu& gpu, const gpu::Device& device,
                            gpu::Queue& queue, const core::TerrainProject& project, MapFrameRequest request,
                            const MapTile& tile, bool own_frames) {
  request.view_proj = map_tile_matrix(tile);
  if (own_frames) renderer.begin_frame();
  const bool more = renderer.prepare_map(project, request);
  // Pumped even when nothing more remains, so that the last round's preparation also reaches the
  // GPU.
  renderer.pump_gpu(gpu, device, queue, request.view);
  return more;
}

Result<std::vector<uint8_t>> render_map_tile(TerrainRenderer& renderer, terrain3d::TerrainGpu& gpu,
                                             const gpu::Device& device, gpu::Queue& queue,
                                             const core::TerrainProject& project, MapFrameRequest request,
                                             const MapTile& tile, gpu::TextureFormat format, bool own_frames) {
  // Stops early once a round reports nothing more; if the rounds run out, the tile is drawn with
  // what is prepared by then.
  for (int round = 0; round < kMapTileRounds; ++round) {
    if (!prepare_map_tile_round(renderer, gpu, device, queue, project, request, tile, own_frames)) break;
  }
  return renderer.render_offscreen(gpu, device, queue, request.view, tile.width, tile.height, format);
}

// Drops alpha: four bytes in, three out. In an image 10 wide, the first pixel of a tile at x0 = 2,
// z0 = 1 goes to byte (10 + 2) × 3 = 36. The image must already have room for the whole tile.
void place_map_tile(std::span<const uint8_t> rgba, const MapTile& tile, uint64_t image_width,
                    std::span<uint8_t> image) {
  assert(rgba.size() >= size_t{tile.width} * tile.height * 4 && "tile rows shorter than the tile");
  for (uint32_t r = 0; r < tile.height; ++r) {
    for (uint32_t c = 0; c < tile.width; ++c) {
      const uint8_t* px = rgba.data() + (size_t{r} * tile.width + c) * 4;
      std::copy(px, px + 3, image.begin() + static_cast<ptrdiff_t>(((tile.z0 + r) * image_width + tile.x0 + c) * 3));
    }
  }
}

uint64_t project_map_budget(const std::optional<core::planes::MemFigures>& figures) {
  return core::planes::usable_bytes(figures);
}

// The lower bound of 1 keeps the tile from being empty, as map_tile_matrix divides by its sides.
uint32_t project_map_tile(uint32_t max_dimension) { return std::clamp<uint32_t>(max_dimension, 1, kMaxTile); }

}  // namespace quarrend::render
