// Batched plane access: one plane read or written at a whole list of cells, or all five planes at
// a list of columns of one row, paying the paged store's tile lookup and lock once per run of
// consecutive list entries in the same 512 × 512 tile rather than once per cell. Lists are taken
// in their own order, never sorted or copied. Cells lie inside the map (a caller's limit).
//
// A tile that cannot be loaded never stops a batch: its run reads the blank values (the shared
// fallback tile) and its writes are dropped, the fault is reported once per process
// (residency::report_fault), and the batch returns how many entries met such a tile, so callers
// such as undo can refuse to take blank stand-in values for terrain.
//
// Concurrency: `read_cells` and `with_row_cells` need read access to the project and may run
// beside other readers; `write_cells` needs the project alone. Callbacks run under a tile's read
// lock: they only record values and never touch the project.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <tuple>

#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"

namespace quarrend::core {

// Plane selectors of the batched reads and writes; water and fluid have none (their patches are
// written cell by cell).
namespace plane_batch {
struct Heights {
  static constexpr Plane plane = Plane::Heights;
};
struct Surface {
  static constexpr Plane plane = Plane::Surface;
};
struct Biome {
  static constexpr Plane plane = Plane::Biome;
};
}  // namespace plane_batch

namespace batch_detail {
inline constexpr std::string_view kRead = "lecture de cellule";
inline constexpr std::string_view kWrite = "ecriture de cellule";

inline uint64_t tile_key(uint64_t idx, uint64_t width) {
  const uint64_t x = idx % width, z = idx / width;
  return ((z >> Tile::kShift) << 32) | (x >> Tile::kShift);
}
// A tile read-locked for a batch, or the blank fallback when it cannot be loaded (the fault
// reported); the handle keeps it resident while the batch reads it.
struct ReadTile {
  Result<TileHandle> handle;
  std::shared_lock<std::shared_mutex> lock;
  const Tile* tile = &residency::fallback();
};
inline ReadTile read_tile(TileStore& store, uint64_t tx, uint64_t tz) {
  ReadTile r{store.get_for_read(tx, tz), {}};
  if (r.handle) {
    r.lock = std::shared_lock((*r.handle)->lock);
    r.tile = &(*r.handle)->tile;
  } else {
    residency::report_fault(kRead, r.handle.error());
  }
  return r;
}
inline uint32_t in_tile(uint64_t idx, uint64_t width) {
  return Tile::index(idx % width & (Tile::kSide - 1), idx / width & (Tile::kSide - 1));
}
}  // namespace batch_detail

// A tile held for reading: its handle and shared lock while the object lives, or the blank
// stand-in (the fault reported as a cell read) when the tile cannot be loaded.
class TileReading {
 public:
  TileReading(TileStore& store, uint64_t tx, uint64_t tz) {
    Result<TileHandle> h = store.get_for_read(tx, tz);
    if (!h) {
      residency::report_fault(batch_detail::kRead, h.error());
      return;
    }
    handle_ = std::move(*h);
    lock_ = std::shared_lock(handle_->lock);
    tile_ = &handle_->tile;
  }
  const Tile& tile() const { return *tile_; }
  bool faulted() const { return handle_ == nullptr; }

