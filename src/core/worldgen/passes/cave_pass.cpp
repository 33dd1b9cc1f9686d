// The cave pass: carving of the vanilla cave preset and the painted feature layers through one
// coarse noise grid per batch and chunk, then glow lichen and springs in the caves.
//
// Every decision is a function of world positions, the project and the configuration only (no
// generator with state), so a chunk carves the same whatever thread runs it and whatever chunks
// ran before.
//
// Sections: kernel choice and timing · sealing under the terrain · the carvable bound · grids
// shared between chunks · carving a batch · painted coverage · decorations · entry points.
//
// The code here is scalar; the vector kernels it calls (cave_pass_wide.cpp) carve and decorate the
// very same blocks, and the scalar forms stay the reference the tests compare them with.
#include "core/worldgen/passes/cave_pass.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/features/feature_grid.hpp"
#include "core/layers/cave_layers.hpp"
#include "core/layers/vanilla.hpp"
#include "core/numeric.hpp"
#include "core/wide_lanes.hpp"
#include "core/project/terrain_project.hpp"
#include "core/worldgen/palette.hpp"
#include "core/worldgen/passes/cave_pass_wide.hpp"
#include "core/worldgen/passes/pass_hash.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

using namespace cave_pass_wide;
using pass_hash::mix;
using pass_hash::unit;

// ---- kernel choice and timing ---------------------------------------------------------------------

// The widest kernels the pass may take (tests narrow it to compare the paths).
std::atomic<CaveKernels> allowed_kernels{CaveKernels::kWidest};

// The kernels this processor and use_cave_kernels allow.
struct Kernels {
  bool lanes16;  // carving sixteen columns at once (512-bit vectors)
  bool lanes4;   // carving four at once, and layers and rows read with 128-bit vectors
  bool hashes8;  // the decorations' hashes eight a vector (AVX2)
};

Kernels kernels_in_use() {
#if defined(__SSE2__)
  const CaveKernels allowed = allowed_kernels.load(std::memory_order_relaxed);
  const bool widest = allowed == CaveKernels::kWidest;
  return {widest && cpu_has_avx512f_bw_vl(), allowed != CaveKernels::kScalar, widest && cpu_has_avx2()};
#else
  return {false, false, false};
#endif
}

void record_time(ChunkCarve& ch, const core::FeatureBatch& batch, std::chrono::steady_clock::time_point start) {
  const uint64_t ns = elapsed_ns(std::chrono::steady_clock::now() - start);
  std::atomic<uint64_t>& counter =
      std::holds_alternative<core::NoodleCave>(batch.kind) ? ch.perf.noodle_ns : ch.perf.cheese_ns;
  counter.fetch_add(ns, std::memory_order_relaxed);
}

// ---- sealing under the terrain --------------------------------------------------------------------

// How far around a column the lowest terrain is looked for when a batch is sealed.
constexpr int64_t kSealMargin = 8;
constexpr int64_t kSealWindow = 16 + 2 * kSealMargin;

// saturating_cast<int32_t>(std::floor(h)): within the 32-bit range the truncation, less one where
// it went up, without a call; NaN and values beyond take the saturating path.
int32_t floor_height(float h) {
  if (h > -2147483648.0f && h < 2147483648.0f) {
    const auto t = static_cast<int32_t>(h);
    return t - (static_cast<float>(t) > h ? 1 : 0);
  }
  return core::saturating_cast<int32_t>(std::floor(h));
}

// floor_height of n heights. When all of them lie within the 32-bit range (the usual case) this
// is floor_height's first branch for each, with no branch per value, so the compiler converts
// several at once (each with the same single operations, so the same bits).
void floor_heights(const float* in, int32_t* out, size_t n) {
  int32_t inside = 1;
  for (size_t i = 0; i < n; ++i) inside &= static_cast<int32_t>((in[i] > -2147483648.0f) & (in[i] < 2147483648.0f));
  if (inside == 0) {
    for (size_t i = 0; i < n; ++i) out[i] = floor_height(in[i]);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const auto t = static_cast<int32_t>(in[i]);
    out[i] = t - (static_cast<float>(t) > in[i] ? 1 : 0);
  }
}

