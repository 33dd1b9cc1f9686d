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
#pragma once

#include <cstdint>
#include <vector>

#include "core/store/plane_storage.hpp"

namespace quarrend::core {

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

 private:
  // The window's position of cell idx, or kMaxCells when it lies outside.
  uint64_t slot_of(uint64_t idx) const;
  template <Plane P>
  std::vector<PlaneValue<P>>& plane();

  const TileStore* store_ = nullptr;
  PlaneWindow* outer_ = nullptr;
  uint64_t width_ = 0;  // the map's
  uint64_t first_ = 0;  // cell index of the window's first cell
  uint64_t w_ = 0, d_ = 0;
  uint64_t reciprocal_ = 0;  // 2^64 / width rounded up (width > 1), for the row of a cell index
  std::vector<float> heights_;
  std::vector<uint8_t> surface_;
  std::vector<int16_t> water_;
  std::vector<uint8_t> fluid_;
  std::vector<uint8_t> biome_;
};

}  // namespace quarrend::core
