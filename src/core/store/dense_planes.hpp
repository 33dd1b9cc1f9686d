// The five cell planes of a whole map as flat arrays (`DensePlanes`), and the geometry that cuts a
// map into 512 × 512-cell tiles. Moving a square of cells between the arrays and a `Tile` is
// here too, because the paging decisions, the copy of paged planes and tile carving all need it.
//
// Concurrency: plain values without a lock; readers may share one, a writer needs it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "core/store/tile.hpp"

namespace quarrend::core {

// Valid width and depth of tile (col, row) of a map of width × depth cells: 512, or less on the
// map's right and bottom edges. The tile must lie on the map.
std::pair<uint64_t, uint64_t> tile_extent(uint64_t width, uint64_t depth, uint64_t col, uint64_t row);

// ceil(n / 512): the number of tile columns (rows) of a map n cells wide (deep).
constexpr uint64_t tiles_along(uint64_t n) { return (n + Tile::kSide - 1) >> Tile::kShift; }

// Memory for whole-map plane arrays. Arrays of 4 MiB and more are mapped from the kernel on 2 MiB
// boundaries and advised for transparent huge pages, so the kernel backs a 64-megacell plane with
// a few hundred pages instead of a hundred thousand first-touch faults. Elements made without a
// value are left uninitialised (`DensePlanes::unfilled`): a loader that writes every cell itself
// does not write each page twice. Throws std::bad_alloc as std::allocator does.
//
// A mapped array is kept when freed for the next allocation of its size, which then finds its
// pages mapped instead of having the kernel clear each again: up to 1 GiB in all, taken back by
// the kernel when memory runs short, and none under a limit on the address space or data segment.
// Smaller arrays come from the C library's heap, which keeps freed blocks itself. Either way an
// array that comes back from a freed one holds its old contents.
namespace plane_memory {
void* allocate(size_t bytes);
void deallocate(void* p, size_t bytes) noexcept;
// Whether an array of this many bytes is made zero without writing it (`zero`): its pages are
// given back, read as zero and take memory only once written.
bool zeroes_in_place(size_t bytes);
// Sets an array (its start and byte count as allocated) to zero bytes.
void zero(void* p, size_t bytes);
// The bytes of freed arrays kept for reuse, and giving them all back: the machine's figures count
// them as available, a limit of the process's own does not, so a check against such a limit gives
// them back first (`planes::ram_status_with`).
size_t retained_bytes();
void release_retained();
// Has the kernel map every page of these arrays (each start and byte count as allocated) now,
// spread over the cores, for a caller about to write all of them. The kernel clears each fresh
// page as it maps it; done at the first writes instead, that clearing interrupts the writers
// and pushes their working data out of the cache. Arrays under 4 MiB are left as they are.
void populate(std::span<const std::pair<void*, size_t>> arrays);
}  // namespace plane_memory

template <class T>
struct PlaneAllocator {
  using value_type = T;
  PlaneAllocator() = default;
  template <class U>
  PlaneAllocator(const PlaneAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(plane_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { plane_memory::deallocate(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
  friend bool operator==(const PlaneAllocator&, const PlaneAllocator&) noexcept { return true; }
};

template <class T>
using PlaneArray = std::vector<T, PlaneAllocator<T>>;

// The five planes, for the generic cell path.
enum class Plane : uint8_t { Heights, Surface, Water, Fluid, Biome };

struct DensePlanes {
  // One entry per cell, by cell index x + z × width.
  PlaneArray<float> heights;    // blank 64.0
  PlaneArray<uint8_t> surface;  // index into the project's materials; blank 0
  PlaneArray<int16_t> water;    // local water level; blank 0x8000, "no local water"
  PlaneArray<uint8_t> fluid;    // fluid kind of the local water; blank 0
  PlaneArray<uint8_t> biome;    // index into the project's biomes; blank 0

  // n cells of the blank values; n = 0 gives five empty arrays.
  static DensePlanes new_flat(uint64_t n);
  // n cells of unspecified values, for a caller that writes every cell before any is read. The
  // pages of large planes are already mapped (`plane_memory::populate`). The planes in `zeroed`
  // hold zero bytes in every cell instead, for a caller that found its source all zero: a large
  // one is zeroed by giving its pages back, so its memory is taken only where it is later written.
  static DensePlanes unfilled(uint64_t n, std::span<const Plane> zeroed = {});

  uint64_t cells() const { return heights.size(); }

  // The square of tile (col, row) of a width × depth map as a tile: the valid area copied row by
  // row, the rest blank, no stacks, its range computed, not dirty.
  Tile carve_tile(uint64_t width, uint64_t depth, uint64_t col, uint64_t row) const;
  // Copies the valid area of a tile's five planes into the square of tile (col, row).
  void blit_tile(const Tile& tile, uint64_t width, uint64_t depth, uint64_t col, uint64_t row);

  friend bool operator==(const DensePlanes&, const DensePlanes&) = default;
};

}  // namespace quarrend::core
