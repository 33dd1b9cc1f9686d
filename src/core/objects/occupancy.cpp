#include "core/objects/occupancy.hpp"

#include <algorithm>
#include <bit>
#include <cassert>

namespace quarrend::core::objects {

namespace {

bool meets(const Span& cell, int64_t lo, int64_t hi) { return !cell.empty() && lo <= cell.high && cell.low <= hi; }

int16_t sat16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

void widen(Span& s, int16_t lo, int16_t hi) {
  s.take(lo);
  s.take(hi);
}

}  // namespace

OccupancyGrid::OccupancyGrid(int64_t corner_x, int64_t corner_z, uint64_t width, uint64_t height)
    : corner_x_(corner_x),
      corner_z_(corner_z),
      width_(width),
      height_(height),
      tiles_x_((width + kTileSide - 1) >> kTileShift),
      tiles_z_((height + kTileSide - 1) >> kTileShift),
      dir_(tiles_x_ * tiles_z_, 0) {}

OccupancyGrid::GridTile& OccupancyGrid::tile_mut(uint64_t tx, uint64_t tz) {
  uint32_t& n = dir_[tz * tiles_x_ + tx];
  if (n == 0) {
    tiles_.push_back(std::make_unique<GridTile>());
    n = static_cast<uint32_t>(tiles_.size());
  }
  return *tiles_[n - 1];
}

bool OccupancyGrid::collides(const Shape& s, int64_t gx0, int64_t gz0, int32_t base_y) const {
  if (s.width <= 0 || s.depth <= 0) return false;
  assert(gx0 >= 0 && gz0 >= 0 && uint64_t(gx0 + s.width) <= width_ && uint64_t(gz0 + s.depth) <= height_ &&
         "footprint outside the occupancy grid");
  const int32_t anchor = std::clamp(-s.off_z, 0, s.depth - 1);
  const uint64_t x_first = static_cast<uint64_t>(gx0);
  const uint64_t x_last = x_first + static_cast<uint64_t>(s.width) - 1;

  auto row_collides = [&](int32_t row) {
    const uint64_t gz = static_cast<uint64_t>(gz0 + row);
    const uint64_t tz = gz >> kTileShift;
    const uint32_t lz = static_cast<uint32_t>(gz & (kTileSide - 1));
    for (uint64_t tx = x_first >> kTileShift; tx <= x_last >> kTileShift; ++tx) {
      const GridTile* t = tile_at(tx, tz);
      if (!t) continue;
      uint64_t word = t->occupied[lz];
      const uint64_t tile_x0 = tx << kTileShift;
      // Keep the bits of the footprint's columns inside this tile.
      if (x_first > tile_x0) word &= ~uint64_t{0} << (x_first - tile_x0);
      if (x_last < tile_x0 + kTileSide - 1) word &= ~uint64_t{0} >> (kTileSide - 1 - (x_last - tile_x0));
      while (word != 0) {
        const uint32_t lx = static_cast<uint32_t>(std::countr_zero(word));
        word &= word - 1;
        const int32_t col = static_cast<int32_t>(tile_x0 + lx - x_first);
        const Span& fs = s.at(col, row);
        if (fs.empty()) continue;
        const int64_t lo = int64_t{fs.low} + base_y;
        const int64_t hi = int64_t{fs.high} + base_y;
        const CellSpans& c = t->cells[(lz << kTileShift) | lx];
        if (meets(c.placed, lo, hi) || meets(c.slot, lo, hi)) return true;
      }
    }
    return false;
  };

  if (row_collides(anchor)) return true;
  for (int32_t step = 1; anchor - step >= 0 || anchor + step < s.depth; ++step) {
    if (anchor - step >= 0 && row_collides(anchor - step)) return true;
    if (anchor + step < s.depth && row_collides(anchor + step)) return true;
  }
  return false;
}

void OccupancyGrid::mark(const Shape& s, int64_t gx0, int64_t gz0, int32_t base_y, bool placed) {
  for (int32_t row = 0; row < s.depth; ++row) {
    const uint64_t gz = static_cast<uint64_t>(gz0 + row);
    const uint64_t tz = gz >> kTileShift;
    const uint32_t lz = static_cast<uint32_t>(gz & (kTileSide - 1));
    GridTile* t = nullptr;
    uint64_t t_x = UINT64_MAX;
    for (int32_t col = 0; col < s.width; ++col) {
      const Span& fs = s.at(col, row);
      if (fs.empty()) continue;
      const uint64_t gx = static_cast<uint64_t>(gx0 + col);
      if ((gx >> kTileShift) != t_x) {
        t_x = gx >> kTileShift;
        t = &tile_mut(t_x, tz);
      }
      const uint32_t lx = static_cast<uint32_t>(gx & (kTileSide - 1));
      const int16_t lo = sat16(int64_t{fs.low} + base_y);
      const int16_t hi = sat16(int64_t{fs.high} + base_y);
      t->occupied[lz] |= uint64_t{1} << lx;
      CellSpans& c = t->cells[(lz << kTileShift) | lx];
      widen(c.slot, lo, hi);
      if (placed) widen(c.placed, lo, hi);
    }
  }
}

void OccupancyGrid::next_layer() {
  for (auto& t : tiles_) {
    for (uint32_t lz = 0; lz < kTileSide; ++lz) {
      uint64_t word = 0;
      for (uint32_t lx = 0; lx < kTileSide; ++lx) {
        CellSpans& c = t->cells[(lz << kTileShift) | lx];
        c.slot = Span{};
        if (!c.placed.empty()) word |= uint64_t{1} << lx;
      }
      t->occupied[lz] = word;
    }
  }
}

}  // namespace quarrend::core::objects
