#include "core/store/dense_planes.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

#include <sys/mman.h>
#include <sys/resource.h>
#include <tbb/parallel_for.h>

#include "core/store/plane_pages.hpp"

namespace quarrend::core {
namespace {

// Copies `w` entries of each of `h` rows between a 512-stride tile plane and a whole-map plane.
template <class T>
void rows_to_tile(const PlaneArray<T>& map, uint64_t map_width, uint64_t x0, uint64_t z0, uint64_t w, uint64_t h,
                  std::vector<T>& tile) {
  for (uint64_t r = 0; r < h; ++r) {
    const T* src = map.data() + (z0 + r) * map_width + x0;
    std::copy(src, src + w, tile.data() + (r << Tile::kShift));
  }
}

template <class T>
void rows_from_tile(const std::vector<T>& tile, uint64_t map_width, uint64_t x0, uint64_t z0, uint64_t w,
                    uint64_t h, PlaneArray<T>& map) {
  for (uint64_t r = 0; r < h; ++r) {
    const T* src = tile.data() + (r << Tile::kShift);
    std::copy(src, src + w, map.data() + (z0 + r) * map_width + x0);
  }
}

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMappedFrom = size_t{4} << 20;

size_t huge_rounded(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// `bytes` (a multiple of 2 MiB) of fresh anonymous memory on a 2 MiB boundary: one huge page more
// is mapped and the parts before and after the aligned block given back.
void* map_aligned(size_t bytes) {
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  void* p = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (base + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  const size_t head = aligned - base;
  if (head != 0) munmap(p, head);
  if (kHugePage - head != 0) munmap(reinterpret_cast<void*>(aligned + bytes), kHugePage - head);
  return reinterpret_cast<void*>(aligned);
}

// Mapped arrays given back, kept for the next allocation of the same size: reopening a map, or
// copying it for an export, then finds its pages mapped instead of having the kernel clear each
// again. They are marked free to the kernel, which takes their pages back when memory runs short
// (a page it took reads as zero and is mapped afresh at its next write); what exceeds the limits
// is unmapped at once.
class Retained {
 public:
  static constexpr size_t kMaxBytes = size_t{1} << 30;
  static constexpr size_t kMaxBlocks = 16;

  // The block of this size freed last: the one most likely still in the cache, and when a whole
  // map is freed and opened again, each plane finds the block of the plane it was (a zero plane's
  // block holds no pages, which a written plane would have to fault in).
  void* take(size_t rounded) {
    std::lock_guard lock(mutex_);
    for (size_t i = blocks_.size(); i-- > 0;) {
      if (blocks_[i].second != rounded) continue;
      void* p = blocks_[i].first;
      blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(i));
      total_ -= rounded;
      return p;
    }
    return nullptr;
  }

  void keep(void* p, size_t rounded) {
    // Under a limit on the address space or the data segment, a kept block would count against
    // every other allocation until given back, so none is kept.
    if (rounded > kMaxBytes || limited(RLIMIT_AS) || limited(RLIMIT_DATA)) {
      munmap(p, rounded);
      return;
    }
#if defined(MADV_FREE)
    (void)madvise(p, rounded, MADV_FREE);
#endif
    Blocks dropped;
    {
      std::lock_guard lock(mutex_);
      blocks_.emplace_back(p, rounded);
      total_ += rounded;
      // The oldest go first.
      while (total_ > kMaxBytes || blocks_.size() > kMaxBlocks) {
        dropped.push_back(blocks_.front());
        total_ -= blocks_.front().second;
        blocks_.erase(blocks_.begin());
      }
    }
    unmap(dropped);
  }

  size_t bytes() {
    std::lock_guard lock(mutex_);
    return total_;
  }

  void release() {
    Blocks dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(blocks_);
      total_ = 0;
    }
    unmap(dropped);
  }

 private:
  using Blocks = std::vector<std::pair<void*, size_t>>;

  // Outside the lock: unmapping a large block takes a while.
  static void unmap(const Blocks& blocks) {
    for (const auto& [p, n] : blocks) munmap(p, n);
  }

  static bool limited(int resource) {
    rlimit lim{};
    return getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY;
  }

  std::mutex mutex_;
  Blocks blocks_;
  size_t total_ = 0;
};

// Never destroyed: planes held by other static objects are freed into it at exit.
Retained& retained() {
  static auto* r = new Retained;
  return *r;
}

void* map_plane(size_t rounded) {
  if (void* p = retained().take(rounded)) return p;
  void* p = nullptr;
  try {
    p = map_aligned(rounded);
  } catch (const std::bad_alloc&) {
    // What is kept for reuse must never make an allocation fail.
    if (retained().bytes() == 0) throw;
    retained().release();
    p = map_aligned(rounded);
  }
  // Advice only: a kernel without transparent huge pages refuses it and the plane works as is.
  (void)madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

}  // namespace

namespace plane_memory {

void* allocate(size_t bytes) {
  if (bytes < kMappedFrom) return ::operator new(bytes);
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  return map_plane(huge_rounded(bytes));
}

void deallocate(void* p, size_t bytes) noexcept {
  if (bytes < kMappedFrom) {
    ::operator delete(p);
    return;
  }
  retained().keep(p, huge_rounded(bytes));
}

bool zeroes_in_place(size_t bytes) { return bytes >= kMappedFrom; }

void zero(void* p, size_t bytes) {
  if (bytes == 0) return;
  // Private anonymous pages given back read as zero afterwards and take no memory until written.
  if (zeroes_in_place(bytes) && madvise(p, huge_rounded(bytes), MADV_DONTNEED) == 0) return;
  std::memset(p, 0, bytes);
}

size_t retained_bytes() { return retained().bytes(); }

void release_retained() { retained().release(); }

void populate(std::span<const std::pair<void*, size_t>> arrays) {
  const std::vector<std::span<uint8_t>> pieces = populate_pieces(arrays);
  tbb::parallel_for(size_t{0}, pieces.size(), [&](size_t i) { populate_piece(pieces[i]); });
}

std::vector<std::span<uint8_t>> populate_pieces(std::span<const std::pair<void*, size_t>> arrays) {
  std::vector<std::span<uint8_t>> pieces;
  // 8 MiB pieces: four huge pages a call, and enough pieces to keep every core busy on a plane of
  // a few dozen megabytes.
  constexpr size_t kPiece = size_t{8} << 20;
  for (const auto& [p, bytes] : arrays) {
    if (bytes < kMappedFrom) continue;
    auto* base = static_cast<uint8_t*>(p);
    for (size_t at = 0; at < bytes; at += kPiece) pieces.emplace_back(base + at, std::min(kPiece, bytes - at));
  }
  return pieces;
}

void populate_piece(std::span<uint8_t> piece) {
  // One store into each page faults it in: the array's contents are unspecified until its caller
  // writes all of it, so the byte stored does not matter. Advising the kernel to populate the
  // range instead holds the process's map lock for reading while it clears the pages, and every
  // thread whose allocator grows its heap meanwhile (the stack slots of a load, decoded beside
  // these pieces) then waits on it, spinning: the first load of a painted map in a fresh process
  // took up to three times as long, and twice the CPU. A fault takes only the lock of the array's
  // own mapping. On a huge page the stores after the first find it mapped.
  constexpr size_t kPage = 4096;
  for (size_t at = 0; at < piece.size(); at += kPage) *reinterpret_cast<volatile uint8_t*>(piece.data() + at) = 0;
}

}  // namespace plane_memory

std::pair<uint64_t, uint64_t> tile_extent(uint64_t width, uint64_t depth, uint64_t col, uint64_t row) {
  const uint64_t x0 = col << Tile::kShift;
  const uint64_t z0 = row << Tile::kShift;
  assert(x0 < width && z0 < depth && "tile outside the map");
  return {std::min(width - x0, Tile::kSide), std::min(depth - z0, Tile::kSide)};
}

namespace {

// Planes of n unspecified cells, those in `zeroed` set to zero; the arrays still to be written are
// added to `written`.
DensePlanes unfilled_into(uint64_t n, std::span<const Plane> zeroed, std::vector<std::pair<void*, size_t>>& written) {
  DensePlanes p;
  p.heights.resize(n);
  p.surface.resize(n);
  p.water.resize(n);
  p.fluid.resize(n);
  p.biome.resize(n);
  const auto prepare = [&](Plane plane, void* data, size_t bytes) {
    if (std::find(zeroed.begin(), zeroed.end(), plane) == zeroed.end()) {
      written.emplace_back(data, bytes);
    } else {
      plane_memory::zero(data, bytes);
    }
  };
  prepare(Plane::Heights, p.heights.data(), n * sizeof(float));
  prepare(Plane::Surface, p.surface.data(), n);
  prepare(Plane::Water, p.water.data(), n * sizeof(int16_t));
  prepare(Plane::Fluid, p.fluid.data(), n);
  prepare(Plane::Biome, p.biome.data(), n);
  return p;
}

}  // namespace

DensePlanes DensePlanes::unfilled(uint64_t n, std::span<const Plane> zeroed) {
  std::vector<std::pair<void*, size_t>> written;
  DensePlanes p = unfilled_into(n, zeroed, written);
  plane_memory::populate(written);
  return p;
}

DensePlanes unfilled_planes_unmapped(uint64_t n, std::span<const Plane> zeroed, std::vector<std::span<uint8_t>>& pieces) {
  std::vector<std::pair<void*, size_t>> written;
  DensePlanes p = unfilled_into(n, zeroed, written);
  pieces = plane_memory::populate_pieces(written);
  return p;
}

DensePlanes DensePlanes::new_flat(uint64_t n) {
  DensePlanes p;
  p.heights.assign(n, Tile::kBlankHeight);
  p.surface.assign(n, 0);
  p.water.assign(n, Tile::kNoWater);
  p.fluid.assign(n, 0);
  p.biome.assign(n, 0);
  return p;
}

Tile DensePlanes::carve_tile(uint64_t width, uint64_t depth, uint64_t col, uint64_t row) const {
  assert(cells() == width * depth && "dense planes and map size disagree");
  const auto [w, h] = tile_extent(width, depth, col, row);
  const uint64_t x0 = col << Tile::kShift;
  const uint64_t z0 = row << Tile::kShift;
  Tile t = Tile::blank(w, h);
  rows_to_tile(heights, width, x0, z0, w, h, t.heights);
  rows_to_tile(surface, width, x0, z0, w, h, t.surface);
  rows_to_tile(water, width, x0, z0, w, h, t.water);
  rows_to_tile(fluid, width, x0, z0, w, h, t.fluid);
  rows_to_tile(biome, width, x0, z0, w, h, t.biome);
  t.minmax = t.compute_minmax();
  return t;
}

void DensePlanes::blit_tile(const Tile& tile, uint64_t width, uint64_t depth, uint64_t col, uint64_t row) {
  assert(cells() == width * depth && "dense planes and map size disagree");
  const auto [w, h] = tile_extent(width, depth, col, row);
  const uint64_t x0 = col << Tile::kShift;
  const uint64_t z0 = row << Tile::kShift;
  rows_from_tile(tile.heights, width, x0, z0, w, h, heights);
  rows_from_tile(tile.surface, width, x0, z0, w, h, surface);
  rows_from_tile(tile.water, width, x0, z0, w, h, water);
  rows_from_tile(tile.fluid, width, x0, z0, w, h, fluid);
  rows_from_tile(tile.biome, width, x0, z0, w, h, biome);
}

}  // namespace quarrend::core
