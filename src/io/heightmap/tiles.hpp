// A heightmap given as a grid of tile pictures: the grid position of each tile read from its name
// (`tile_coords`, `auto_tile_layout`) and the tiles stitched back into one picture
// (`assemble_tiles`), optionally sharing an overlap of pixels along their edges.
//
// Runs on the caller's thread; nothing here keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "io/heightmap/decode.hpp"

namespace quarrend::io::heightmap {

// (column, row): column along the picture's x axis, row along its y axis; (0, 0) is top-left.
struct TileCoords {
  int64_t column = 0;
  int64_t row = 0;
  friend bool operator==(const TileCoords&, const TileCoords&) = default;
};

struct TilePosition {
  size_t column = 0;
  size_t row = 0;
  friend bool operator==(const TilePosition&, const TilePosition&) = default;
};

// The grid position written in a tile name: numbers after "x"/"c"/"col"/"column" give the
// column, after "y"/"r"/"row" the row (case-insensitive); otherwise the last two unlabelled
// numbers give (column, row). None when neither is found or a number does not fit 64 bits.
std::optional<TileCoords> tile_coords(std::string_view name);

// One position per name, in the names' order, shifted so the smallest column and row are 0.
// When a name gives no position or two share one, the tiles go on a near-square grid in byte
// order of their names instead.
std::vector<TilePosition> auto_tile_layout(const std::vector<std::string>& names);

struct TileEntry {
  const DecodedHeightmap* tile = nullptr;  // owned by the caller
  size_t column = 0;
  size_t row = 0;
};

// One picture of all tiles, each placed at (column × (W − overlap), row × (H − overlap)); a later
// entry overwrites an earlier one where they overlap and positions without a tile take the
// smallest `min` of the tiles. Every tile must share the first one's size; overlap must stay
// below the smaller side; the result may hold at most 2^32 pixels (the largest map).
[[nodiscard]] Result<DecodedHeightmap> assemble_tiles(const std::vector<TileEntry>& tiles, size_t overlap,
                                                      std::string name);

}  // namespace quarrend::io::heightmap