// The least of each (2 kSealMargin + 1)² square of a kSealWindow² window of heights (row-major)
// centred on the middle 16 × 16, into out (row-major): down the columns for whole rows first,
// then along the 16 rows left. Each direction takes windows of 2, 4, 8 and 16 lines by doubling,
// and two windows of 16 one line apart cover 17: five passes instead of sixteen. The minimum of
// integers does not depend on the order it is taken in, and every loop has a fixed count over
// plain arrays, which the compiler takes several values at a time (8 with AVX2).
__attribute__((target_clones("avx2", "default"))) void seal_square_min(const int32_t* __restrict window,
                                                                      int32_t* __restrict out) {
  static_assert(kSealWindow == 32 && kSealMargin == 8, "the passes below cover a 17-wide square");
  constexpr size_t kW = kSealWindow;
  // Down the columns: line r of `a` becomes the least of window rows r .. r + 15.
  std::array<int32_t, kW * kW> a;
  std::array<int32_t, kW * kW> b;
  for (size_t i = 0; i < (kW - 1) * kW; ++i) a[i] = std::min(window[i], window[i + kW]);  // 2 rows
  for (size_t i = 0; i < (kW - 3) * kW; ++i) b[i] = std::min(a[i], a[i + 2 * kW]);        // 4
  for (size_t i = 0; i < (kW - 7) * kW; ++i) a[i] = std::min(b[i], b[i + 4 * kW]);        // 8
  for (size_t i = 0; i < (kW - 15) * kW; ++i) b[i] = std::min(a[i], a[i + 8 * kW]);       // 16
  std::array<int32_t, 16 * kW> column;  // rows z .. z + 16 of the window
  for (size_t i = 0; i < 16 * kW; ++i) column[i] = std::min(b[i], b[i + kW]);
  // Along the rows, the same way: entry x of a row becomes the least of columns x .. x + 15.
  for (size_t z = 0; z < 16; ++z) {
    const int32_t* row = column.data() + z * kW;
    std::array<int32_t, kW> c;
    std::array<int32_t, kW> d;
    for (size_t x = 0; x < kW - 1; ++x) c[x] = std::min(row[x], row[x + 1]);
    for (size_t x = 0; x < kW - 3; ++x) d[x] = std::min(c[x], c[x + 2]);
    for (size_t x = 0; x < kW - 7; ++x) c[x] = std::min(d[x], d[x + 4]);
    for (size_t x = 0; x < kW - 15; ++x) d[x] = std::min(c[x], c[x + 8]);
    for (size_t x = 0; x < 16; ++x) out[z * 16 + x] = std::min(d[x], d[x + 1]);
  }
}

// The lowest floored terrain height within kSealMargin cells of each chunk column, both ways;
// cells beyond the map's edge repeat the edge cell. Depends on the column's world position only,
// so neighbouring chunks agree on it.
SealHeights seal_heights(const core::TerrainProject& project, int32_t cx, int32_t cz) {
  const int64_t width = static_cast<int64_t>(project.width);
  const int64_t depth = static_cast<int64_t>(project.depth);
  const int64_t wx0 = int64_t{cx} * 16 - kSealMargin;
  const int64_t wz0 = int64_t{cz} * 16 - kSealMargin;
  // The part of the window inside the map, read in one batch (one lock per tile run when paged).
  const int64_t rx0 = std::clamp<int64_t>(wx0, 0, width - 1);
  const int64_t rx1 = std::clamp<int64_t>(wx0 + kSealWindow - 1, 0, width - 1);
  const int64_t rz0 = std::clamp<int64_t>(wz0, 0, depth - 1);
  const int64_t rz1 = std::clamp<int64_t>(wz0 + kSealWindow - 1, 0, depth - 1);
  const int64_t rw = rx1 - rx0 + 1;
  const std::vector<float> heights =
      project.heights_rect(static_cast<uint64_t>(rx0), static_cast<uint64_t>(rz0), static_cast<uint64_t>(rw),
                           static_cast<uint64_t>(rz1 - rz0 + 1));
  std::array<int32_t, kSealWindow * kSealWindow> window;
  if (rx0 == wx0 && rz0 == wz0 && rw == kSealWindow && rz1 - rz0 + 1 == kSealWindow) {
    // Wholly inside the map: the rectangle is the window.
    floor_heights(heights.data(), window.data(), window.size());
  } else {
    for (int64_t r = 0; r < kSealWindow; ++r) {
      const int64_t mz = std::clamp<int64_t>(wz0 + r, rz0, rz1);
      for (int64_t c = 0; c < kSealWindow; ++c) {
        const int64_t mx = std::clamp<int64_t>(wx0 + c, rx0, rx1);
        const float h = heights[static_cast<size_t>((mz - rz0) * rw + (mx - rx0))];
        window[static_cast<size_t>(r * kSealWindow + c)] = floor_height(h);
      }
    }
  }
  SealHeights out;
  seal_square_min(window.data(), out.data());
  return out;
}

}  // namespace

const cave_pass_wide::SealHeights& cave_pass_wide::ChunkCarve::seal_heights_once() {
  if (!seal) seal = seal_heights(project, cx, cz);
  return *seal;
}