 private:
  TileHandle handle_;
  std::shared_lock<std::shared_mutex> lock_;
  const Tile* tile_ = &residency::fallback();
};

// f(k, value) for every position k of `cells`, in increasing k. Returns the entries that were
// answered from the blank fallback because their tile could not be loaded.
template <class P, class F>
uint64_t read_cells(const TerrainProject& project, std::span<const uint64_t> cells, F&& f) {
  constexpr Plane plane = P::plane;
  const size_t n = cells.size();
  if (const DensePlanes* d = project.planes.dense()) {
    const auto& array = d->*PlaneTraits<plane>::dense;
    for (size_t k = 0; k < n; ++k) f(k, array[cells[k]]);
    return 0;
  }
  TileStore& store = *project.planes.store();
  const uint64_t w = project.width;
  uint64_t faulted = 0;
  for (size_t start = 0; start < n;) {
    const uint64_t key = batch_detail::tile_key(cells[start], w);
    size_t end = start + 1;
    while (end < n && batch_detail::tile_key(cells[end], w) == key) ++end;
    const batch_detail::ReadTile t = batch_detail::read_tile(store, key & 0xFFFFFFFFu, key >> 32);
    if (!t.handle) faulted += end - start;
    const auto& array = t.tile->*PlaneTraits<plane>::tile;
    for (size_t k = start; k < end; ++k) f(k, array[batch_detail::in_tile(cells[k], w)]);
    start = end;
  }
  return faulted;
}

// The paged part of the batched writes: entry(i) = (tile x, tile z, in-tile index, value) for
// i = 0 … n − 1 in increasing i, a run of consecutive entries in one tile written under one lock.
// Each written tile becomes dirty and heights widen its recorded range. Returns the entries
// dropped because their tile could not be loaded.
template <class P, class E>
[[nodiscard]] uint64_t write_tile_runs(TileStore& store, size_t n, const E& entry) {
  constexpr Plane plane = P::plane;
  uint64_t dropped = 0;
  for (size_t start = 0; start < n;) {
    const auto [tx, tz, first_at, first_value] = entry(start);
    size_t end = start + 1;
    while (end < n) {
      const auto [x, z, at, value] = entry(end);
      if (x != tx || z != tz) break;
      ++end;
    }
    Result<TileHandle> h = store.get_or_fault(tx, tz);
    if (!h) {
      // Written into a stand-in, the values would show up in every other failing tile.
      residency::report_fault(batch_detail::kWrite, h.error());
      dropped += end - start;
      start = end;
      continue;
    }
    MinMax range;
    {
      std::unique_lock lock((*h)->lock);
      auto& array = (*h)->tile.*PlaneTraits<plane>::tile;
      for (size_t i = start; i < end; ++i) {
        const auto [x, z, at, value] = entry(i);
        array[at] = value;
        if constexpr (plane == Plane::Heights) range.take(value);
      }
      (*h)->tile.dirty = true;
    }
    if constexpr (plane == Plane::Heights) {
      if (!range.is_empty()) {
        store.grow_minmax(tx << Tile::kShift, tz << Tile::kShift, range.min);
        store.grow_minmax(tx << Tile::kShift, tz << Tile::kShift, range.max);
      }
    }
    start = end;
  }
  return dropped;
}

// Stores entry(i) = (cell index, value) for i = 0 … n − 1 in increasing i (a cell listed twice
// ends with its later value); `entry` may be called more than once per position. On paged planes
// each written tile becomes dirty and heights widen the tile's recorded range. Returns the
// entries dropped because their tile could not be loaded.
template <class P, class E>
[[nodiscard]] uint64_t write_cells(TerrainProject& project, size_t n, E&& entry) {
  constexpr Plane plane = P::plane;
  if (DensePlanes* d = project.planes.dense()) {
    auto& array = d->*PlaneTraits<plane>::dense;
    for (size_t i = 0; i < n; ++i) {
      const auto [cell, value] = entry(i);
      array[cell] = value;
    }
    return 0;
  }
  const uint64_t w = project.width;
  return write_tile_runs<P>(*project.planes.store(), n, [&](size_t i) {
    const auto [cell, value] = entry(i);
    const uint64_t key = batch_detail::tile_key(cell, w);
    return std::tuple(key & 0xFFFFFFFFu, key >> 32, batch_detail::in_tile(cell, w), value);
  });
}

// f(k, surface, water, fluid, biome, height) for cell (xs[k], z), k = 0 … n − 1 in order; `xs`
// is non-decreasing. Returns the entries answered from the blank fallback.
template <class F>
uint64_t with_row_cells(const TerrainProject& project, uint64_t z, std::span<const uint64_t> xs, F&& f) {
  const size_t n = xs.size();
  if (const DensePlanes* d = project.planes.dense()) {
    const uint64_t base = z * project.width;
    for (size_t k = 0; k < n; ++k) {
      const uint64_t p = base + xs[k];
      f(k, d->surface[p], d->water[p], d->fluid[p], d->biome[p], d->heights[p]);
    }
    return 0;
  }
  TileStore& store = *project.planes.store();
  const uint64_t tz = z >> Tile::kShift;
  const uint64_t r = (z & (Tile::kSide - 1)) << Tile::kShift;
  uint64_t faulted = 0;
  for (size_t start = 0; start < n;) {
    const uint64_t tx = xs[start] >> Tile::kShift;
    size_t end = start + 1;
    while (end < n && (xs[end] >> Tile::kShift) == tx) ++end;
    const batch_detail::ReadTile t = batch_detail::read_tile(store, tx, tz);
    if (!t.handle) faulted += end - start;
    const Tile* tile = t.tile;
    for (size_t k = start; k < end; ++k) {
      const uint64_t i = r | (xs[k] & (Tile::kSide - 1));
      f(k, tile->surface[i], tile->water[i], tile->fluid[i], tile->biome[i], tile->heights[i]);
    }
    start = end;
  }
  return faulted;
}

// f(x, z, surface, water, fluid, biome, height) for every cell of x0 … x1 × z0 … z1 (inclusive),
// row by row, a rectangle inside one tile: the tile is looked up and locked once, where reading
// it row by row takes the store's lock for every row. Returns the cells answered from the blank
// fallback.
template <class F>
uint64_t with_tile_rect_cells(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1,
                              F&& f) {
  if (const DensePlanes* d = project.planes.dense()) {
    for (uint64_t z = z0; z <= z1; ++z) {
      for (uint64_t x = x0, p = z * project.width + x0; x <= x1; ++x, ++p) {
        f(x, z, d->surface[p], d->water[p], d->fluid[p], d->biome[p], d->heights[p]);
      }
    }
    return 0;
  }
  const batch_detail::ReadTile t = batch_detail::read_tile(*project.planes.store(), x0 >> Tile::kShift, z0 >> Tile::kShift);
  const Tile* tile = t.tile;
  constexpr uint64_t kMask = Tile::kSide - 1;
  for (uint64_t z = z0; z <= z1; ++z) {
    const uint64_t r = (z & kMask) << Tile::kShift;
    for (uint64_t x = x0; x <= x1; ++x) {
      const uint64_t i = r | (x & kMask);
      f(x, z, tile->surface[i], tile->water[i], tile->fluid[i], tile->biome[i], tile->heights[i]);
    }
  }
  return t.handle ? 0 : (x1 - x0 + 1) * (z1 - z0 + 1);
}

// Whether the tile holding cell `idx` can be loaded (always, on dense planes). A tile that cannot
// is reported like any failed read, so edits can leave its cells out instead of taking the blank
// stand-in values for terrain.
inline bool cell_tile_readable(const TerrainProject& project, uint64_t idx) {
  TileStore* store = project.planes.store();
  if (!store) return true;
  const uint64_t x = idx % project.width, z = idx / project.width;
  Result<TileHandle> h = store->get_for_read(x >> Tile::kShift, z >> Tile::kShift);
  if (!h) residency::report_fault(batch_detail::kRead, h.error());
  return h.has_value();
}

// cell_tile_readable with the answer of the last tile asked kept, for walks that stay in one tile
// for many cells in a row. A tile's answer does not change during one edit.
class TileReadability {
 public:
  explicit TileReadability(const TerrainProject& project) : project_(project) {}
  bool operator()(uint64_t idx) {
    if (!project_.planes.store()) return true;
    const uint64_t key = batch_detail::tile_key(idx, project_.width);
    if (key != key_) {
      key_ = key;
      readable_ = cell_tile_readable(project_, idx);
    }
    return readable_;
  }

 private:
  const TerrainProject& project_;
  uint64_t key_ = std::numeric_limits<uint64_t>::max();
  bool readable_ = true;
};

}  // namespace quarrend::core
