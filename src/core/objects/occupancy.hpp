// The occupancy grid of the object scatter: over the candidates' bounding rectangle (with a
// margin for footprints), one occupied bit and two vertical spans per cell, the placed span (what
// placed objects of all layers so far fill) and the slot span (what every free slot of the
// current layer reserves). Storage is tiled: 64 × 64-cell tiles allocated on first mark behind a
// directory of tile numbers, so far-apart candidates on a huge map cost memory only where
// footprints land (a 65536² rectangle needs a 4 MiB directory, not a whole-rectangle array).
//
// Concurrency: single-threaded; used by the acceptance pass on the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/objects/shapes.hpp"

namespace quarrend::core::objects {

class OccupancyGrid {
 public:
  static constexpr uint32_t kTileShift = 6;
  static constexpr uint32_t kTileSide = 1u << kTileShift;

  // A grid of width × height cells whose cell (0, 0) is map cell (corner_x, corner_z).
  OccupancyGrid(int64_t corner_x, int64_t corner_z, uint64_t width, uint64_t height);

  int64_t corner_x() const { return corner_x_; }
  int64_t corner_z() const { return corner_z_; }

  // Whether the footprint with column (0, 0) on grid cell (gx0, gz0), lifted by base_y, meets an
  // occupied cell whose placed or slot span intersects a column's span. The footprint lies
  // inside the grid. Rows are probed from the anchor row outward.
  bool collides(const Shape& s, int64_t gx0, int64_t gz0, int32_t base_y) const;
  // Reserves the footprint's columns as a free slot of the current layer, and as placed when
  // `placed` (spans saturated to 16 bits).
  void mark(const Shape& s, int64_t gx0, int64_t gz0, int32_t base_y, bool placed);
  // Starts the next layer: slot spans cleared; a cell stays occupied only under a placed span.
  void next_layer();

  // Allocated tiles (memory grows with them, never with the rectangle).
  size_t tile_count() const { return tiles_.size(); }

 private:
  struct CellSpans {
    Span placed;
    Span slot;
  };
  struct GridTile {
    std::array<uint64_t, kTileSide> occupied{};  // bit x of word z
    std::array<CellSpans, kTileSide * kTileSide> cells{};
  };

  const GridTile* tile_at(uint64_t tx, uint64_t tz) const {
    const uint32_t n = dir_[tz * tiles_x_ + tx];
    return n == 0 ? nullptr : tiles_[n - 1].get();
  }
  GridTile& tile_mut(uint64_t tx, uint64_t tz);

  int64_t corner_x_, corner_z_;
  uint64_t width_, height_;
  uint64_t tiles_x_, tiles_z_;
  std::vector<uint32_t> dir_;  // per tile, 1 + its number in tiles_, or 0
  std::vector<std::unique_ptr<GridTile>> tiles_;
};

}  // namespace quarrend::core::objects