namespace {

// ---- the carvable bound ---------------------------------------------------------------------------

// Whether a layer of 256 blocks holds one that carving may change (not air, bedrock or water).
bool holds_carvable(const uint16_t* layer, uint16_t water) {
  bool any = false;
  for (size_t i = 0; i < kLayerBlocks; ++i) {
    const uint16_t b = layer[i];
    any |= b != kAirId && b != kBedrockId && b != water;
  }
  return any;
}

// The highest y of the chunk holding a block that carving may change (not air, bedrock or
// water), or min_y - 1 when there is none, found by reading every layer. Carving only ever makes
// air, so this bounds every batch of the chunk. Kept to check the bound from the column tops below
// in builds with assertions: that one relies on the fill having recorded every column's top.
[[maybe_unused]] int32_t highest_carvable_scan(const ChunkBlocks& blocks, uint16_t water, int32_t min_y,
                                               int32_t max_y) {
  // Whole sections of air (everything above the terrain) are passed over with one OR each.
  int32_t y = max_y;
  while (y >= min_y) {
    const int32_t section_bottom = std::max(section_of(y) * 16, min_y);
    const uint16_t* first = blocks.data() + block_index(section_bottom, min_y, 0, 0);
    const size_t layers = static_cast<size_t>(y - section_bottom + 1);
    uint16_t any = 0;
    // A whole layer per inner loop: a fixed count the compiler turns into wide ORs.
    for (size_t l = 0; l < layers; ++l) {
      const uint16_t* layer = first + l * kLayerBlocks;
      for (size_t i = 0; i < kLayerBlocks; ++i) any |= layer[i];
    }
    if (any != 0) break;
    y = section_bottom - 1;
  }
  for (; y >= min_y; --y) {
    if (holds_carvable(blocks.data() + block_index(y, min_y, 0, 0), water)) return y;
  }
  return min_y - 1;
}

// The same bound from the column tops (one more than each column's highest block, all air above
// it: the fill leaves the chunk so and carving is the first pass to change it). No column holds a
// carvable block above its own top, so the answer is the highest layer holding one at or below the
// highest top: the open air above the terrain is never read, and the layers are read whole, 256
// blocks side by side, where walking each column down reads one block per cache line. Under water
// the layers down to the sea floor are the only ones read, rather than every column's water.
int32_t highest_carvable(const ChunkBlocks& blocks, const ColumnTops& tops, uint16_t water, int32_t min_y,
                         int32_t max_y) {
  const int32_t highest_top = *std::max_element(tops.begin(), tops.end());
#if defined(__SSE2__)
  const bool lanes = kernels_in_use().lanes4;
#endif
  for (int32_t y = std::min<int32_t>(highest_top - 1, max_y); y >= min_y; --y) {
    const uint16_t* layer = blocks.data() + block_index(y, min_y, 0, 0);
#if defined(__SSE2__)
    if (lanes ? holds_carvable8(layer, water) : holds_carvable(layer, water)) return y;
#else
    if (holds_carvable(layer, water)) return y;
#endif
  }
  return min_y - 1;
}

// ---- grids shared between chunks ------------------------------------------------------------------

// The grids a thread sampled last, one per batch recently carved, with a spare to sample the next
// one into. A grid's values are functions of the batch, its seed and the points' positions only,
// so a grid left from any earlier chunk (of any export) holds the right values wherever it
// overlaps the next one, and which chunks a thread ran before changes no result.
struct GridSlot {
  core::FeatureBatch batch;
  core::FeatureGrid grid;
  core::FeatureGrid spare;
};

// The south edges of grids that chunks sampled lately, for the chunks south of them: one slab of
// 5 × ny points along x per entry, found by the batch's kind and seed and the slab's x and z. A
// thread's own last grid nearly always covers the west edge, but the chunk north of a chunk most
// often ran on another thread (chunks run row by row, so the one south of it has seldom run yet).
// A slab's values are functions of the batch, its seed and the points' positions only, so
// whichever chunk left it there (of whichever export), a chunk that finds one takes the very bits
// it would have sampled, and one that does not samples them: what threads ran what, and in which
// order, changes no result.
class EdgeSlabs {
 public:
  // Copies the slab at z = `z` of `g` (its row k) into the table.
  void put(const core::FeatureGrid& g, uint32_t seed, int32_t k) {
    const int32_t z = g.z0 + core::FeatureGrid::kStep * k;
    Slot& slot = slot_of(g.kind, seed, g.x0, z);
    std::lock_guard hold(slot.lock);
    slot.used = true;
    slot.seed = seed;
    slot.slab.kind = g.kind;
    slot.slab.x0 = g.x0;
    slot.slab.y0 = g.y0;
    slot.slab.z0 = z;
    slot.slab.nx = g.nx;
    slot.slab.ny = g.ny;
    slot.slab.nz = 1;
    const bool tubes = !g.b.empty();
    const size_t n = static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny);
    slot.slab.a.resize(n);
    slot.slab.b.resize(tubes ? n : 0);
    slot.slab.c.resize(tubes ? n : 0);
    for (int32_t j = 0; j < g.ny; ++j) {
      const size_t from = g.index(0, j, k);
      const size_t to = static_cast<size_t>(j) * static_cast<size_t>(g.nx);
      std::copy_n(g.a.begin() + static_cast<ptrdiff_t>(from), g.nx, slot.slab.a.begin() + static_cast<ptrdiff_t>(to));
      if (!tubes) continue;
      std::copy_n(g.b.begin() + static_cast<ptrdiff_t>(from), g.nx, slot.slab.b.begin() + static_cast<ptrdiff_t>(to));
      std::copy_n(g.c.begin() + static_cast<ptrdiff_t>(from), g.nx, slot.slab.c.begin() + static_cast<ptrdiff_t>(to));
    }
  }

