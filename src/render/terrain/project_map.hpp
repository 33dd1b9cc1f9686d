// The whole project as a top-down colour map, one RGB pixel per cell, rendered without a window on
// a GPU device of its own: tiles of at most 2,048 × 2,048 cells through the map pass of the
// terrain shader, each streamed in and read back before the next.
//
// Runs on the caller's thread and blocks it; the instance, device and renderers are private to
// the call.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/image/image.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/plane_storage.hpp"
#include "core/result.hpp"
#include "render/gpu/gpu.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {

struct ProjectMapOptions {
  float contour_step = 0.0f;  // blocks between contour lines; 0 draws none
  bool textures = false;      // materials drawn with their block textures
  bool biomes = false;        // colour by biome instead of by material
  bool annotations = true;    // annotation layers shown
};

// Where the device comes from; tests hand in one that fails.
using InstanceFactory = std::function<Result<gpu::Instance>()>;

// The tile side for a device whose largest 2D texture is `max_dimension`: within 1 … 2,048.
uint32_t project_map_tile(uint32_t max_dimension);

// The most bytes the image may take: four fifths of the available memory, unbounded when the
// figures cannot be read.
uint64_t project_map_budget(const std::optional<core::planes::MemFigures>& figures);

// One tile of a map image: its first cell and its size in cells (= pixels).
struct MapTile {
  uint64_t x0 = 0, z0 = 0;
  uint32_t width = 0, height = 0;
};

// The tile at (x0, z0) of a width × depth map cut into squares of `tile` cells: full squares but
// in the last column and band.
MapTile map_tile_at(uint64_t width, uint64_t depth, uint32_t tile, uint64_t x0, uint64_t z0);

// The top-down view-projection that maps the tile's cells onto the whole render target: x onto
// clip −1 … 1, z onto clip 1 … −1, depth 0.5, height ignored.
math::Mat4 map_tile_matrix(const MapTile& tile);

// The most rounds of preparation a tile is given; past them it is drawn as it stands.
inline constexpr int kMapTileRounds = 4096;

// One round of a tile's preparation: its view prepared and pumped (after a renderer frame begun
// when `own_frames`, as below); true while uploads are still owed. For a caller that spreads the
// rounds of one tile over several of its frames: the tile is then drawn with render_offscreen of
// `request.view` in the frame of its last round.
bool prepare_map_tile_round(TerrainRenderer& renderer, terrain3d::TerrainGpu& gpu, const gpu::Device& device,
                            gpu::Queue& queue, const core::TerrainProject& project, MapFrameRequest request,
                            const MapTile& tile, bool own_frames);

// Draws one tile of `project` through `renderer` into RGBA rows, top row first: the tile's view
// prepared and pumped until no upload is owed (at most kMapTileRounds rounds, then drawn as it
// stands), then rendered offscreen. `request` is the map frame without its matrix, which is set here.
// `own_frames`: the renderer serves this map alone, so each round starts a renderer frame (which
// drops every other view's frame); a renderer shared with the window's views keeps its frame.
[[nodiscard]] Result<std::vector<uint8_t>> render_map_tile(TerrainRenderer& renderer, terrain3d::TerrainGpu& gpu,
                                                           const gpu::Device& device, gpu::Queue& queue,
                                                           const core::TerrainProject& project,
                                                           MapFrameRequest request, const MapTile& tile,
                                                           gpu::TextureFormat format, bool own_frames);

// Copies the red, green and blue of a tile's RGBA rows into an RGB image `image_width` pixels
// wide at the tile's place; alpha is dropped. The rows hold tile.width × tile.height pixels.
void place_map_tile(std::span<const uint8_t> rgba, const MapTile& tile, uint64_t image_width,
                    std::span<uint8_t> image);

// Pixel (c, r) shows cell (c, r), row 0 at z = 0. Fails with "le projet est vide" for an empty
// map, "aucun adaptateur GPU disponible" or "creation du device GPU" around the GPU's error, and
// before allocating when the image itself (width × depth × 3 bytes) is beyond `max_bytes`.
[[nodiscard]] Result<core::image::Rgb8Image> render_project_map(
    const core::TerrainProject& project, const ProjectMapOptions& options,
    const InstanceFactory& instance = [] { return gpu::Instance::surfaceless(); },
    uint64_t max_bytes = project_map_budget(core::planes::ram_status()));

}  // namespace quarrend::render
