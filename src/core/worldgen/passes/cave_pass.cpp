// The cave pass: carving of the vanilla cave preset and the painted feature layers through one
// coarse noise grid per batch and chunk, then glow lichen and springs in the caves.
//
// Every decision is a function of world positions, the project and the configuration only (no
// generator with state), so a chunk carves the same whatever thread runs it and whatever chunks
// ran before.
#include "core/worldgen/passes/cave_pass.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/features/feature_grid.hpp"
#include "core/layers/cave_layers.hpp"
#include "core/layers/vanilla.hpp"
#include "core/numeric.hpp"
#include "core/wide_lanes.hpp"
#include "core/project/terrain_project.hpp"
#include "core/worldgen/palette.hpp"
#include "core/worldgen/passes/pass_hash.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

// How far around a column the lowest terrain is looked for when a batch is sealed.
constexpr int64_t kSealMargin = 8;
constexpr int64_t kSealWindow = 16 + 2 * kSealMargin;

constexpr float kLichenChance = 0.0015f;
constexpr float kLavaSpringChance = 0.00006f;
constexpr float kSpringChance = 0.00014f;  // lava and water together

using SealHeights = std::array<int32_t, 256>;

using pass_hash::mix;
using pass_hash::unit;

uint32_t decoration_hash(int64_t x, int32_t y, int64_t z) {
  return 0x3190A83Du + 0x410B3BEEu * static_cast<uint32_t>(x) + 0x71ADDA5Eu * static_cast<uint32_t>(y) +
         0xC907F4FAu * static_cast<uint32_t>(z);
}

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
    const uint16_t* layer = blocks.data() + block_index(y, min_y, 0, 0);
    bool any = false;
    for (size_t i = 0; i < kLayerBlocks; ++i) {
      const uint16_t b = layer[i];
      any |= b != kAirId && b != kBedrockId && b != water;
    }
    if (any) return y;
  }
  return min_y - 1;
}

// Whether a layer of 256 blocks holds one that carving may change (not air, bedrock or water).
bool holds_carvable(const uint16_t* layer, uint16_t water) {
#if defined(__SSE2__)
  // The lanes where every block so far was air, bedrock or water, eight blocks a step.
  const __m128i air = _mm_set1_epi16(static_cast<int16_t>(kAirId));
  const __m128i bedrock = _mm_set1_epi16(static_cast<int16_t>(kBedrockId));
  const __m128i wet = _mm_set1_epi16(static_cast<int16_t>(water));
  __m128i spared = _mm_set1_epi16(-1);
  for (size_t i = 0; i < kLayerBlocks; i += 8) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + i));
    const __m128i kept = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(b, air), _mm_cmpeq_epi16(b, bedrock)),
                                      _mm_cmpeq_epi16(b, wet));
    spared = _mm_and_si128(spared, kept);
  }
  return _mm_movemask_epi8(spared) != 0xFFFF;
#else
  bool any = false;
  for (size_t i = 0; i < kLayerBlocks; ++i) {
    const uint16_t b = layer[i];
    any |= b != kAirId && b != kBedrockId && b != water;
  }
  return any;
#endif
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
  for (int32_t y = std::min<int32_t>(highest_top - 1, max_y); y >= min_y; --y) {
    if (holds_carvable(blocks.data() + block_index(y, min_y, 0, 0), water)) return y;
  }
  return min_y - 1;
}

// Whether carving may take its sixteen-lane path (tests turn it off to compare the two paths).
std::atomic<bool> wide_carving{true};

// What every batch of one chunk shares.
struct ChunkCarve {
  ChunkBlocks& blocks;
  const core::TerrainProject& project;
  uint16_t water;
  int32_t cx;
  int32_t cz;
  int32_t min_y;
  int32_t max_y;
  PerfAccum& perf;
  int32_t carvable_top;
  std::optional<SealHeights> seal{};  // computed when the first sealed batch needs it

  const SealHeights& seal_heights_once() {
    if (!seal) seal = seal_heights(project, cx, cz);
    return *seal;
  }
};

void record_time(ChunkCarve& ch, const core::FeatureBatch& batch, std::chrono::steady_clock::time_point start) {
  const uint64_t ns = elapsed_ns(std::chrono::steady_clock::now() - start);
  std::atomic<uint64_t>& counter =
      std::holds_alternative<core::NoodleCave>(batch.kind) ? ch.perf.noodle_ns : ch.perf.cheese_ns;
  counter.fetch_add(ns, std::memory_order_relaxed);
}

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

// The fade tables of one batch: the strength at each distance from the ends of its range and the
// limit its region or density value must exceed there (see carve_batch).
struct Fade {
  std::array<float, 17> strength;
  std::array<float, 17> limit;
  float column_limit;
};