  // Takes the slab of the batch at (x0, z) out of the table into `out`, if the table holds it.
  // Only the chunk south of the slab's owner looks for it, so it is handed over rather than
  // copied: `out`'s old buffers go into the slot for a later put to fill, and a chunk that asks
  // again (run a second time) samples the points itself.
  bool take(const core::FeatureKind& kind, uint32_t seed, int32_t x0, int32_t z, core::FeatureGrid& out) {
    Slot& slot = slot_of(kind, seed, x0, z);
    std::lock_guard hold(slot.lock);
    if (!slot.used || slot.seed != seed || slot.slab.x0 != x0 || slot.slab.z0 != z || !(slot.slab.kind == kind)) {
      return false;
    }
    slot.used = false;
    out.kind = slot.slab.kind;
    out.x0 = slot.slab.x0;
    out.y0 = slot.slab.y0;
    out.z0 = slot.slab.z0;
    out.nx = slot.slab.nx;
    out.ny = slot.slab.ny;
    out.nz = slot.slab.nz;
    std::swap(out.a, slot.slab.a);
    std::swap(out.b, slot.slab.b);
    std::swap(out.c, slot.slab.c);
    return true;
  }

 private:
  // Enough for a row of chunks for each batch in every region in flight; a slab pushed out early
  // is sampled again, nothing more.
  static constexpr size_t kSlots = 8192;

  // A slot is held only for one slab's copy and seldom wanted by two threads at once (the
  // table is far larger than the chunks in flight): a flag taken with one atomic exchange costs
  // less than a mutex, and a thread that finds it taken lets the holder run.
  class SlotLock {
   public:
    void lock() {
      while (held_.exchange(true, std::memory_order_acquire)) {
        while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
      }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> held_{false};
  };

  struct Slot {
    SlotLock lock;
    bool used = false;
    uint32_t seed = 0;
    core::FeatureGrid slab;
  };

  Slot& slot_of(const core::FeatureKind& kind, uint32_t seed, int32_t x0, int32_t z) {
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(kind.index()) * 0x85EBCA6Bu;
    h ^= static_cast<uint32_t>(x0 >> 4) * 0xC2B2AE35u;
    h ^= static_cast<uint32_t>(z >> 4) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return slots_[h & (kSlots - 1)];
  }

