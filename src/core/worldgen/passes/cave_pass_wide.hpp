// What the cave pass's scalar code (cave_pass.cpp) shares with its vector kernels: the records a
// cell kernel reads, the 128-bit cell kernel itself, the entry points of the others
// (cave_pass_wide.cpp), and the decorations' hash constants and scan over a chunk's layers that
// both files instantiate.
//
// Sections: records of one chunk and batch · 128-bit carving · kernels of cave_pass_wide.cpp ·
// decoration candidates.
//
// Every kernel carves or finds the very blocks the scalar code does (the same float steps in the
// same order, no fused operations: the build switches contraction off); cave_pass.cpp picks one
// per batch or chunk after asking the processor (core/wide_lanes.hpp) and use_cave_kernels.
// Internal to the cave pass; no state: any thread may call these at once, each on its own chunk.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/features/feature_grid.hpp"
#include "core/worldgen/chunk_blocks.hpp"
#include "core/worldgen/palette.hpp"
#include "core/worldgen/perf_accum.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen::cave_pass_wide {

// ---- records of one chunk and batch ---------------------------------------------------------------

// The lowest floored terrain height near each column of a chunk (z × 16 + x).
using SealHeights = std::array<int32_t, 256>;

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

  const SealHeights& seal_heights_once();
};

// The fade tables of one batch: the strength at each distance from the ends of its range and the
// limit its region or density value must exceed there (see carve_batch).
struct Fade {
  std::array<float, 17> strength;
  std::array<float, 17> limit;
  float column_limit;
};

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

// What the four-lane kernel reads per batch: each column's cell and fractions along x and z (the
// 16 positions of the diagonal), each column's top (z × 16 + x) and the fade tables.
struct BatchColumns {
  const std::array<core::FeatureCell, 16>& diagonal;
  const std::array<int64_t, 256>& tops;
  const Fade& fade;
};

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

  // Filled only when the path is taken (left as it is, not zeroed, otherwise). `thickness` and
  // `gain` are a noodle cave's tube thickness and tube_gradient_scale (0 for a cheese cave).
  void fill(const BatchColumns& batch, int32_t lo, float thickness, float gain);
};

// ---- 128-bit carving ------------------------------------------------------------------------------