#if defined(__SSE2__)
// Where a cell of a batch lies: its indices, the height of its lowest blocks and the lowest of the
// batch's range, and whether it is the last full cell row (whose blocks reach above it).
struct CellAt {
  int32_t i;
  int32_t j;
  int32_t k;
  int64_t y_first;
  int32_t lo;
  bool last_row;
};

// A field's values on the lower and upper planes of one z line of a cell's columns, one vector
// lane per column, with its x and z slopes on both when `slopes`: column_planes lane by lane, the
// same operations in the same order.
struct LinePlanes {
  __m128 p[6];
};

struct CellPlanes {
  __m128 x00, x01, x10, x11;  // the interpolations along x, the same for the cell's four z lines
  float d00, d01, d10, d11;   // the x differences of the cell's four x edges

  CellPlanes(const float* f, size_t i000, size_t row, size_t layer, __m128 fx) {
    const size_t i001 = i000 + row;
    const size_t i010 = i000 + layer;
    const size_t i011 = i010 + row;
    x00 = lerp4(_mm_set1_ps(f[i000]), _mm_set1_ps(f[i000 + 1]), fx);
    x01 = lerp4(_mm_set1_ps(f[i001]), _mm_set1_ps(f[i001 + 1]), fx);
    x10 = lerp4(_mm_set1_ps(f[i010]), _mm_set1_ps(f[i010 + 1]), fx);
    x11 = lerp4(_mm_set1_ps(f[i011]), _mm_set1_ps(f[i011 + 1]), fx);
    d00 = f[i000 + 1] - f[i000];
    d01 = f[i001 + 1] - f[i001];
    d10 = f[i010 + 1] - f[i010];
    d11 = f[i011 + 1] - f[i011];
  }

  static __m128 lerp4(__m128 p, __m128 q, __m128 t) { return _mm_add_ps(p, _mm_mul_ps(_mm_sub_ps(q, p), t)); }

  LinePlanes line(__m128 fz, bool slopes) const {
    LinePlanes out;
    out.p[0] = lerp4(x00, x01, fz);
    out.p[1] = lerp4(x10, x11, fz);
    if (!slopes) return out;
    out.p[2] = lerp4(_mm_set1_ps(d00), _mm_set1_ps(d01), fz);
    out.p[3] = lerp4(_mm_set1_ps(d10), _mm_set1_ps(d11), fz);
    out.p[4] = _mm_sub_ps(x01, x00);
    out.p[5] = _mm_sub_ps(x11, x10);
    return out;
  }
};

// The tube test of a noodle cave (inside_tubes) for four blocks at once: lanes set where the
// block lies close enough to the zero surface of the field with planes `t`, at squared widths
// `w2`. The same float steps per lane as the scalar test.
inline __m128 near_tube(const LinePlanes& t, __m128 fy, __m128 w2, __m128 g) {
  const __m128 gx = CellPlanes::lerp4(t.p[2], t.p[3], fy);
  const __m128 gz = CellPlanes::lerp4(t.p[4], t.p[5], fy);
  const __m128 gy = _mm_sub_ps(t.p[1], t.p[0]);
  const __m128 grad2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)), _mm_mul_ps(gz, gz));
  const __m128 value = CellPlanes::lerp4(t.p[0], t.p[1], fy);
  return _mm_cmpgt_ps(_mm_mul_ps(grad2, w2), _mm_mul_ps(_mm_mul_ps(value, value), g));
}