  std::array<Slot, kSlots> slots_;
};

EdgeSlabs& edge_slabs() {
  static EdgeSlabs slabs;
  return slabs;
}

// The batch's 5 × ny × 5 grid of the chunk with block origin (x0, y0, z0), reusing the points it
// shares with this thread's last grid of the same batch and with the edge of the chunk north of it
// when the table holds it.
const core::FeatureGrid& batch_grid(const core::FeatureBatch& batch, int32_t x0, int32_t y0, int32_t z0, int32_t ny) {
  constexpr size_t kSlots = 8;  // a few layers' batches; beyond, the oldest slot is taken over
  thread_local std::vector<GridSlot> t_slots;
  thread_local size_t t_next = 0;
  thread_local core::FeatureGrid t_north;
  GridSlot* slot = nullptr;
  for (GridSlot& s : t_slots) {
    if (s.batch == batch) slot = &s;
  }
  const core::FeatureGrid* previous = nullptr;
  if (slot != nullptr) {
    previous = &slot->grid;
  } else if (t_slots.size() < kSlots) {
    slot = &t_slots.emplace_back(GridSlot{batch, {}, {}});
  } else {
    slot = &t_slots[t_next];
    t_next = (t_next + 1) % kSlots;
    slot->batch = batch;
  }
  EdgeSlabs& slabs = edge_slabs();
  const std::array<const core::FeatureGrid*, 2> lenders = {
      previous, slabs.take(batch.kind, batch.seed, x0, z0, t_north) ? &t_north : nullptr};
  core::FeatureGrid::sample_for_carving(slot->spare, batch, batch.seed, x0, y0, z0, 5, ny, 5, lenders);
  std::swap(slot->grid, slot->spare);
  slabs.put(slot->grid, batch.seed, 4);
  return slot->grid;
}

// ---- carving a batch ------------------------------------------------------------------------------

// Carves one batch at `intensity` (0..255). Carving fades in over 16 blocks from both ends of the
// batch's range (from the column's top when sealed), so the lowest block of the range is never
// carved. Air, bedrock and water are never touched; everything else, lava included, may be.
//
// Only blocks that carving may change are tested, so the grid is sampled no higher than the
// highest of them needs (the points it would take above are never read), and each column's
// interpolation along x and z is done once per cell rather than once per block.
void carve_batch(ChunkCarve& ch, const core::FeatureBatch& batch, uint32_t intensity) {
  const auto start = std::chrono::steady_clock::now();
  const int32_t lo = std::max(batch.min_y, ch.min_y);
  const int32_t hi = std::min(batch.max_y, ch.max_y);
  if (intensity == 0 || hi < lo) {
    record_time(ch, batch, start);
    return;
  }
  const float a = static_cast<float>(intensity) / 255.0f;
  const int64_t bx = int64_t{ch.cx} * 16;
  const int64_t bz = int64_t{ch.cz} * 16;
  const SealHeights* seal = batch.seal_surface ? &ch.seal_heights_once() : nullptr;
  std::array<int64_t, 256> tops;
  int64_t highest = hi;  // the highest of the tops
  if (seal != nullptr) {
    // The highest seal height on its own (a loop without a dependency between columns), then the
    // highest top from it: the bound is monotonic.
    int32_t high_seal = std::numeric_limits<int32_t>::min();
    for (const int32_t s : *seal) high_seal = std::max(high_seal, s);
    for (size_t c = 0; c < tops.size(); ++c) tops[c] = std::min<int64_t>(int64_t{(*seal)[c]} - 2, hi);
    highest = std::min<int64_t>(int64_t{high_seal} - 2, hi);
  } else {
    tops.fill(hi);
  }
  const int64_t reach = std::max<int64_t>(int64_t{lo} - 1, std::min<int64_t>(highest, ch.carvable_top));
  if (reach < lo) {
    record_time(ch, batch, start);
    return;
  }
  // The full grid has `cells` cell rows, the last also holding the blocks above its last point;
  // the rows above `reach` are not sampled.
  const int32_t cells = (hi - lo) / 4 + 1;
  const auto sampled = static_cast<int32_t>(std::min<int64_t>(cells, (reach - lo) / 4 + 1));
  // Every block read below lies in a cell that cell_may_carve let through, so the tube fields are
  // needed only there; the points on the edge shared with the chunk this thread carved last for
  // this batch (most often its west neighbour) are taken from that chunk's grid.
  const core::FeatureGrid& grid = batch_grid(batch, static_cast<int32_t>(bx), lo, static_cast<int32_t>(bz), sampled + 1);
  // Each axis is located on its own, so the 16 positions of the diagonal give every column's cell
  // and fractions along x and z.
  std::array<core::FeatureCell, 16> diagonal;
  for (int32_t d = 0; d < 16; ++d) {
    diagonal[static_cast<size_t>(d)] =
        grid.locate(static_cast<float>(bx + d), static_cast<float>(lo), static_cast<float>(bz + d));
  }
  // The highest block each 4 × 4 group of columns may carve, so that a row above all of them is
  // passed over without testing its cells.
  std::array<int64_t, 16> group_last;
  group_last.fill(int64_t{lo} - 1);
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      int64_t& g = group_last[static_cast<size_t>((z / 4) * 4 + x / 4)];
      g = std::max(g, std::min<int64_t>(tops[static_cast<size_t>(z * 16 + x)], ch.carvable_top));
    }
  }
  // The strength at each distance d from the ends of the range (the fade, times the intensity),
  // and the limits carving tests against it: the same operations per block as the fade itself.
  // From 16 blocks on the fade is 1. It is never 0 for d >= 1 (t >= 1/16 gives s > 0.01).
  const bool cheese = std::holds_alternative<core::CheeseCave>(batch.kind);
  Fade fade{};
  for (int32_t d = 1; d <= 16; ++d) {
    const float t = std::min(static_cast<float>(d) * 0.0625f, 1.0f);
    const float s = t * t * (3.0f - 2.0f * t);
    fade.strength[static_cast<size_t>(d)] = s * a;
    fade.limit[static_cast<size_t>(d)] = grid.carve_limit(s * a);
  }
  fade.column_limit = grid.column_limit(a);
  const std::array<float, 17>& strength = fade.strength;
  const std::array<float, 17>& limit = fade.limit;
  const float column_limit = fade.column_limit;
  const BatchColumns columns{diagonal, tops, fade};
#if defined(__SSE2__)
  // Sixteen columns at once where the processor has 512-bit vectors, else four.
  const Kernels kernels = kernels_in_use();
  const bool wide = kernels.lanes16;
  WideLanes lanes16;
  if (wide) {
    float thickness = 0.0f;
    float gain = 0.0f;
    if (const auto* noodle = std::get_if<core::NoodleCave>(&batch.kind)) {
      thickness = noodle->thickness;
      gain = core::tube_gradient_scale(*noodle);
    }
    lanes16.fill(columns, lo, thickness, gain);
  }
