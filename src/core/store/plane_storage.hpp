// Where a project keeps its five cell planes (`PlaneStorage`): whole-map arrays (`DensePlanes`)
// or a paged `TileStore`. Single-cell reads and writes go through one generic path per plane
// that hides the form; the machine's memory figures and the test whether a dense copy fits are
// here too, because they decide between the forms.
//
// Concurrency: reads may run on many threads at once in either form. Dense writes need the
// storage alone (the project is held exclusively while an edit runs); paged writes are made
// safe by the store's tile locks, each cell access holding exactly one tile lock for the one
// cell. A paged cell access never fails: a tile that cannot be loaded reads as blank, a write to
// it is dropped, both counted in the store's `load_failures` and reported once per process
// (residency.hpp).
#pragma once

#include <cassert>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/memory_figures.hpp"
#include "core/store/tile_store.hpp"

namespace quarrend::core {

template <Plane P>
struct PlaneTraits;
template <>
struct PlaneTraits<Plane::Heights> {
  using Value = float;
  static constexpr auto dense = &DensePlanes::heights;
  static constexpr auto tile = &Tile::heights;
  static constexpr Value blank = Tile::kBlankHeight;
};
template <>
struct PlaneTraits<Plane::Surface> {
  using Value = uint8_t;
  static constexpr auto dense = &DensePlanes::surface;
  static constexpr auto tile = &Tile::surface;
  static constexpr Value blank = 0;
};
template <>
struct PlaneTraits<Plane::Water> {
  using Value = int16_t;
  static constexpr auto dense = &DensePlanes::water;
  static constexpr auto tile = &Tile::water;
  static constexpr Value blank = Tile::kNoWater;
};
template <>
struct PlaneTraits<Plane::Fluid> {
  using Value = uint8_t;
  static constexpr auto dense = &DensePlanes::fluid;
  static constexpr auto tile = &Tile::fluid;
  static constexpr Value blank = 0;
};
template <>
struct PlaneTraits<Plane::Biome> {
  using Value = uint8_t;
  static constexpr auto dense = &DensePlanes::biome;
  static constexpr auto tile = &Tile::biome;
  static constexpr Value blank = 0;
};
template <Plane P>
using PlaneValue = typename PlaneTraits<P>::Value;

class PlaneStorage {
 public:
  explicit PlaneStorage(DensePlanes dense) : v_(std::move(dense)) {}
  explicit PlaneStorage(std::unique_ptr<TileStore> store) : v_(std::move(store)) { assert(std::get<1>(v_)); }
  PlaneStorage(PlaneStorage&&) noexcept = default;
  PlaneStorage& operator=(PlaneStorage&&) noexcept = default;
  // Copies go through clone(), which can fail.
  PlaneStorage(const PlaneStorage&) = delete;
  PlaneStorage& operator=(const PlaneStorage&) = delete;

  bool is_paged() const { return v_.index() == 1; }
  const DensePlanes* dense() const { return std::get_if<DensePlanes>(&v_); }
  DensePlanes* dense() { return std::get_if<DensePlanes>(&v_); }
  // The paged store, or null. Handed out mutable from shared access: the store does its own
  // locking (tile_store.hpp).
  TileStore* store() const {
    const auto* s = std::get_if<std::unique_ptr<TileStore>>(&v_);
    return s ? s->get() : nullptr;
  }

  // A dense copy with the same cell values. Copying a paged store reads every tile once, one at a
  // time; a tile that cannot be read fails the copy (and is reported once per process as
  // "densify"), so no copy ever passes blank stand-in cells off as terrain.
  [[nodiscard]] Result<PlaneStorage> clone() const;

  // Failed tile loads of a paged store since its creation; 0 for dense planes.
  uint64_t load_failures() const { return is_paged() ? store()->load_failures() : 0; }

  // One cell by cell index (< width × depth, a caller's limit).
  template <Plane P>
  PlaneValue<P> get(uint64_t idx) const {
    if (const DensePlanes* d = dense()) {
      const auto& plane = d->*PlaneTraits<P>::dense;
      assert(idx < plane.size() && "cell index past the map");
      return plane[idx];
    }
    return paged_get<P>(idx);
  }
  // Stores one cell. Paged heights also widen the tile's sidecar range. Returns false when the
  // cell's tile could not be loaded and the write was dropped.
  template <Plane P>
  bool set(uint64_t idx, PlaneValue<P> v) {
    if (DensePlanes* d = dense()) {
      auto& plane = d->*PlaneTraits<P>::dense;
      assert(idx < plane.size() && "cell index past the map");
      plane[idx] = v;
      return true;
    }
    return paged_set<P>(idx, v);
  }

  // Heights of the w × h rectangle at (x0, z0), row-major; the rectangle lies inside the map.
  std::vector<float> heights_rect(uint64_t map_width, uint64_t x0, uint64_t z0, uint64_t w, uint64_t h) const;
  // Plane P over the w × h rectangle at (x0, z0), inside the map, into `out`, row r from
  // out + r × stride: for readers of a whole area, which a cell read at a time would cost a call,
  // a window search and a tile lookup per cell of paged planes. Paged, a window of this thread
  // holding the rectangle answers it; otherwise one tile lookup and lock per run of a row in one
  // tile. A tile that cannot be loaded gives blank values, counted and reported as a cell read.
  template <Plane P>
  void copy_rect(uint64_t map_width, uint64_t x0, uint64_t z0, uint64_t w, uint64_t h, PlaneValue<P>* out,
                 uint64_t stride) const;