// carve_batch's block loop over one cell, four columns side by side: the cell's z lines one
// after another, each one vector lane per column. Every lane takes the float steps of
// region_column, column_over and the block test (for a noodle cave also the tube planes and
// inside_tubes) in the same order as the scalar loop (no fused operations), so it carves the very
// same blocks. A noodle cave's tube fields are read only in cells row_may_carve let through,
// where they are sampled.
template <bool kNoodle>
void carve_cell(ChunkCarve& ch, const core::FeatureGrid& grid, const CellAt& at,
                const std::array<core::FeatureCell, 16>& diagonal, const std::array<int64_t, 256>& tops,
                const Fade& fade) {
  const size_t row = static_cast<size_t>(grid.nx);
  const size_t layer = row * static_cast<size_t>(grid.nz);
  const size_t i000 = grid.index(at.i, at.j, at.k);
  const int32_t x0 = at.i * 4;
  const __m128 fx = _mm_setr_ps(diagonal[static_cast<size_t>(x0)].fx, diagonal[static_cast<size_t>(x0 + 1)].fx,
                                diagonal[static_cast<size_t>(x0 + 2)].fx, diagonal[static_cast<size_t>(x0 + 3)].fx);
  const CellPlanes region(grid.a.data(), i000, row, layer, fx);
  std::optional<CellPlanes> tube_b, tube_c;
  __m128 g = _mm_setzero_ps();
  float thickness = 0.0f;
  if constexpr (kNoodle) {
    tube_b.emplace(grid.b.data(), i000, row, layer, fx);
    tube_c.emplace(grid.c.data(), i000, row, layer, fx);
    const core::NoodleCave& noodle = std::get<core::NoodleCave>(grid.kind);
    thickness = noodle.thickness;
    g = _mm_set1_ps(core::tube_gradient_scale(noodle));
  }
  const __m128 margin = _mm_set1_ps(core::FeatureGrid::kCellMargin);
  const __m128 under_limit = _mm_set1_ps(fade.column_limit);
  const uint16_t water = ch.water;
  const int64_t y_first = at.y_first;
  for (int32_t z = at.k * 4; z < at.k * 4 + 4; ++z) {
    const __m128 fz = _mm_set1_ps(diagonal[static_cast<size_t>(z)].fz);
    const LinePlanes a = region.line(fz, false);
    // column_over, lane by lane: bit l set when column l stays under the threshold over the cell.
    const auto under = static_cast<unsigned>(
        _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(_mm_add_ps(a.p[0], margin), under_limit),
                                   _mm_cmple_ps(_mm_add_ps(a.p[1], margin), under_limit))));
    std::array<int64_t, 4> lane_top{};
    std::array<int64_t, 4> lane_last{};
    unsigned lanes = 0;
    int64_t y_end = y_first - 1;
    for (unsigned l = 0; l < 4; ++l) {
      const int64_t top = tops[static_cast<size_t>(z * 16 + x0) + l];
      const int64_t last = std::min<int64_t>(top, ch.carvable_top);
      if (y_first > last) continue;
      const int64_t y_last = std::min(at.last_row ? top : std::min<int64_t>(y_first + 3, top), last);
      if (y_last <= y_first + 3 && (under >> l & 1u) != 0) continue;
      lane_top[l] = top;
      lane_last[l] = y_last;
      lanes |= 1u << l;
      y_end = std::max(y_end, y_last);
    }
    if (lanes == 0) continue;
    // Most lines lie 16 blocks or more from both ends of every lane's range, where every block
    // takes the full strength and its limit.
    bool full = y_first - at.lo >= 16;
    for (unsigned l = 0; l < 4; ++l) full = full && ((lanes >> l & 1u) == 0 || lane_top[l] + 1 - lane_last[l] >= 16);
    const __m128 full_limit = _mm_set1_ps(fade.limit[16]);
    const __m128 slope = _mm_sub_ps(a.p[1], a.p[0]);
    LinePlanes b{}, c{};
    if constexpr (kNoodle) {
      b = tube_b->line(fz, true);
      c = tube_c->line(fz, true);
    }
    const __m128 full_w = _mm_set1_ps(fade.strength[16] * thickness);
    uint16_t* line = ch.blocks.data() + block_index(static_cast<int32_t>(y_first), ch.min_y, x0, z);
    for (int64_t y = y_first; y <= y_end; ++y, line += kLayerBlocks) {
      // Each lane's limit (and strength) at its distance from the ends of its range, as the scalar
      // loop looks them up.
      unsigned active = 0;
      std::array<float, 4> lane_limit{};
      std::array<float, 4> lane_w{};
      for (unsigned l = 0; l < 4; ++l) {
        if ((lanes >> l & 1u) == 0 || y > lane_last[l]) continue;
        if (full) {
          active |= 1u << l;
          continue;
        }
        const int64_t d = std::min<int64_t>(y - at.lo, lane_top[l] + 1 - y);
        if (d <= 0) continue;
        const auto n = static_cast<size_t>(std::min<int64_t>(d, 16));
        lane_limit[l] = fade.limit[n];
        if constexpr (kNoodle) lane_w[l] = fade.strength[n] * thickness;
        active |= 1u << l;
      }
      if (active == 0) continue;
      const __m128 limits =
          full ? full_limit : _mm_setr_ps(lane_limit[0], lane_limit[1], lane_limit[2], lane_limit[3]);
      const __m128 fy = _mm_set1_ps(static_cast<float>(y - y_first) * 0.25f);
      const __m128 value = _mm_add_ps(a.p[0], _mm_mul_ps(slope, fy));
      // A noodle cave's region test passes a NaN on, as the scalar one does.
      unsigned carved = active & static_cast<unsigned>(_mm_movemask_ps(kNoodle ? _mm_cmpnle_ps(value, limits)
                                                                               : _mm_cmpgt_ps(value, limits)));
      if constexpr (kNoodle) {
        if (carved == 0) continue;
        const __m128 w = full ? full_w : _mm_setr_ps(lane_w[0], lane_w[1], lane_w[2], lane_w[3]);
        const __m128 w2 = _mm_mul_ps(w, w);
        carved &= static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(near_tube(b, fy, w2, g), near_tube(c, fy, w2, g))));
      }
      for (; carved != 0; carved &= carved - 1) {
        uint16_t& block = line[std::countr_zero(carved)];
        if (block != kBedrockId && block != water) block = kAirId;
      }
    }
  }
}
#endif