#endif
  uint16_t* const blocks = ch.blocks.data();
  const uint16_t water = ch.water;  // a local, which the stores into the blocks cannot change
  // Cell by cell rather than column by column, so that the cells skipped above cost one test
  // each instead of one per column. Every block's answer depends on that block and the grid
  // alone, so the order in which blocks are visited changes nothing.
  for (int32_t j = 0; j < sampled; ++j) {
    const int64_t y_first = int64_t{lo} + int64_t{4} * j;
    if (y_first > reach) break;
    uint64_t open = 0;  // the groups of columns that reach this row
    for (size_t g = 0; g < group_last.size(); ++g) open |= static_cast<uint64_t>(y_first <= group_last[g]) << g;
    // Cells whose corners all stay under the carving threshold at this intensity are skipped
    // whole: most of a batch's volume is solid, and the per-block test is the pass's main cost.
    for (uint64_t passing = grid.row_may_carve(j, a, open); passing != 0; passing &= passing - 1) {
      const auto i = static_cast<int32_t>(std::countr_zero(passing)) % 4;
      const auto k = static_cast<int32_t>(std::countr_zero(passing)) / 4;
#if defined(__SSE2__)
      if (wide) {
        carve_cell16(ch, grid, CellAt{i, j, k, y_first, lo, j == cells - 1}, lanes16, !cheese);
        continue;
      }
      if (kernels.lanes4) {
        carve_cell4(ch, grid, CellAt{i, j, k, y_first, lo, j == cells - 1}, columns, !cheese);
        continue;
      }
#endif
      // The reference: column by column, block by block.
      for (int32_t z = k * 4; z < k * 4 + 4; ++z) {
        for (int32_t x = i * 4; x < i * 4 + 4; ++x) {
          const size_t c = static_cast<size_t>(z * 16 + x);
          const int64_t top = tops[c];
          const int64_t last = std::min<int64_t>(top, ch.carvable_top);
          if (y_first > last) continue;
          // Only the last full cell row reaches above its cell (its blocks above the last grid
          // point are extrapolated); a row that is not the last full one ends within its cell, as
          // `sampled` is then below `cells`. So every block read here lies in row j.
          const int64_t y_last = std::min(j == cells - 1 ? top : std::min<int64_t>(y_first + 3, top), last);
          core::FeatureCell cell = diagonal[static_cast<size_t>(x)];
          cell.cz = diagonal[static_cast<size_t>(z)].cz;
          cell.fz = diagonal[static_cast<size_t>(z)].fz;
          cell.cy = j;
          core::FeatureColumn column;
          grid.region_column(cell, column);
          // A column whose region or density stays under the threshold over the cell is passed
          // over whole (the blocks above the last grid point, extrapolated, are always tested).
          if (y_last <= y_first + 3 && !core::FeatureGrid::column_over(column, column_limit)) continue;
          uint16_t* block = blocks + block_index(static_cast<int32_t>(y_first), ch.min_y, x, z);
          for (int64_t y = y_first; y <= y_last; ++y, block += kLayerBlocks) {
            if (*block == kAirId || *block == kBedrockId || *block == water) continue;
            const int64_t d = std::min<int64_t>(y - lo, top + 1 - y);
            if (d <= 0) continue;
            const auto at = static_cast<size_t>(std::min<int64_t>(d, 16));
            // The block's fraction of y in its cell, as the grid would locate it: y - lo less the
            // cell's 4 j is a small whole number, so the float steps are exact.
            const float fy = static_cast<float>(y - y_first) * 0.25f;
            const float value = core::FeatureGrid::column_value(column, fy);
            const bool carved = cheese ? value > limit[at]
                                       : !(value <= limit[at]) && grid.carved_in_row(column, cell, fy, strength[at]);
            if (carved) *block = kAirId;
          }
        }
      }
    }
  }
  record_time(ch, batch, start);
}

// ---- painted coverage -----------------------------------------------------------------------------

// Sums the alphas of each feature layer id over the chunk's columns inside the map; `present`
// marks the ids that occur at all (even with alpha 0).
void feature_sums(const core::TerrainProject& project, int32_t cx, int32_t cz, std::vector<uint32_t>& sums,
                  std::vector<bool>& present) {
  const size_t layers = project.feature_layers.size();
  sums.assign(layers, 0);
  present.assign(layers, false);
  const int64_t width = static_cast<int64_t>(project.width);
  const int64_t depth = static_cast<int64_t>(project.depth);
  for (int64_t z = 0; z < 16; ++z) {
    const int64_t mz = int64_t{cz} * 16 + z;
    if (mz < 0 || mz >= depth) continue;
    for (int64_t x = 0; x < 16; ++x) {
      const int64_t mx = int64_t{cx} * 16 + x;
      if (mx < 0 || mx >= width) continue;
      const auto cell = static_cast<uint32_t>(mx + mz * width);
      for (const core::LayerInst& inst : project.stack_at(core::LayerKind::Feature, cell)) {
        if (inst.id == 0 || inst.id > layers) continue;
        sums[inst.id - 1u] += inst.alpha;
        present[inst.id - 1u] = true;
      }
    }
  }
}

// ---- decorations ----------------------------------------------------------------------------------

// gather_candidates' row steps one block at a time: the reference of the vector forms.
struct ScalarRows {
  static uint16_t air_bits(const uint16_t* row) {
    uint16_t bits = 0;
    for (unsigned x = 0; x < 16; ++x) bits |= static_cast<uint16_t>((row[x] == kAirId) << x);
    return bits;
  }

