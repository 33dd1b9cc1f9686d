// The five cell planes of a whole map as flat arrays (`DensePlanes`), and the geometry that cuts a
// map into 512 × 512-cell tiles. Moving a square of cells between the arrays and a `Tile` is
// here too, because the paging decisions, the copy of paged planes and tile carving all need it.
//
// Concurrency: plain values without a lock; readers may share one, a writer needs it alone.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/store/tile.hpp"

namespace quarrend::core {

// Valid width and depth of tile (col, row) of a map of width × depth cells: 512, or less on the
// map's right and bottom edges. The tile must lie on the map.
std::pair<uint64_t, uint64_t> tile_extent(uint64_t width, uint64_t depth, uint64_t col, uint64_t row);

// ceil(n / 512): the number of tile columns (rows) of a map n cells wide (deep).
constexpr uint64_t tiles_along(uint64_t n) { return (n + Tile::kSide - 1) >> Tile::kShift; }

struct DensePlanes {
  // One entry per cell, by cell index x + z × width.
  std::vector<float> heights;    // blank 64.0
  std::vector<uint8_t> surface;  // index into the project's materials; blank 0
  std::vector<int16_t> water;    // local water level; blank 0x8000, "no local water"
  std::vector<uint8_t> fluid;    // fluid kind of the local water; blank 0
  std::vector<uint8_t> biome;    // index into the project's biomes; blank 0

  // n cells of the blank values; n = 0 gives five empty arrays.
  static DensePlanes new_flat(uint64_t n);

  uint64_t cells() const { return heights.size(); }

  // The square of tile (col, row) of a width × depth map as a tile: the valid area copied row by
  // row, the rest blank, no stacks, its range computed, not dirty.
  Tile carve_tile(uint64_t width, uint64_t depth, uint64_t col, uint64_t row) const;
  // Copies the valid area of a tile's five planes into the square of tile (col, row).
  void blit_tile(const Tile& tile, uint64_t width, uint64_t depth, uint64_t col, uint64_t row);

  friend bool operator==(const DensePlanes&, const DensePlanes&) = default;
};

}  // namespace quarrend::core