#if defined(__SSE2__)
#define QUARREND_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
QUARREND_WIDE_BEGIN

// What the sixteen-lane path reads per batch, laid out per cell: lane n of a cell is its column
// (n % 4, n / 4) (x, z within the cell).
struct WideLanes {
  alignas(64) std::array<int32_t, 256> tops;  // cell k × 4 + i: each lane's top, at least lo - 1
  alignas(64) std::array<float, 64> fx;       // cell column i: each lane's fraction along x
  alignas(64) std::array<float, 64> fz;       // cell row k: each lane's fraction along z
  // fade.limit and fade.strength × the tube thickness at each distance, padded with the last.
  alignas(64) std::array<float, 32> limit;
  alignas(64) std::array<float, 32> width;
  float column_limit;
  float tube_gain;  // a noodle cave's squared gradient scale (see inside_tubes)

  // Filled only when the path is taken (left as it is, not zeroed, otherwise).
  void fill(const std::array<core::FeatureCell, 16>& diagonal, const std::array<int64_t, 256>& column_tops, int32_t lo,
            const Fade& fade, float thickness, float gain) {
    column_limit = fade.column_limit;
    tube_gain = gain;
    for (size_t cell = 0; cell < 16; ++cell) {
      for (size_t n = 0; n < 16; ++n) {
        const size_t column = (cell / 4 * 4 + n / 4) * 16 + cell % 4 * 4 + n % 4;
        // A top under lo - 1 leaves its column out as lo - 1 does (no block of a row lies under lo).
        tops[cell * 16 + n] = static_cast<int32_t>(std::max<int64_t>(column_tops[column], int64_t{lo} - 1));
      }
    }
    for (size_t c = 0; c < 4; ++c) {
      for (size_t n = 0; n < 16; ++n) {
        fx[c * 16 + n] = diagonal[c * 4 + n % 4].fx;
        fz[c * 16 + n] = diagonal[c * 4 + n / 4].fz;
      }
    }
    for (size_t d = 0; d < 32; ++d) {
      const size_t at = std::min<size_t>(d, 16);
      limit[d] = fade.limit[at];
      width[d] = fade.strength[at] * thickness;
    }
  }
};

QUARREND_AVX512 QUARREND_INLINE __m512 lerp16(__m512 p, __m512 q, __m512 t) {
  return _mm512_add_ps(p, _mm512_mul_ps(_mm512_sub_ps(q, p), t));
}

// column_planes for the sixteen columns of cell (i, j, k), one lane each, the same operations in
// the same order: out[0], out[1] the lower and upper planes, with `slopes` out[2] to out[5].
QUARREND_AVX512 QUARREND_INLINE void planes16(const float* f, size_t i000, size_t row, size_t layer, __m512 fx, __m512 fz,
                                     bool slopes, __m512* out) {
  const size_t i001 = i000 + row;
  const size_t i010 = i000 + layer;
  const size_t i011 = i010 + row;
  const __m512 x00 = lerp16(_mm512_set1_ps(f[i000]), _mm512_set1_ps(f[i000 + 1]), fx);
  const __m512 x01 = lerp16(_mm512_set1_ps(f[i001]), _mm512_set1_ps(f[i001 + 1]), fx);
  const __m512 x10 = lerp16(_mm512_set1_ps(f[i010]), _mm512_set1_ps(f[i010 + 1]), fx);
  const __m512 x11 = lerp16(_mm512_set1_ps(f[i011]), _mm512_set1_ps(f[i011 + 1]), fx);
  out[0] = lerp16(x00, x01, fz);
  out[1] = lerp16(x10, x11, fz);
  if (!slopes) return;
  out[2] = lerp16(_mm512_set1_ps(f[i000 + 1] - f[i000]), _mm512_set1_ps(f[i001 + 1] - f[i001]), fz);
  out[3] = lerp16(_mm512_set1_ps(f[i010 + 1] - f[i010]), _mm512_set1_ps(f[i011 + 1] - f[i011]), fz);
  out[4] = _mm512_sub_ps(x01, x00);
  out[5] = _mm512_sub_ps(x11, x10);
}

// inside_tubes' test of one tube field for sixteen blocks, the same float steps per lane.
QUARREND_AVX512 QUARREND_INLINE __mmask16 near_tube16(const __m512* t, __m512 fy, __m512 w2, __m512 g) {
  const __m512 gx = lerp16(t[2], t[3], fy);
  const __m512 gz = lerp16(t[4], t[5], fy);
  const __m512 gy = _mm512_sub_ps(t[1], t[0]);
  const __m512 grad2 =
      _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(gx, gx), _mm512_mul_ps(gy, gy)), _mm512_mul_ps(gz, gz));
  const __m512 value = lerp16(t[0], t[1], fy);
  return _mm512_cmp_ps_mask(_mm512_mul_ps(grad2, w2), _mm512_mul_ps(_mm512_mul_ps(value, value), g), _CMP_GT_OS);
}

