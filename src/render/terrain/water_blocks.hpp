// Where the map may show water or lava, block by block, so that the 3D views draw their water pass
// only over the patches that can show any: on a software rasteriser every patch the pass covers
// costs its vertices and fragments even where each fragment is discarded.
//
// The map is cut into 64 × 64-cell blocks (the smallest patch). Per block it keeps the lowest
// height texel and the highest local water and lava levels, which do not depend on the global
// water level or on what is shown, so those can change without a rebuild. A block is stale until
// it is read; a stale block counts as wet, so the answer is never "dry" where the shader could
// draw water. Heights are the texels the shader reads (height_texel), levels the tile-water
// values it compares them with.
//
// Used on the user-interface thread with read access to the project; stale blocks are read in
// parallel, a tile's blocks together (a paged map loads a whole tile for any of them), and a
// frame stops reading once its time is spent, so a map whose blocks all went stale (a whole-map
// paint, a load) settles over frames that stay short even when its tiles come from disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "render/terrain/page_layout.hpp"

namespace quarrend::render {

// What the frame shows of water and lava: the shader's global level (when water is shown) and
// the two switches.
struct WaterShown {
  float global_level = 0.0f;
  bool water = true;
  bool lava = true;
};

class WaterBlocks {
 public:
  static constexpr uint64_t kBlockShift = 6;
  static constexpr uint64_t kBlockSide = uint64_t{1} << kBlockShift;
  static constexpr int16_t kNone = -32768;

  struct Block {
    int16_t min_height = kNone;  // lowest height texel (1/16 block)
    int16_t max_water = kNone;   // highest local water level of a water cell; kNone: none
    int16_t max_lava = kNone;    // highest local level of a lava cell; kNone: none
    bool fresh = false;
  };

  // A map of width × depth cells, every block stale.
  void reset(uint64_t width, uint64_t depth);
  // The cells x0 … x1, z0 … z1 (inclusive, clipped to the map) changed: their blocks go stale.
  void invalidate(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
  void invalidate_all();

  // The blocks read together, after which the time left is checked: a tile's worth. The first
  // group is read however long it takes, so every call makes progress.
  static constexpr size_t kGroupBlocks = 64;

  // Reads the stale blocks the patches' footprints meet, at most `budget_cells` cells of them
  // and no more groups once `time_left` is spent (blocks past either stay stale, and
  // `stale_left` says so until the next call), and answers per patch whether it may show water
  // or lava. Nearer patches' blocks are read first.
  std::vector<bool> wet_patches(const core::TerrainProject& project, std::span<const terrain3d::Instance> patches,
                                const WaterShown& shown, uint64_t budget_cells,
                                std::chrono::nanoseconds time_left = std::chrono::nanoseconds::max());
  // Whether the last wet_patches left stale blocks under its patches: those patches count as wet
  // there, and their water pass is not the settled picture (along the map's border it draws
  // the water's wall over dry ground's).
  bool stale_left() const { return stale_left_; }

  // Whether the blocks that cells x0 … x1, z0 … z1 (inclusive, clipped to the map) meet may show
  // water or lava; stale blocks may.
  bool wet(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1, const WaterShown& shown) const;

  const Block& block(uint64_t bx, uint64_t bz) const { return blocks_[bz * blocks_x_ + bx]; }
  uint64_t blocks_x() const { return blocks_x_; }
  uint64_t blocks_z() const { return blocks_z_; }

 private:
  struct Span {
    uint64_t x0, z0, x1, z1;  // inclusive cells, inside the map
    bool empty;
  };
  // The cells a patch's water fragments and vertices read: its footprint widened by one step on
  // every side (a fragment on the patch's edge may read the next texel), clipped to the map.
  Span patch_span(const terrain3d::Instance& p) const;
  // Reads block `index` (distinct blocks may be read in parallel).
  void read_block(const core::TerrainProject& project, std::span<const std::optional<uint32_t>> steps, uint64_t index);

  uint64_t width_ = 0, depth_ = 0;
  uint64_t blocks_x_ = 0, blocks_z_ = 0;
  std::vector<Block> blocks_;
  bool stale_left_ = false;
};

}  // namespace quarrend::render