  static uint16_t under_tops(const int16_t* tops, int32_t y) {
    uint16_t bits = 0;
    for (unsigned x = 0; x < 16; ++x) bits |= static_cast<uint16_t>((y <= tops[x]) << x);
    return bits;
  }

  static bool may_hold_air(const uint16_t*) { return true; }

  struct Hashes {
    uint32_t base;

    uint16_t under(uint32_t salt, uint32_t bound) const {
      uint16_t bits = 0;
      for (uint32_t x = 0; x < 16; ++x) bits |= static_cast<uint16_t>((mix(base + kHashX * x + salt) < bound) << x);
      return bits;
    }

    uint16_t passing(bool lichen) const {
      const uint16_t springs = under(kSpringSalt, kSpringBound);
      return lichen ? static_cast<uint16_t>(springs | under(kLichenSalt, kLichenBound)) : springs;
    }
  };
};

void gather_candidates_scalar(const CandidateScan& scan, std::vector<Candidate>& out) {
  gather_candidates<ScalarRows>(scan, out);
}

// The candidates of the chunk in the order of the springs' fluid ticks: columns in z, then x
// order, each from the bottom up. `out` is cleared first.
void chance_candidates(const CandidateScan& scan, std::vector<Candidate>& out) {
  out.clear();
#if defined(__SSE2__)
  const Kernels kernels = kernels_in_use();
  if (kernels.hashes8) {
    gather_candidates_avx2(scan, out);
  } else if (kernels.lanes4) {
    gather_candidates_sse2(scan, out);
  } else {
    gather_candidates_scalar(scan, out);
  }
#else
  gather_candidates_scalar(scan, out);
#endif
  // Gathered by layer; an insertion after the last of its column keeps each column's heights
  // rising (a chunk holds few, so this beats a sort that takes a buffer).
  for (size_t i = 1; i < out.size(); ++i) {
    const Candidate c = out[i];
    size_t j = i;
    for (; j > 0 && out[j - 1].column > c.column; --j) out[j] = out[j - 1];
    out[j] = c;
  }
}

// Glow lichen on cave surfaces and springs in cave walls, decided by hashes of world positions.
// The scan reads the chunk as carving left it; its changes are written afterwards, springs first.
std::vector<FluidTick> decorate(ChunkJob& job) {
  ChunkBlocks& blocks = job.blocks;
  const ColumnTops& tops = job.tops;
  const WorldConfig& config = job.config;
  const int32_t cx = job.cx;
  const int32_t cz = job.cz;
  const int32_t min_y = job.min_y();
  const int32_t max_y = job.max_y();
  struct Change {
    size_t at;
    uint16_t id;
  };
  // The thread's lists, kept from chunk to chunk so that a chunk takes no memory of its own.
  struct Scratch {
    std::vector<Candidate> candidates;
    std::vector<Change> springs;
    std::vector<Change> lichens;
  };
  thread_local Scratch scratch;
  std::vector<Change>& springs = scratch.springs;
  std::vector<Change>& lichens = scratch.lichens;
  springs.clear();
  lichens.clear();
  std::vector<FluidTick> ticks;
  const bool lichen = config.cave_decorations.size() >= 6;
  const auto solid = [&](uint16_t b) { return b != kAirId && b != config.water && b != config.lava; };
  // The highest block of each column the scan visits (below min_y for a column it skips).
  std::array<int32_t, 256> column_tops{};
  for (size_t c = 0; c < 256; ++c) column_tops[c] = std::max(std::min<int32_t>(tops[c] - 1, max_y), min_y - 1);
  // A lichen sits in air and a spring beside air in its own layer: blocks with no air in or
  // beside them are never changed, and only they are passed over. Of those, only the blocks whose
  // position hashes may pass a chance test are looked at, in the order of the springs' ticks.
  chance_candidates({blocks, min_y, column_tops, cx, cz, lichen}, scratch.candidates);
  const std::vector<Candidate>& candidates = scratch.candidates;
  for (const Candidate& cand : candidates) {
    const int32_t x = cand.column % 16;
    const int32_t z = cand.column / 16;
    const int32_t y = cand.y;
    const size_t column = static_cast<size_t>(cand.column);
    const int32_t top = std::min<int32_t>(tops[column] - 1, max_y);
    if (top < min_y || y > top) continue;
    const int64_t wx = int64_t{cx} * 16 + x;
    const int64_t wz = int64_t{cz} * 16 + z;
    const size_t at = block_index(y, min_y, x, z);
    const uint16_t block = blocks[at];
    const bool has_below = y > min_y;
    const bool has_above = y < max_y;
    const size_t below = has_below ? block_index(y - 1, min_y, x, z) : at;
    const size_t above = has_above ? block_index(y + 1, min_y, x, z) : at;
    if (block == kAirId) {
      if (!lichen) continue;
      const uint32_t h = decoration_hash(wx, y, wz);
      if (unit(h + kLichenSalt) >= kLichenChance) continue;
      // Faces down, up, north, south, west, east: the first solid neighbour holds the lichen.
      const std::array<std::pair<bool, size_t>, 6> around = {{
          {has_below, below},
          {has_above, above},
          {z > 0, at - 16},
          {z < 15, at + 16},
          {x > 0, at - 1},
          {x < 15, at + 1},
      }};
      for (size_t face = 0; face < around.size(); ++face) {
        if (around[face].first && solid(blocks[around[face].second])) {
          lichens.push_back({at, config.cave_decorations[face]});
          break;
        }
      }
      continue;
    }
    if (block != kStoneId && block != kDeepslateId) continue;
    if (has_above && blocks[above] == kAirId) continue;
    if (has_below && blocks[below] == kAirId) continue;
    const bool wall = (z > 0 && blocks[at - 16] == kAirId) || (z < 15 && blocks[at + 16] == kAirId) ||
                      (x > 0 && blocks[at - 1] == kAirId) || (x < 15 && blocks[at + 1] == kAirId);
    if (!wall) continue;
    const uint32_t h = decoration_hash(wx, y, wz);
    const float u = unit(h + kSpringSalt);
    if (u >= kSpringChance) continue;
    const bool lava = u < kLavaSpringChance;
    springs.push_back({at, lava ? config.lava : config.water});
    ticks.push_back(FluidTick{lava ? "minecraft:lava" : "minecraft:water", static_cast<int32_t>(wx), y,
                              static_cast<int32_t>(wz), static_cast<int32_t>(mix(h) % 20u) + 1});
  }
  for (const Change& c : springs) blocks[c.at] = c.id;
  for (const Change& c : lichens) blocks[c.at] = c.id;
  return ticks;
}