// carve_cell with the cell's sixteen columns side by side, a layer of the cell per step: the same
// float steps per lane, so the same blocks. For processors with 512-bit vectors.
template <bool kNoodle>
QUARREND_AVX512 void carve_cell16(ChunkCarve& ch, const core::FeatureGrid& grid, const CellAt& at,
                                  const WideLanes& wide) {
  const size_t row = static_cast<size_t>(grid.nx);
  const size_t layer = row * static_cast<size_t>(grid.nz);
  const size_t i000 = grid.index(at.i, at.j, at.k);
  const __m512 fx = _mm512_load_ps(wide.fx.data() + at.i * 16);
  const __m512 fz = _mm512_load_ps(wide.fz.data() + at.k * 16);
  __m512 a[2];
  planes16(grid.a.data(), i000, row, layer, fx, fz, false, a);
  const __m512 margin = _mm512_set1_ps(core::FeatureGrid::kCellMargin);
  const __m512 column_limit = _mm512_set1_ps(wide.column_limit);
  // column_over, lane by lane: set when the column stays under the threshold over the cell.
  const __mmask16 under = _mm512_cmp_ps_mask(_mm512_add_ps(a[0], margin), column_limit, _CMP_LE_OS) &
                          _mm512_cmp_ps_mask(_mm512_add_ps(a[1], margin), column_limit, _CMP_LE_OS);
  const auto y_first = static_cast<int32_t>(at.y_first);
  const __m512i top = _mm512_load_si512(wide.tops.data() + (at.k * 4 + at.i) * 16);
  const __m512i last = _mm512_min_epi32(top, _mm512_set1_epi32(ch.carvable_top));
  const __m512i cell_end = _mm512_set1_epi32(y_first + 3);
  const __m512i y_last = _mm512_min_epi32(at.last_row ? top : _mm512_min_epi32(cell_end, top), last);
  const __mmask16 lanes = _mm512_cmp_epi32_mask(_mm512_set1_epi32(y_first), last, _MM_CMPINT_LE) &
                          ~(_mm512_cmp_epi32_mask(y_last, cell_end, _MM_CMPINT_LE) & under);
  if (lanes == 0) return;
  const int32_t y_end = _mm512_mask_reduce_max_epi32(lanes, y_last);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i above = _mm512_add_epi32(top, one);  // top + 1
  // Most cells lie 16 blocks or more from both ends of every lane's range, where every block
  // takes the full strength and its limit.
  const bool full = y_first - at.lo >= 16 &&
                    _mm512_mask_cmp_epi32_mask(lanes, _mm512_sub_epi32(above, y_last), _mm512_set1_epi32(16),
                                               _MM_CMPINT_LT) == 0;
  const __m512 limit_lo = _mm512_load_ps(wide.limit.data());
  const __m512 limit_hi = _mm512_load_ps(wide.limit.data() + 16);
  const __m512 width_lo = _mm512_load_ps(wide.width.data());
  const __m512 width_hi = _mm512_load_ps(wide.width.data() + 16);
  const __m512 full_limit = _mm512_set1_ps(wide.limit[16]);
  const __m512 full_width = _mm512_set1_ps(wide.width[16]);
  const __m512 slope = _mm512_sub_ps(a[1], a[0]);
  __m512 b[6], c[6];
  __m512 g = _mm512_setzero_ps();
  if constexpr (kNoodle) {
    planes16(grid.b.data(), i000, row, layer, fx, fz, true, b);
    planes16(grid.c.data(), i000, row, layer, fx, fz, true, c);
    g = _mm512_set1_ps(wide.tube_gain);
  }
  const __m256i bedrock = _mm256_set1_epi16(static_cast<int16_t>(kBedrockId));
  const __m256i water = _mm256_set1_epi16(static_cast<int16_t>(ch.water));
  const __m256i air = _mm256_set1_epi16(static_cast<int16_t>(kAirId));
  uint16_t* cell_layer = ch.blocks.data() + block_index(y_first, ch.min_y, at.i * 4, at.k * 4);
  for (int32_t y = y_first; y <= y_end; ++y, cell_layer += kLayerBlocks) {
    const __m512i ys = _mm512_set1_epi32(y);
    __mmask16 active = _mm512_mask_cmp_epi32_mask(lanes, ys, y_last, _MM_CMPINT_LE);
    __m512 limits = full_limit;
    __m512 widths = full_width;
    if (!full) {
      // Each lane's limit (and tube width) at its distance from the ends of its range.
      const __m512i d = _mm512_min_epi32(_mm512_set1_epi32(y - at.lo), _mm512_sub_epi32(above, ys));
      active = _mm512_mask_cmp_epi32_mask(active, d, _mm512_setzero_si512(), _MM_CMPINT_NLE);
      const __m512i n = _mm512_min_epi32(d, _mm512_set1_epi32(16));
      limits = _mm512_permutex2var_ps(limit_lo, n, limit_hi);
      if constexpr (kNoodle) widths = _mm512_permutex2var_ps(width_lo, n, width_hi);
    }
    if (active == 0) continue;
    const __m512 fy = _mm512_set1_ps(static_cast<float>(y - y_first) * 0.25f);
    const __m512 value = _mm512_add_ps(a[0], _mm512_mul_ps(slope, fy));
    // A noodle cave's region test passes a NaN on, as the scalar one does.
    __mmask16 carved = _mm512_mask_cmp_ps_mask(active, value, limits, kNoodle ? _CMP_NLE_US : _CMP_GT_OS);
    if constexpr (kNoodle) {
      if (carved == 0) continue;
      const __m512 w2 = _mm512_mul_ps(widths, widths);
      carved &= near_tube16(b, fy, w2, g) & near_tube16(c, fy, w2, g);
    }
    if (carved == 0) continue;
    // The cell's four z lines of four blocks, carved where the block is neither bedrock nor water.
    std::array<uint64_t, 4> lines;
    for (size_t z = 0; z < 4; ++z) std::memcpy(&lines[z], cell_layer + z * 16, sizeof(uint64_t));
    __m256i blocks = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines.data()));
    carved &= ~(_mm256_cmpeq_epi16_mask(blocks, bedrock) | _mm256_cmpeq_epi16_mask(blocks, water));
    if (carved == 0) continue;
    blocks = _mm256_mask_mov_epi16(blocks, carved, air);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lines.data()), blocks);
    for (size_t z = 0; z < 4; ++z) std::memcpy(cell_layer + z * 16, &lines[z], sizeof(uint64_t));
  }
}
QUARREND_WIDE_END
#endif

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
#if defined(__SSE2__)
  // Sixteen columns at once where the processor has 512-bit vectors, else four.
  const bool wide = cpu_has_avx512f_bw_vl() && wide_carving.load(std::memory_order_relaxed);
  WideLanes lanes16;
  if (wide) {
    float thickness = 0.0f;
    float gain = 0.0f;
    if (const auto* noodle = std::get_if<core::NoodleCave>(&batch.kind)) {
      thickness = noodle->thickness;
      gain = core::tube_gradient_scale(*noodle);
    }
    lanes16.fill(diagonal, tops, lo, fade, thickness, gain);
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
      const CellAt at{i, j, k, y_first, lo, j == cells - 1};
      if (wide) {
        if (cheese) {
          carve_cell16<false>(ch, grid, at, lanes16);
        } else {
          carve_cell16<true>(ch, grid, at, lanes16);
        }
        continue;
      }
      if (cheese) {
        carve_cell<false>(ch, grid, at, diagonal, tops, fade);
      } else {
        carve_cell<true>(ch, grid, at, diagonal, tops, fade);
      }
      continue;
#endif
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

// Bit x set when row[x] is air, for one row of 16 blocks.
uint16_t air_bits(const uint16_t* row) {
#if defined(__SSE2__)
  // Two compares of eight, packed to sixteen bytes whose top bits are the answer.
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), zero);
  const __m128i hi = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8)), zero);
  static_assert(kAirId == 0, "the compare is against zero");
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
#else
  uint16_t bits = 0;
  for (unsigned x = 0; x < 16; ++x) bits |= static_cast<uint16_t>((row[x] == kAirId) << x);
  return bits;
