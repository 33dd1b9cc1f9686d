#include "core/store/plane_window.hpp"

#include <algorithm>
#include <cassert>
#include <shared_mutex>

namespace quarrend::core {
namespace {

// The innermost window of this thread.
thread_local PlaneWindow* INNERMOST = nullptr;

template <class T>
void copy_rows(const std::vector<T>& tile, uint64_t tile_x, uint64_t tile_z, uint64_t n, uint64_t rows,
               std::vector<T>& out, uint64_t out_at, uint64_t out_stride) {
  for (uint64_t r = 0; r < rows; ++r) {
    const T* src = tile.data() + Tile::index(tile_x, tile_z + r);
    std::copy(src, src + n, out.data() + out_at + r * out_stride);
  }
}

}  // namespace

PlaneWindow::PlaneWindow(const PlaneStorage& planes, uint64_t x0, uint64_t z0, uint64_t w, uint64_t d) {
  TileStore* store = planes.store();
  if (store == nullptr || w == 0 || d == 0) return;
  assert(w * d <= kMaxCells && x0 + w <= store->width() && z0 + d <= store->depth() && "window outside the map");
  const uint64_t cells = w * d;
  heights_.resize(cells);
  surface_.resize(cells);
  water_.resize(cells);
  fluid_.resize(cells);
  biome_.resize(cells);
  // One lookup and one read lock per tile the rectangle meets.
  for (uint64_t tz = z0 >> Tile::kShift; tz <= (z0 + d - 1) >> Tile::kShift; ++tz) {
    for (uint64_t tx = x0 >> Tile::kShift; tx <= (x0 + w - 1) >> Tile::kShift; ++tx) {
      const uint64_t ax = std::max(x0, tx << Tile::kShift), bx = std::min(x0 + w, (tx + 1) << Tile::kShift);
      const uint64_t az = std::max(z0, tz << Tile::kShift), bz = std::min(z0 + d, (tz + 1) << Tile::kShift);
      const uint64_t lx = ax & (Tile::kSide - 1), lz = az & (Tile::kSide - 1);
      const uint64_t at = (az - z0) * w + (ax - x0);
      Status copied = store->with_tile_read(tx, tz, [&](const Tile& t) {
        copy_rows(t.heights, lx, lz, bx - ax, bz - az, heights_, at, w);
        copy_rows(t.surface, lx, lz, bx - ax, bz - az, surface_, at, w);
        copy_rows(t.water, lx, lz, bx - ax, bz - az, water_, at, w);
        copy_rows(t.fluid, lx, lz, bx - ax, bz - az, fluid_, at, w);
        copy_rows(t.biome, lx, lz, bx - ax, bz - az, biome_, at, w);
      });
      // The tile's reads fault where they are made, counted and reported as any cell read.
      if (!copied) return;
    }
  }
  store_ = store;
  width_ = store->width();
  first_ = z0 * width_ + x0;
  w_ = w;
  d_ = d;
  reciprocal_ = width_ > 1 ? UINT64_MAX / width_ + 1 : 0;
  outer_ = INNERMOST;
  INNERMOST = this;
}

PlaneWindow::~PlaneWindow() {
  if (!active()) return;
  assert(INNERMOST == this && "plane windows dropped out of order");
  INNERMOST = outer_;
}

uint64_t PlaneWindow::slot_of(uint64_t idx) const {
  if (idx < first_) return kMaxCells;
  const uint64_t off = idx - first_;
  if (off >= d_ * width_) return kMaxCells;
  // The row without a division: the rounded-up reciprocal's quotient is exact or too high (by one
  // for any map narrower than 2^24 cells).
  uint64_t row = width_ > 1 ? static_cast<uint64_t>((static_cast<unsigned __int128>(off) * reciprocal_) >> 64) : off;
  while (row * width_ > off) --row;
  const uint64_t col = off - row * width_;
  return col < w_ ? row * w_ + col : kMaxCells;
}

template <Plane P>
std::vector<PlaneValue<P>>& PlaneWindow::plane() {
  if constexpr (P == Plane::Heights) {
    return heights_;
  } else if constexpr (P == Plane::Surface) {
    return surface_;
  } else if constexpr (P == Plane::Water) {
    return water_;
  } else if constexpr (P == Plane::Fluid) {
    return fluid_;
  } else {
    return biome_;
  }
}

template <Plane P>
bool PlaneWindow::read(const TileStore& store, uint64_t idx, PlaneValue<P>& out) {
  for (PlaneWindow* w = INNERMOST; w != nullptr; w = w->outer_) {
    if (w->store_ != &store) continue;
    if (const uint64_t at = w->slot_of(idx); at != kMaxCells) {
      out = w->plane<P>()[at];
      return true;
    }
  }
  return false;
}

template <Plane P>
void PlaneWindow::write_through(const TileStore& store, uint64_t idx, PlaneValue<P> v) {
  for (PlaneWindow* w = INNERMOST; w != nullptr; w = w->outer_) {
    if (w->store_ != &store) continue;
    if (const uint64_t at = w->slot_of(idx); at != kMaxCells) w->plane<P>()[at] = v;
  }
}

template bool PlaneWindow::read<Plane::Heights>(const TileStore&, uint64_t, float&);
template bool PlaneWindow::read<Plane::Surface>(const TileStore&, uint64_t, uint8_t&);
template bool PlaneWindow::read<Plane::Water>(const TileStore&, uint64_t, int16_t&);
template bool PlaneWindow::read<Plane::Fluid>(const TileStore&, uint64_t, uint8_t&);
template bool PlaneWindow::read<Plane::Biome>(const TileStore&, uint64_t, uint8_t&);
template void PlaneWindow::write_through<Plane::Heights>(const TileStore&, uint64_t, float);
template void PlaneWindow::write_through<Plane::Surface>(const TileStore&, uint64_t, uint8_t);
template void PlaneWindow::write_through<Plane::Water>(const TileStore&, uint64_t, int16_t);
template void PlaneWindow::write_through<Plane::Fluid>(const TileStore&, uint64_t, uint8_t);
template void PlaneWindow::write_through<Plane::Biome>(const TileStore&, uint64_t, uint8_t);

}  // namespace quarrend::core