 private:
  template <Plane P>
  PlaneValue<P> paged_get(uint64_t idx) const;
  template <Plane P>
  bool paged_set(uint64_t idx, PlaneValue<P> v);

  std::variant<DensePlanes, std::unique_ptr<TileStore>> v_;
};

namespace planes {

// The figures of "/proc/meminfo" cut down to the process's limits, read afresh on every call.
std::optional<MemFigures> ram_status();
// The same from given machine figures and a measure of the limits, which is taken again after
// freed plane memory kept for reuse is given back when a limit below the machine's memory binds.
std::optional<MemFigures> ram_status_with(const std::optional<MemFigures>& machine,
                                          const std::function<ProcessLimits()>& limits);

// The bytes a large allocation may take: four fifths of the available memory, leaving the rest
// to the system and the program's other needs; the largest u64 when the figures are unknown.
uint64_t usable_bytes(const std::optional<MemFigures>& figures);

// Whether a dense copy of `cells` cells (9 bytes each) fits in four fifths of the available
// memory. Unknown memory lets everything fit; a size whose bytes overflow never fits.
bool dense_copy_fits_with(uint64_t cells, const std::optional<MemFigures>& figures);
bool dense_copy_fits(uint64_t cells);

// The 9 bytes per cell of the planes of `cells` cells, saturating at the largest u64.
uint64_t plane_bytes(uint64_t cells);

// Copies a paged store into whole-map arrays, tile by tile under each tile's shared lock. The
// first tile that cannot be read ends the copy with its error (reported once per process as
// "densify").
[[nodiscard]] Result<DensePlanes> densify(TileStore& store);

}  // namespace planes

// A copy of the five cell planes over a small rectangle of a paged map (`PlaneWindow`), which the
// cell reads of the thread that made it answer while it lives: for a reader that reads each cell
// of one area several times, as the world export building one chunk does, and would otherwise
// look the cell's tile up and take the tile's lock at every read, a lock that every thread
// building a chunk of the same tile shares.
//
// The copy is taken when the window is made, one tile lookup and lock per tile it covers. Writes
// made through the same storage on the same thread go into it too, so a thread reads its own
// writes; another thread's writes after the copy are not seen, as if they came after this
// thread's reads. So a window is for readers of a map that nothing changes meanwhile. A window
// over dense planes, or over a tile that cannot be loaded (whose reads then fault as usual), is
// inactive and answers nothing.
//
// Concurrency: made and dropped on one thread, innermost first (windows nest: the newest that
// holds a cell answers it); the storage must outlive it. Other threads never see it.
class PlaneWindow {
 public:
  // The largest rectangle a window copies, in cells (a chunk is 256).
  static constexpr uint64_t kMaxCells = uint64_t{1} << 16;

  // Copies the w × d cells at (x0, z0), inside the map, of paged planes.
  PlaneWindow(const PlaneStorage& planes, uint64_t x0, uint64_t z0, uint64_t w, uint64_t d);
  ~PlaneWindow();
  PlaneWindow(const PlaneWindow&) = delete;
  PlaneWindow& operator=(const PlaneWindow&) = delete;

  bool active() const { return store_ != nullptr; }

  // The value of cell `idx` of `store` from this thread's windows, when one holds it.
  template <Plane P>
  static bool read(const TileStore& store, uint64_t idx, PlaneValue<P>& out);
  // Stores a value written to cell `idx` of `store` into this thread's windows that hold it.
  template <Plane P>
  static void write_through(const TileStore& store, uint64_t idx, PlaneValue<P> v);
  // The w × h cells at (x0, z0) of `store`, row r into out + r × stride, from the newest window
  // of this thread that holds them all; false when none does.
  template <Plane P>
  static bool copy_rect(const TileStore& store, uint64_t x0, uint64_t z0, uint64_t w, uint64_t h, PlaneValue<P>* out,
                        uint64_t stride);

 private:
  // The window's position of cell idx, or kMaxCells when it lies outside.
  uint64_t slot_of(uint64_t idx) const;
  template <Plane P>
  std::vector<PlaneValue<P>>& plane();

  const TileStore* store_ = nullptr;
  PlaneWindow* outer_ = nullptr;
  uint64_t width_ = 0;  // the map's
  uint64_t first_ = 0;  // cell index of the window's first cell
  uint64_t x0_ = 0, z0_ = 0;
  uint64_t w_ = 0, d_ = 0;
  uint64_t reciprocal_ = 0;  // 2^64 / width rounded up (width > 1), for the row of a cell index
  std::vector<float> heights_;
  std::vector<uint8_t> surface_;
  std::vector<int16_t> water_;
  std::vector<uint8_t> fluid_;
  std::vector<uint8_t> biome_;
};

}  // namespace quarrend::core