#endif
}

// Bit x set when y <= tops[x], for one row of 16 columns (tops and y within the 16-bit range).
uint16_t under_tops(const int16_t* tops, int32_t y) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>(y - 1));
  const __m128i lo = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tops)), below);
  const __m128i hi = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tops + 8)), below);
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
#else
  uint16_t bits = 0;
  for (unsigned x = 0; x < 16; ++x) bits |= static_cast<uint16_t>((y <= tops[x]) << x);
  return bits;
#endif
}

// A block of a chunk whose decoration hashes may pass a chance test.
struct Candidate {
  uint16_t column;  // z × 16 + x
  int32_t y;
};

// A bound on mix(h) for unit(h) < chance: unit rounds mix(h) to a float and scales it by 2^-32
// exactly, and the rounding moves it by less than one part in 2^24, so every hash that passes the
// test lies under chance × 2^32 with a margin far above that. Hashes under the bound may still
// fail; the exact test follows.
constexpr uint32_t chance_bound(float chance) {
  return static_cast<uint32_t>(static_cast<double>(chance) * 4294967296.0 * 1.001) + 1u;
}

constexpr uint32_t kLichenBound = chance_bound(kLichenChance);
constexpr uint32_t kSpringBound = chance_bound(kSpringChance);
constexpr uint32_t kLichenSalt = 0x0A780F98u;
constexpr uint32_t kSpringSalt = 0xAC9C9EDDu;

