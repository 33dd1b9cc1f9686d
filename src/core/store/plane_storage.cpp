#include "core/store/plane_storage.hpp"

#include <algorithm>
#include <cassert>
#include <functional>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "core/store/residency.hpp"

namespace quarrend::core {
namespace {

constexpr std::string_view kCellRead = "lecture de cellule";
constexpr std::string_view kCellWrite = "ecriture de cellule";

struct CellSpot {
  uint64_t x, z, tx, tz;
  uint32_t i;  // in-tile index
};

CellSpot locate(const TileStore& store, uint64_t idx) {
  const uint64_t x = idx % store.width();
  const uint64_t z = idx / store.width();
  assert(z < store.depth() && "cell index past the map");
  return {x, z, x >> Tile::kShift, z >> Tile::kShift, Tile::index(x & (Tile::kSide - 1), z & (Tile::kSide - 1))};
}

}  // namespace

// ---- cell path ----------------------------------------------------------------------------------------

template <Plane P>
PlaneValue<P> PlaneStorage::paged_get(uint64_t idx) const {
  TileStore& store = *this->store();
  if (PlaneValue<P> v; PlaneWindow::read<P>(store, idx, v)) return v;
  const CellSpot c = locate(store, idx);
  Result<TileHandle> h = store.get_for_read(c.tx, c.tz);
  if (!h) {
    residency::report_fault(kCellRead, h.error());
    return PlaneTraits<P>::blank;
  }
  std::shared_lock lock((*h)->lock);
  return ((*h)->tile.*PlaneTraits<P>::tile)[c.i];
}

template <Plane P>
bool PlaneStorage::paged_set(uint64_t idx, PlaneValue<P> v) {
  TileStore& store = *this->store();
  const CellSpot c = locate(store, idx);
  Result<TileHandle> h = store.get_or_fault(c.tx, c.tz);
  if (!h) {
    // The write has nowhere to go: storing it in a stand-in would show it in every other tile
    // that fails. It is dropped, and counted by the store.
    residency::report_fault(kCellWrite, h.error());
    return false;
  }
  {
    std::unique_lock lock((*h)->lock);
    ((*h)->tile.*PlaneTraits<P>::tile)[c.i] = v;
    (*h)->tile.dirty = true;
  }
  PlaneWindow::write_through<P>(store, idx, v);
  if constexpr (P == Plane::Heights) store.grow_minmax(c.x, c.z, v);
  return true;
}

template float PlaneStorage::paged_get<Plane::Heights>(uint64_t) const;
template uint8_t PlaneStorage::paged_get<Plane::Surface>(uint64_t) const;
template int16_t PlaneStorage::paged_get<Plane::Water>(uint64_t) const;
template uint8_t PlaneStorage::paged_get<Plane::Fluid>(uint64_t) const;
template uint8_t PlaneStorage::paged_get<Plane::Biome>(uint64_t) const;
template bool PlaneStorage::paged_set<Plane::Heights>(uint64_t, float);
template bool PlaneStorage::paged_set<Plane::Surface>(uint64_t, uint8_t);
template bool PlaneStorage::paged_set<Plane::Water>(uint64_t, int16_t);
template bool PlaneStorage::paged_set<Plane::Fluid>(uint64_t, uint8_t);
template bool PlaneStorage::paged_set<Plane::Biome>(uint64_t, uint8_t);

std::vector<float> PlaneStorage::heights_rect(uint64_t map_width, uint64_t x0, uint64_t z0, uint64_t w,
                                              uint64_t h) const {
  std::vector<float> out(w * h);
  copy_rect<Plane::Heights>(map_width, x0, z0, w, h, out.data(), w);
  return out;
}

template <Plane P>
void PlaneStorage::copy_rect(uint64_t map_width, uint64_t x0, uint64_t z0, uint64_t w, uint64_t h,
                             PlaneValue<P>* out, uint64_t stride) const {
  if (w == 0 || h == 0) return;
  if (const DensePlanes* d = dense()) {
    const auto& plane = d->*PlaneTraits<P>::dense;
    assert((z0 + h - 1) * map_width + x0 + w <= plane.size() && "rectangle past the map");
    for (uint64_t r = 0; r < h; ++r) {
      const PlaneValue<P>* row = plane.data() + (z0 + r) * map_width + x0;
      std::copy(row, row + w, out + r * stride);
    }
    return;
  }
  TileStore& store = *this->store();
  if (PlaneWindow::copy_rect<P>(store, x0, z0, w, h, out, stride)) return;
  // One tile lookup and one lock per run of a row inside one tile column.
  for (uint64_t r = 0; r < h; ++r) {
    const uint64_t z = z0 + r;
    const uint64_t zl = z & (Tile::kSide - 1);
    PlaneValue<P>* to = out + r * stride;
    for (uint64_t x = x0; x < x0 + w;) {
      const uint64_t run_end = std::min(x0 + w, (x & ~(Tile::kSide - 1)) + Tile::kSide);
      Result<TileHandle> tile = store.get_for_read(x >> Tile::kShift, z >> Tile::kShift);
      if (!tile) {
        residency::report_fault(kCellRead, tile.error());
        std::fill(to, to + (run_end - x), PlaneTraits<P>::blank);
      } else {
        std::shared_lock lock((*tile)->lock);
        const PlaneValue<P>* row = ((*tile)->tile.*PlaneTraits<P>::tile).data() + Tile::index(x & (Tile::kSide - 1), zl);
        std::copy(row, row + (run_end - x), to);
      }
      to += run_end - x;
      x = run_end;
    }
  }
}

template void PlaneStorage::copy_rect<Plane::Heights>(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, float*,
                                                      uint64_t) const;
template void PlaneStorage::copy_rect<Plane::Surface>(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint8_t*,
                                                      uint64_t) const;
template void PlaneStorage::copy_rect<Plane::Water>(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, int16_t*,
                                                    uint64_t) const;
template void PlaneStorage::copy_rect<Plane::Fluid>(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint8_t*,
                                                    uint64_t) const;
template void PlaneStorage::copy_rect<Plane::Biome>(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint8_t*,
                                                    uint64_t) const;

Result<PlaneStorage> PlaneStorage::clone() const {
  if (const DensePlanes* d = dense()) return PlaneStorage(DensePlanes(*d));
  QRN_TRY(DensePlanes copy, planes::densify(*store()));
  return PlaneStorage(std::move(copy));
}

namespace planes {

std::optional<MemFigures> ram_status_with(const std::optional<MemFigures>& machine,
                                         const std::function<ProcessLimits()>& limits) {
  ProcessLimits measured = limits();
  // Plane memory kept for reuse is room: the machine's figures count it as available, since the
  // kernel takes it back when short, but a limit of the process's own counts it as used. Such a
  // limit is measured again once it is given back; a limit past the machine's memory binds nothing.
  const bool binds = measured.limit && (!machine || *measured.limit < machine->total);
  if (binds && (plane_memory::retained_bytes() != 0 || Tile::recycled_bytes() != 0)) {
    plane_memory::release_retained();
    Tile::release_recycled();
    measured = limits();
  }
  return apply_limits(machine, measured);
}

std::optional<MemFigures> ram_status() {
  return ram_status_with(ram_status_from("/proc/meminfo"), [] { return process_limits(); });
}

uint64_t plane_bytes(uint64_t cells) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  return cells > kMax / 9 ? kMax : cells * 9;
}

uint64_t usable_bytes(const std::optional<MemFigures>& figures) {
  return figures ? figures->available / 5 * 4 : std::numeric_limits<uint64_t>::max();
}

bool dense_copy_fits_with(uint64_t cells, const std::optional<MemFigures>& figures) {
  if (!figures) return true;
  return plane_bytes(cells) <= usable_bytes(figures);
}

bool dense_copy_fits(uint64_t cells) { return dense_copy_fits_with(cells, ram_status()); }

Result<DensePlanes> densify(TileStore& store) {
  DensePlanes dense = DensePlanes::new_flat(store.width() * store.depth());
  for (uint64_t tz = 0; tz < store.tiles_z(); ++tz) {
    for (uint64_t tx = 0; tx < store.tiles_x(); ++tx) {
      Status copied = store.with_tile_read(
          tx, tz, [&](const Tile& t) { dense.blit_tile(t, store.width(), store.depth(), tx, tz); });
      if (!copied) {
        residency::report_fault("densify", copied.error());
        return std::move(copied).error().context("copying tile (" + std::to_string(tx) + ", " +
                                                 std::to_string(tz) + ") of the paged planes");
      }
    }
  }
  return dense;
}

}  // namespace planes

