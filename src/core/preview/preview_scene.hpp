// The voxel scenes of the layer previews: what the scene builders (scene_builders.hpp) share.
// A builder fills a dense `SceneGrid` of palette indices, then `finish_scene` keeps only the cells
// that can be seen from outside and signs the palette, so the preview pane re-uploads a palette
// only when its signature changes.
//
//   SceneGrid grid(48, 32, 48);          // every cell empty
//   fill_scaffold(grid, 48, -64, 320);   // bedrock floor, deepslate at -1, stone at 0
//   PreviewScene scene = finish_scene(std::move(grid), scaffold_palette());
//
// Pure functions of their arguments; single threaded, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/layers/rgb.hpp"

namespace quarrend::core::preview {

// A block drawn with its model.
struct BlockEntry {
  std::string id;
  friend bool operator==(const BlockEntry&, const BlockEntry&) = default;
};
// A plain cube of one colour.
struct ColorEntry {
  Rgb rgb{};
  friend bool operator==(const ColorEntry&, const ColorEntry&) = default;
};
// A block cut to level / steps of its height. Not opaque: it never hides a neighbour.
struct TruncatedEntry {
  std::string id;
  uint8_t level = 0;
  uint8_t steps = 0;
  friend bool operator==(const TruncatedEntry&, const TruncatedEntry&) = default;
};

// One palette entry of a scene.
using PreviewEntry = std::variant<BlockEntry, ColorEntry, TruncatedEntry>;

// Index of an empty cell; also one past the largest palette a scene can address.
inline constexpr uint16_t kEmptyCell = 65535;

// The dense grid a scene is built in. Cell (x, y, z) lies at x + size_x × (z + size_z × y):
// x fastest, then z, then y. A grid with a size of 0 or less has no cells.
struct SceneGrid {
  int32_t size_x = 0;
  int32_t size_y = 0;
  int32_t size_z = 0;
  std::vector<uint16_t> cells;

  SceneGrid() = default;
  // Every cell empty. The caller checks that the cells fit in memory (cell_count).
  SceneGrid(int32_t sx, int32_t sy, int32_t sz);

  // The number of cells of a grid of these sizes; 0 when any size is not positive.
  static uint64_t cell_count(int32_t sx, int32_t sy, int32_t sz);

  size_t at(int32_t x, int32_t y, int32_t z) const {
    return static_cast<size_t>(x) +
           static_cast<size_t>(size_x) * (static_cast<size_t>(z) + static_cast<size_t>(size_z) * static_cast<size_t>(y));
  }
};

struct PreviewVoxel {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint16_t index = 0;
  friend bool operator==(const PreviewVoxel&, const PreviewVoxel&) = default;
};

// A finished scene, owned by the caller.
struct PreviewScene {
  std::vector<PreviewEntry> palette;  // in index order, as the builder made it
  std::vector<PreviewVoxel> voxels;   // visible cells in grid scan order (y, then z, then x)
  uint64_t palette_hash = 0;          // palette_signature(palette)
  float center[3] = {0.0f, 0.0f, 0.0f};  // half of each grid size
  float extent = 0.0f;                   // the largest grid size
};

// Stone (0), deepslate (1) and bedrock (2): the reference layers under resource and feature
// scenes, whose own entries start at index 3.
std::vector<PreviewEntry> scaffold_palette();

// Writes the reference layers into the columns (x, z) with x, z < side: a bedrock floor at
// layer 0 and, where [min_height, max_height] crosses height 0, one deepslate layer at height -1
// and one stone layer at height 0 (layer 0 stands for height min_height). A later layer wins a
// shared cell.
void fill_scaffold(SceneGrid& grid, int32_t side, int32_t min_height, int32_t max_height);

// SipHash-1-3 (keys 0) over the palette's length and each entry's variant byte and contents.
uint64_t palette_signature(const std::vector<PreviewEntry>& palette);

// The scene of a filled grid: every non-empty cell except those inside the grid whose six
// neighbours all hold an opaque index (a block, a colour, or an index past the palette); the
// palette unchanged, its signature, centre and extent. Releases the grid.
PreviewScene finish_scene(SceneGrid grid, std::vector<PreviewEntry> palette);

}  // namespace quarrend::core::preview