// decoration_hash(x, y, z) is a base for the row plus 0x410B3BEE x, in wrapping arithmetic, and
// a row's base steps by 0xC907F4FA from one z to the next.
constexpr uint32_t kHashX = 0x410B3BEEu;
constexpr uint32_t kHashZ = 0xC907F4FAu;

#if defined(__SSE2__)
// The low 32 bits of the products of four lanes (SSE2 multiplies two lanes of four at a time).
inline __m128i mul32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The sixteen hashes of a row side by side, four lanes a vector.
struct RowHashes {
  __m128i lanes[4];

  RowHashes(uint32_t base) {
    for (int q = 0; q < 4; ++q) {
      const auto k = static_cast<uint32_t>(4 * q);
      lanes[q] = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(base)),
                               _mm_setr_epi32(static_cast<int32_t>(kHashX * k), static_cast<int32_t>(kHashX * (k + 1)),
                                              static_cast<int32_t>(kHashX * (k + 2)),
                                              static_cast<int32_t>(kHashX * (k + 3))));
    }
  }

  // Bit x set when the mix of hash x plus `salt` lies under `bound`: the same wrapping steps as
  // mix, and the unsigned compare made signed by flipping both sides' top bits.
  uint16_t under(uint32_t salt, uint32_t bound) const {
    const __m128i add = _mm_set1_epi32(static_cast<int32_t>(salt));
    const __m128i factor = _mm_set1_epi32(static_cast<int32_t>(0x85EBCA6Bu));
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(bound ^ 0x80000000u));
    unsigned bits = 0;
    for (int q = 0; q < 4; ++q) {
      __m128i h = _mm_add_epi32(lanes[q], add);
      h = mul32(_mm_xor_si128(h, _mm_srli_epi32(h, 16)), factor);
      const __m128i below = _mm_cmplt_epi32(_mm_xor_si128(h, flip), limit);
      bits |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(below))) << (4 * q);
    }
    return static_cast<uint16_t>(bits);
  }

  // The lanes whose spring hash, or lichen hash when `lichen`, lies under its bound.
  uint16_t passing(bool lichen) const {
    const uint16_t springs = under(kSpringSalt, kSpringBound);
    return lichen ? static_cast<uint16_t>(springs | under(kLichenSalt, kLichenBound)) : springs;
  }

  // Whether a layer of 256 blocks may hold air; the rows' own masks decide (see the AVX2 form).
  static bool may_hold_air(const uint16_t*) { return true; }
};

#define QUARREND_AVX2 __attribute__((target("avx2")))

// The same sixteen hashes in two vectors of eight, with the whole 32-bit product in one step.
struct RowHashesAvx2 {
  __m256i lanes[2];

  QUARREND_AVX2 RowHashesAvx2(uint32_t base) {
    const __m256i b = _mm256_set1_epi32(static_cast<int32_t>(base));
    const __m256i step = _mm256_set1_epi32(static_cast<int32_t>(kHashX));
    const __m256i x = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    lanes[0] = _mm256_add_epi32(b, _mm256_mullo_epi32(x, step));
    lanes[1] = _mm256_add_epi32(b, _mm256_mullo_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(8)), step));
  }

  QUARREND_AVX2 __m256i below(__m256i lane, uint32_t salt, uint32_t bound) const {
    __m256i h = _mm256_add_epi32(lane, _mm256_set1_epi32(static_cast<int32_t>(salt)));
    h = _mm256_mullo_epi32(_mm256_xor_si256(h, _mm256_srli_epi32(h, 16)),
                           _mm256_set1_epi32(static_cast<int32_t>(0x85EBCA6Bu)));
    // h < bound, unsigned: h is at most bound - 1 exactly when the least of the two is h.
    return _mm256_cmpeq_epi32(_mm256_min_epu32(h, _mm256_set1_epi32(static_cast<int32_t>(bound - 1))), h);
  }

  QUARREND_AVX2 uint16_t passing(bool lichen) const {
    unsigned bits = 0;
    for (int q = 0; q < 2; ++q) {
      __m256i pass = below(lanes[q], kSpringSalt, kSpringBound);
      if (lichen) pass = _mm256_or_si256(pass, below(lanes[q], kLichenSalt, kLichenBound));
      bits |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(pass))) << (8 * q);
    }
    return static_cast<uint16_t>(bits);
  }

  // Whether a layer of 256 blocks holds air, from the least of its blocks: one wide minimum per
  // row, where the rows' masks take a compare, a pack and a mask each. Most layers under the
  // terrain hold no air at all.
  QUARREND_AVX2 static bool may_hold_air(const uint16_t* layer) {
    static_assert(kAirId == 0, "air is the least block id");
    __m256i least = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layer));
    for (size_t row = 1; row < 16; ++row) {
      least = _mm256_min_epu16(least, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layer + row * 16)));
    }
    const __m256i air = _mm256_cmpeq_epi16(least, _mm256_setzero_si256());
    return !_mm256_testz_si256(air, air);
  }
};
#else
struct RowHashes {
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