// The plane windows.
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
  x0_ = x0;
  z0_ = z0;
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

template <Plane P>
bool PlaneWindow::copy_rect(const TileStore& store, uint64_t x0, uint64_t z0, uint64_t w, uint64_t h,
                            PlaneValue<P>* out, uint64_t stride) {
  for (PlaneWindow* win = INNERMOST; win != nullptr; win = win->outer_) {
    if (win->store_ != &store || x0 < win->x0_ || z0 < win->z0_ || x0 + w > win->x0_ + win->w_ ||
        z0 + h > win->z0_ + win->d_) {
      continue;
    }
    const std::vector<PlaneValue<P>>& plane = win->plane<P>();
    for (uint64_t r = 0; r < h; ++r) {
      const PlaneValue<P>* row = plane.data() + (z0 - win->z0_ + r) * win->w_ + (x0 - win->x0_);
      std::copy(row, row + w, out + r * stride);
    }
    return true;
  }
  return false;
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
template bool PlaneWindow::copy_rect<Plane::Heights>(const TileStore&, uint64_t, uint64_t, uint64_t, uint64_t, float*,
                                                     uint64_t);
template bool PlaneWindow::copy_rect<Plane::Surface>(const TileStore&, uint64_t, uint64_t, uint64_t, uint64_t, uint8_t*,
                                                     uint64_t);
template bool PlaneWindow::copy_rect<Plane::Water>(const TileStore&, uint64_t, uint64_t, uint64_t, uint64_t, int16_t*,
                                                   uint64_t);
template bool PlaneWindow::copy_rect<Plane::Fluid>(const TileStore&, uint64_t, uint64_t, uint64_t, uint64_t, uint8_t*,
                                                   uint64_t);
template bool PlaneWindow::copy_rect<Plane::Biome>(const TileStore&, uint64_t, uint64_t, uint64_t, uint64_t, uint8_t*,
                                                   uint64_t);

}  // namespace quarrend::core
