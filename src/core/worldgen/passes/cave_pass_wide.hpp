// What the cave pass's scalar code (cave_pass.cpp) shares with its vector kernels
// (cave_pass_wide.cpp): the records a cell kernel reads, the decorations' hash constants and the
// scan over a chunk's layers that both instantiate, and the kernels' entry points.
//
// Sections: records of one chunk and batch · vector kernels of carving · decoration candidates.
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
#include <vector>

#include "core/features/feature_grid.hpp"
#include "core/worldgen/chunk_blocks.hpp"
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

// ---- vector kernels of carving --------------------------------------------------------------------

#if defined(__SSE2__)
#define QUARREND_AVX512_BW_VL __attribute__((target("avx512f,avx512bw,avx512vl")))

// carve_batch's block loop over one cell, four columns side by side (128-bit vectors); `noodle`
// when the batch is a noodle cave.
void carve_cell4(ChunkCarve& ch, const core::FeatureGrid& grid, const CellAt& at, const BatchColumns& batch,
                 bool noodle);

// The same with the cell's sixteen columns side by side. Needs cpu_has_avx512f_bw_vl.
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