  static bool may_hold_air(const uint16_t*) { return true; }
};
#endif

// The blocks of the chunk a lichen or a spring may take, in layer order and in column order
// (z × 16 + x) within a layer, into `out`: from min_y to the highest of `column_tops` (index
// z × 16 + x, a column's blocks above its own top left out), the blocks in air or beside air in
// their own layer (a lichen sits in air and a spring beside it; nothing else ever changes) whose
// lichen hash (when `lichen`) or spring hash lies under its bound.
//
// One pass over the layers: a row's air is one vector compare, its adjacency a few shifts, and
// only the rows holding air in or beside them are hashed, sixteen hashes side by side.
template <class Hashes>
[[gnu::always_inline]] inline void gather_candidates(const ChunkBlocks& blocks, int32_t min_y,
                                                     const std::array<int32_t, 256>& column_tops, int32_t cx,
                                                     int32_t cz, bool lichen, std::vector<Candidate>& out) {
  const int32_t top = *std::max_element(column_tops.begin(), column_tops.end());
  const int32_t lowest_top = *std::min_element(column_tops.begin(), column_tops.end());
  std::array<int16_t, 256> short_tops;
  for (size_t c = 0; c < 256; ++c) short_tops[c] = static_cast<int16_t>(column_tops[c]);
  for (int32_t y = min_y; y <= top; ++y) {
    const uint16_t* layer = blocks.data() + block_index(y, min_y, 0, 0);
    if (!Hashes::may_hold_air(layer)) continue;
    std::array<uint16_t, 16> air;
    uint16_t any = 0;
    for (size_t z = 0; z < 16; ++z) {
      air[z] = air_bits(layer + z * 16);
      any |= air[z];
    }
    if (any == 0) continue;  // a layer without air has none beside it either
    uint32_t base = decoration_hash(int64_t{cx} * 16, y, int64_t{cz} * 16);
    for (size_t z = 0; z < 16; ++z, base += kHashZ) {
      uint16_t near = static_cast<uint16_t>(air[z] | air[z] << 1 | air[z] >> 1);
      if (z > 0) near |= air[z - 1];
      if (z < 15) near |= air[z + 1];
      // Up to the lowest top every column is under its own.
      if (y > lowest_top) near &= under_tops(short_tops.data() + z * 16, y);
      if (near == 0) continue;
      const Hashes hashes{base};
      for (uint32_t bits = near & hashes.passing(lichen); bits != 0; bits &= bits - 1) {
        out.push_back({static_cast<uint16_t>(z * 16 + static_cast<size_t>(std::countr_zero(bits))), y});
      }
    }
  }
}

#if defined(__SSE2__)
QUARREND_AVX2 void gather_candidates_avx2(const ChunkBlocks& blocks, int32_t min_y,
                                          const std::array<int32_t, 256>& column_tops, int32_t cx, int32_t cz,
                                          bool lichen, std::vector<Candidate>& out) {
  gather_candidates<RowHashesAvx2>(blocks, min_y, column_tops, cx, cz, lichen, out);
}
#endif

void gather_candidates_plain(const ChunkBlocks& blocks, int32_t min_y, const std::array<int32_t, 256>& column_tops,
                             int32_t cx, int32_t cz, bool lichen, std::vector<Candidate>& out) {
  gather_candidates<RowHashes>(blocks, min_y, column_tops, cx, cz, lichen, out);
}

// The candidates of the chunk in the order of the springs' fluid ticks: columns in z, then x
// order, each from the bottom up. `out` is cleared first.
void chance_candidates(const ChunkBlocks& blocks, int32_t min_y, const std::array<int32_t, 256>& column_tops,
                       int32_t cx, int32_t cz, bool lichen, std::vector<Candidate>& out) {
  out.clear();
#if defined(__SSE2__)
  if (cpu_has_avx2()) {
    gather_candidates_avx2(blocks, min_y, column_tops, cx, cz, lichen, out);
  } else {
    gather_candidates_plain(blocks, min_y, column_tops, cx, cz, lichen, out);
  }
#else
  gather_candidates_plain(blocks, min_y, column_tops, cx, cz, lichen, out);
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
std::vector<FluidTick> decorate(ChunkBlocks& blocks, const ColumnTops& tops, const WorldConfig& config, int32_t cx,
                                int32_t cz, int32_t min_y, int32_t max_y) {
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
  chance_candidates(blocks, min_y, column_tops, cx, cz, lichen, scratch.candidates);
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

void allow_wide_carving(bool allow) { wide_carving.store(allow, std::memory_order_relaxed); }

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
  return decorate(blocks, job.tops, config, job.cx, job.cz, min_y, max_y);
}

}  // namespace quarrend::core::worldgen
