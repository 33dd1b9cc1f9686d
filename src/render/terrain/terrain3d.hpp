// The process-wide values of the terrain renderer and the page-keyed maps it is built on: the fine
// slot cap and the coarse-pyramid drop that the GPU quality governor and the GPU side steer, the
// reset request they raise, inclusive cell rectangles, page keys and page maps.
//
// Concurrency: the three values are atomics, readable and settable from any thread; the setters
// log their change. Everything else is plain data.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>

namespace quarrend::render {

// An inclusive cell rectangle; the whole map is (0, 0, max, max).
struct CellRect {
  uint64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;

  static constexpr CellRect whole_map() {
    return {0, 0, std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max()};
  }
  CellRect united(const CellRect& o) const;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// A page (px, pz) of the page grid.
struct PageKey {
  uint32_t px = 0, pz = 0;
  friend bool operator==(const PageKey&, const PageKey&) = default;
};
struct PageKeyHash {
  size_t operator()(const PageKey& k) const { return std::hash<uint64_t>{}(uint64_t{k.pz} << 32 | k.px); }
};
template <class V>
using PageMap = std::unordered_map<PageKey, V, PageKeyHash>;
// Pages that owe uploads: the rectangle still to rebuild, or none for the whole page.
using DirtyPages = PageMap<std::optional<CellRect>>;

namespace terrain3d {

// Upper bound on fine page slots; initially 64.
extern std::atomic<size_t> SLOT_CAP;
// How many of the finest coarse-pyramid levels are left out, 0 … 2; initially 0.
extern std::atomic<uint32_t> COARSE_DROP;
// Raised by the two setters; the application's frame pass clears it and resets its renderer.
extern std::atomic<bool> RESET_PENDING;

// What the governor restores at level 0: no cap of its own (the slot count never exceeds 64).
inline constexpr size_t kUnlimitedSlots = std::numeric_limits<uint32_t>::max();

// Stores max(n, 1); on a change logs "[terrain] plafond de slots fins : " and min(n, 64) and
// raises RESET_PENDING.
void set_slot_cap(size_t n);
// Stores min(n, 2); on a change logs "[terrain] pyramide coarse : " and (128 >> n) followed by
// "²", and raises RESET_PENDING.
void set_coarse_drop(uint32_t n);
inline size_t slot_cap() { return SLOT_CAP.load(); }
inline uint32_t coarse_drop() { return COARSE_DROP.load(); }

}  // namespace terrain3d
}  // namespace quarrend::render