// Defined here rather than in cave_pass_wide.cpp: it is baseline x86-64 code that carve_batch takes
// for every cell on processors without 512-bit vectors, and inlined there (as it always was) it
// keeps what the cells of a batch share in registers, which a call per cell would reload.
#if defined(__SSE2__)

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
[[gnu::always_inline]] inline void carve_cell(ChunkCarve& ch, const core::FeatureGrid& grid, const CellAt& at,
                                               const BatchColumns& batch) {
  const std::array<core::FeatureCell, 16>& diagonal = batch.diagonal;
  const std::array<int64_t, 256>& tops = batch.tops;
  const Fade& fade = batch.fade;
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

// carve_cell for a batch that is a noodle cave (`noodle`) or a cheese cave.
[[gnu::always_inline]] inline void carve_cell4(ChunkCarve& ch, const core::FeatureGrid& grid, const CellAt& at,
                                                const BatchColumns& batch, bool noodle) {
  if (noodle) {
    carve_cell<true>(ch, grid, at, batch);
  } else {
    carve_cell<false>(ch, grid, at, batch);
  }
}

#endif

// ---- kernels of cave_pass_wide.cpp ----------------------------------------------------------------

#if defined(__SSE2__)
#define QUARREND_AVX512_BW_VL __attribute__((target("avx512f,avx512bw,avx512vl")))

// carve_cell4 with the cell's sixteen columns side by side. Needs cpu_has_avx512f_bw_vl.
QUARREND_AVX512_BW_VL void carve_cell16(ChunkCarve& ch, const core::FeatureGrid& grid, const CellAt& at,
                                        const WideLanes& wide, bool noodle);

// Whether a layer of 256 blocks holds one that carving may change (not air, bedrock or water),
// eight blocks a step.
bool holds_carvable8(const uint16_t* layer, uint16_t water);
#endif

// ---- decoration candidates ------------------------------------------------------------------------

inline constexpr float kLichenChance = 0.0015f;
inline constexpr float kLavaSpringChance = 0.00006f;
inline constexpr float kSpringChance = 0.00014f;  // lava and water together

inline uint32_t decoration_hash(int64_t x, int32_t y, int64_t z) {
  return 0x3190A83Du + 0x410B3BEEu * static_cast<uint32_t>(x) + 0x71ADDA5Eu * static_cast<uint32_t>(y) +
         0xC907F4FAu * static_cast<uint32_t>(z);
}

// A bound on mix(h) for unit(h) < chance: unit rounds mix(h) to a float and scales it by 2^-32
// exactly, and the rounding moves it by less than one part in 2^24, so every hash that passes the
// test lies under chance × 2^32 with a margin far above that. Hashes under the bound may still
// fail; the exact test follows.
constexpr uint32_t chance_bound(float chance) {
  return static_cast<uint32_t>(static_cast<double>(chance) * 4294967296.0 * 1.001) + 1u;
}

inline constexpr uint32_t kLichenBound = chance_bound(kLichenChance);
inline constexpr uint32_t kSpringBound = chance_bound(kSpringChance);
inline constexpr uint32_t kLichenSalt = 0x0A780F98u;
inline constexpr uint32_t kSpringSalt = 0xAC9C9EDDu;

// decoration_hash(x, y, z) is a base for the row plus 0x410B3BEE x, in wrapping arithmetic, and
// a row's base steps by 0xC907F4FA from one z to the next.
inline constexpr uint32_t kHashX = 0x410B3BEEu;
inline constexpr uint32_t kHashZ = 0xC907F4FAu;

// A block of a chunk whose decoration hashes may pass a chance test.
struct Candidate {
  uint16_t column;  // z × 16 + x
  int32_t y;
};

// What the scan for candidates reads: the chunk's blocks from min_y up, the highest block of each
// column it visits (z × 16 + x; below min_y for a column it skips), the chunk's position, and
// whether lichen is placed at all.
struct CandidateScan {
  const ChunkBlocks& blocks;
  int32_t min_y;
  const std::array<int32_t, 256>& column_tops;
  int32_t cx;
  int32_t cz;
  bool lichen;
};

// The blocks of the chunk a lichen or a spring may take, in layer order and in column order
// (z × 16 + x) within a layer, appended to `out`: from min_y to the highest of the column tops (a
// column's blocks above its own top left out), the blocks in air or beside air in their own layer
// (a lichen sits in air and a spring beside it; nothing else ever changes) whose lichen hash (when
// `lichen`) or spring hash lies under its bound.
//
// One pass over the layers: a row's air is one mask, its adjacency a few shifts, and only the rows
// holding air in or beside them are hashed, sixteen hashes side by side. `Rows` gives the row
// steps, the same answers in every form: `air_bits(row)` (bit x set when row[x] is air, for 16
// blocks), `under_tops(tops, y)` (bit x set when y <= tops[x], within the 16-bit range),
// `may_hold_air(layer)` (false only for a layer of 256 blocks without air) and `Hashes{base}`,
// whose `passing(lichen)` gives the row's lanes whose spring hash, or lichen hash when `lichen`,
// lies under its bound.
template <class Rows>
[[gnu::always_inline]] inline void gather_candidates(const CandidateScan& scan, std::vector<Candidate>& out) {
  const ChunkBlocks& blocks = scan.blocks;
  const int32_t min_y = scan.min_y;
  const bool lichen = scan.lichen;
  const std::array<int32_t, 256>& column_tops = scan.column_tops;
  const int32_t top = *std::max_element(column_tops.begin(), column_tops.end());
  const int32_t lowest_top = *std::min_element(column_tops.begin(), column_tops.end());
  std::array<int16_t, 256> short_tops;
  for (size_t c = 0; c < 256; ++c) short_tops[c] = static_cast<int16_t>(column_tops[c]);
  for (int32_t y = min_y; y <= top; ++y) {
    const uint16_t* layer = blocks.data() + block_index(y, min_y, 0, 0);
    if (!Rows::may_hold_air(layer)) continue;
    std::array<uint16_t, 16> air;
    uint16_t any = 0;
    for (size_t z = 0; z < 16; ++z) {
      air[z] = Rows::air_bits(layer + z * 16);
      any |= air[z];
    }
    if (any == 0) continue;  // a layer without air has none beside it either
    uint32_t base = decoration_hash(int64_t{scan.cx} * 16, y, int64_t{scan.cz} * 16);
    for (size_t z = 0; z < 16; ++z, base += kHashZ) {
      uint16_t near = static_cast<uint16_t>(air[z] | air[z] << 1 | air[z] >> 1);
      if (z > 0) near |= air[z - 1];
      if (z < 15) near |= air[z + 1];
      // Up to the lowest top every column is under its own.
      if (y > lowest_top) near &= Rows::under_tops(short_tops.data() + z * 16, y);
      if (near == 0) continue;
      const typename Rows::Hashes hashes{base};
      for (uint32_t bits = near & hashes.passing(lichen); bits != 0; bits &= bits - 1) {
        out.push_back({static_cast<uint16_t>(z * 16 + static_cast<size_t>(std::countr_zero(bits))), y});
      }
    }
  }
}

#if defined(__SSE2__)
#define QUARREND_AVX2 __attribute__((target("avx2")))

// gather_candidates with 128-bit row steps and hashes.
void gather_candidates_sse2(const CandidateScan& scan, std::vector<Candidate>& out);
// The same with the hashes eight a vector. Needs cpu_has_avx2.
QUARREND_AVX2 void gather_candidates_avx2(const CandidateScan& scan, std::vector<Candidate>& out);
#endif

}  // namespace quarrend::core::worldgen::cave_pass_wide