// ---- entry points ---------------------------------------------------------------------------------

// The vanilla cave batches scaled to the world's height range, built once per thread and range
// rather than once per chunk.
const std::vector<core::FeatureBatch>& vanilla_batches(int32_t min_y, int32_t max_y) {
  struct Scaled {
    int32_t min_y;
    int32_t max_y;
    std::vector<core::FeatureBatch> batches;
  };
  thread_local std::optional<Scaled> t_scaled;
  if (!t_scaled || t_scaled->min_y != min_y || t_scaled->max_y != max_y) {
    t_scaled = Scaled{min_y, max_y,
                      core::vanilla::scale_vanilla_cave_batches(core::cave_layers::vanilla_cave_layer().batches,
                                                                min_y, max_y)};
  }
  return t_scaled->batches;
}

}  // namespace

void use_cave_kernels(CaveKernels kernels) { allowed_kernels.store(kernels, std::memory_order_relaxed); }

std::vector<FluidTick> apply_feature_layers(ChunkJob& job) {
  const WorldConfig& config = job.config;
  const core::TerrainProject& project = job.project;
  ChunkBlocks& blocks = job.blocks;
  const int32_t min_y = job.min_y();
  const int32_t max_y = job.max_y();
  const core::ExportSteps& steps = config.steps;
  if (!steps.vanilla_caves && steps.feature_layers.empty()) return {};
  // Every exported chunk lies over a map at least one cell wide and deep, and its buffer was
  // filled for this vertical range; anything else is a caller's error, refused without writing.
  const bool fits = project.width > 0 && project.depth > 0 && min_y <= max_y &&
                    blocks.size() >= section_count(min_y, max_y) * kSectionBlocks;
  assert(fits && "cave pass over a chunk that was not filled for this map and range");
  if (!fits) return {};

  ChunkCarve ch{blocks,
                project,
                config.water,
                job.cx,
                job.cz,
                min_y,
                max_y,
                job.perf,
                highest_carvable(blocks, job.tops, config.water, min_y, max_y)};
  assert(ch.carvable_top == highest_carvable_scan(blocks, config.water, min_y, max_y) &&
         "a column holds a block above the top the fill recorded for it");
  bool decorate_chunk = false;
  if (steps.vanilla_caves) {
    for (const core::FeatureBatch& batch : vanilla_batches(min_y, max_y)) carve_batch(ch, batch, 255);
    decorate_chunk = true;
  }
  if (!steps.feature_layers.empty()) {
    std::vector<uint32_t> sums;
    std::vector<bool> present;
    feature_sums(project, job.cx, job.cz, sums, present);
    // Ascending layer id, so that an export is reproducible whatever the stacks' order.
    for (size_t i = 0; i < sums.size(); ++i) {
      if (!present[i]) continue;
      const core::FeatureLayer& layer = project.feature_layers[i];
      if (std::find(steps.feature_layers.begin(), steps.feature_layers.end(), layer.name) ==
          steps.feature_layers.end()) {
        continue;
      }
      const uint32_t intensity = std::min<uint32_t>(sums[i] / 256u, 255u);
      for (const core::FeatureBatch& batch : layer.batches) carve_batch(ch, batch, intensity);
      decorate_chunk = true;
    }
  }
  if (!decorate_chunk) return {};
  return decorate(job);
}

}  // namespace quarrend::core::worldgen
