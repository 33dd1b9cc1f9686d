// The cave pass's vector kernels (see cave_pass_wide.hpp, which also holds the 128-bit carving):
// carving sixteen columns at once with 512-bit vectors, finding the highest carvable layer eight
// blocks a step, and the decorations' scan with 128-bit row steps and 128- or 256-bit hashes. Each
// finds the very blocks the scalar code of cave_pass.cpp finds, which stays the reference the tests
// compare every path with.
//
// Sections: 512-bit carving · carvable layers · decoration rows.
//
// Built with the flags of every other file: code for wider vectors than the build's own carries a
// target attribute and is called only after the processor check (core/wide_lanes.hpp).
#include "core/worldgen/passes/cave_pass_wide.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/features/feature_grid.hpp"
#include "core/wide_lanes.hpp"
#include "core/worldgen/palette.hpp"

namespace quarrend::core::worldgen::cave_pass_wide {

#if defined(__SSE2__)

// ---- 512-bit carving ------------------------------------------------------------------------------

void WideLanes::fill(const BatchColumns& batch, int32_t lo, float thickness, float gain) {
  column_limit = batch.fade.column_limit;
  tube_gain = gain;
  for (size_t cell = 0; cell < 16; ++cell) {
    for (size_t n = 0; n < 16; ++n) {
      const size_t column = (cell / 4 * 4 + n / 4) * 16 + cell % 4 * 4 + n % 4;
      // A top under lo - 1 leaves its column out as lo - 1 does (no block of a row lies under lo).
      tops[cell * 16 + n] = static_cast<int32_t>(std::max<int64_t>(batch.tops[column], int64_t{lo} - 1));
    }
  }
  for (size_t c = 0; c < 4; ++c) {
    for (size_t n = 0; n < 16; ++n) {
      fx[c * 16 + n] = batch.diagonal[c * 4 + n % 4].fx;
      fz[c * 16 + n] = batch.diagonal[c * 4 + n / 4].fz;
    }
  }
  for (size_t d = 0; d < 32; ++d) {
    const size_t at = std::min<size_t>(d, 16);
    limit[d] = batch.fade.limit[at];
    width[d] = batch.fade.strength[at] * thickness;
  }
}

QUARREND_WIDE_BEGIN

namespace {

QUARREND_AVX512_BW_VL QUARREND_INLINE __m512 lerp16(__m512 p, __m512 q, __m512 t) {
  return _mm512_add_ps(p, _mm512_mul_ps(_mm512_sub_ps(q, p), t));
}

// column_planes for the sixteen columns of cell (i, j, k), one lane each, the same operations in
// the same order: out[0], out[1] the lower and upper planes, with `slopes` out[2] to out[5].
QUARREND_AVX512_BW_VL QUARREND_INLINE void planes16(const float* f, size_t i000, size_t row, size_t layer, __m512 fx,
                                                    __m512 fz, bool slopes, __m512* out) {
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
QUARREND_AVX512_BW_VL QUARREND_INLINE __mmask16 near_tube16(const __m512* t, __m512 fy, __m512 w2, __m512 g) {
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
QUARREND_AVX512_BW_VL void carve_cell16_lanes(ChunkCarve& ch, const core::FeatureGrid& grid, const CellAt& at,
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

}  // namespace

QUARREND_AVX512_BW_VL void carve_cell16(ChunkCarve& ch, const core::FeatureGrid& grid, const CellAt& at,
                                        const WideLanes& wide, bool noodle) {
  if (noodle) {
    carve_cell16_lanes<true>(ch, grid, at, wide);
  } else {
    carve_cell16_lanes<false>(ch, grid, at, wide);
  }
}

QUARREND_WIDE_END

// ---- carvable layers ------------------------------------------------------------------------------

bool holds_carvable8(const uint16_t* layer, uint16_t water) {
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
}

// ---- decoration rows ------------------------------------------------------------------------------

namespace {

// Bit x set when row[x] is air, for one row of 16 blocks: two compares of eight, packed to sixteen
// bytes whose top bits are the answer.
uint16_t air_bits(const uint16_t* row) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), zero);
  const __m128i hi = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8)), zero);
  static_assert(kAirId == 0, "the compare is against zero");
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
}

// Bit x set when y <= tops[x], for one row of 16 columns (tops and y within the 16-bit range).
uint16_t under_tops(const int16_t* tops, int32_t y) {
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>(y - 1));
  const __m128i lo = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tops)), below);
  const __m128i hi = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tops + 8)), below);
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
}

// The low 32 bits of the products of four lanes (SSE2 multiplies two lanes of four at a time).
inline __m128i mul32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The sixteen hashes of a row side by side, four lanes a vector.
struct RowHashes4 {
  __m128i lanes[4];

  RowHashes4(uint32_t base) {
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
};

// The same sixteen hashes in two vectors of eight, with the whole 32-bit product in one step.
struct RowHashes8 {
  __m256i lanes[2];

  QUARREND_AVX2 RowHashes8(uint32_t base) {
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
};

// gather_candidates' row steps with 128-bit vectors, the hashes four a vector.
struct Sse2Rows {
  static uint16_t air_bits(const uint16_t* row) { return cave_pass_wide::air_bits(row); }
  static uint16_t under_tops(const int16_t* tops, int32_t y) { return cave_pass_wide::under_tops(tops, y); }
  // The rows' own masks decide (see Avx2Rows).
  static bool may_hold_air(const uint16_t*) { return true; }
  using Hashes = RowHashes4;
};

// The same with the hashes eight a vector and a test of whole layers for air.
struct Avx2Rows {
  static uint16_t air_bits(const uint16_t* row) { return cave_pass_wide::air_bits(row); }
  static uint16_t under_tops(const int16_t* tops, int32_t y) { return cave_pass_wide::under_tops(tops, y); }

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

  using Hashes = RowHashes8;
};

}  // namespace

void gather_candidates_sse2(const CandidateScan& scan, std::vector<Candidate>& out) {
  gather_candidates<Sse2Rows>(scan, out);
}

QUARREND_AVX2 void gather_candidates_avx2(const CandidateScan& scan, std::vector<Candidate>& out) {
  gather_candidates<Avx2Rows>(scan, out);
}

#endif  // __SSE2__

}  // namespace quarrend::core::worldgen::cave_pass_wide
