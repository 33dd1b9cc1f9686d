// The row tests of a feature grid several cells at a time (see feature_grid_wide.hpp): the same
// answers as the one-cell tests of feature_grid.cpp, which stay the reference.
//
// Sections: 128-bit rows four cells wide · 512-bit corners of a 4 × 4 row · 512-bit region and
// density test · 512-bit tube test.
//
// Built with the flags of every other file; the 512-bit functions carry a target attribute and
// are called only after cpu_has_avx512f (core/wide_lanes.hpp).
#include "core/features/feature_grid_wide.hpp"

#include <array>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/wide_lanes.hpp"

namespace quarrend::core::feature_grid_wide {

#if defined(__SSE2__)

namespace {

constexpr float kCellMargin = FeatureGrid::kCellMargin;

}  // namespace

// ---- 128-bit rows four cells wide -----------------------------------------------------------------

// cells_over_row for a row four cells wide, a z line of cells per vector: the larger of two
// values that are not NaN is the same whichever instruction takes it, and the NaN test comes apart.
uint64_t cells_over_row4(const float* lower, const float* upper, size_t deep, float threshold) {
  const auto line_top = [&](size_t k, __m128& unordered) {
    const float* p = lower + k * 5;
    const float* q = upper + k * 5;
    const __m128 p0 = _mm_loadu_ps(p), p1 = _mm_loadu_ps(p + 1);
    const __m128 q0 = _mm_loadu_ps(q), q1 = _mm_loadu_ps(q + 1);
    unordered = _mm_or_ps(unordered, _mm_or_ps(_mm_cmpunord_ps(p0, p1), _mm_cmpunord_ps(q0, q1)));
    return _mm_max_ps(_mm_max_ps(p0, p1), _mm_max_ps(q0, q1));
  };
  const __m128 margin = _mm_set1_ps(kCellMargin);
  const __m128 limit = _mm_set1_ps(threshold);
  __m128 unordered = _mm_setzero_ps();
  __m128 below = line_top(0, unordered);
  uint64_t bits = 0;
  for (size_t k = 0; k < deep; ++k) {
    const __m128 above = line_top(k + 1, unordered);
    const __m128 top = _mm_max_ps(below, above);
    const auto under = static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(_mm_add_ps(top, margin), limit)));
    bits |= static_cast<uint64_t>(~under & 0xFu) << (4 * k);
    below = above;
  }
  if (_mm_movemask_ps(unordered) != 0) return deep * 4 >= 64 ? ~uint64_t{0} : (uint64_t{1} << (deep * 4)) - 1;
  return bits;
}

QUARREND_WIDE_BEGIN

// ---- 512-bit corners of a 4 × 4 row ---------------------------------------------------------------

namespace {

// The largest of |to[n] - from[n]| over the four corner pairs `n`, as std::max takes it.
QUARREND_AVX512F QUARREND_INLINE __m512 steepest16(const __m512* from, const __m512* to,
                                                   std::array<int, 4> which) {
  __m512 d = _mm512_setzero_ps();
  for (const int n : which) d = _mm512_max_ps(_mm512_abs_ps(_mm512_sub_ps(to[n], from[n])), d);
  return d;
}

// The eight corners of the 16 cells of a row four cells wide and four deep (5 × 5 points a layer),
// one lane per cell (lane k × 4 + i), from the row's lower and upper layers of points: in
// tubes_may_carve's order, i000, +1, +row, +row+1, then the same on the layer above.
QUARREND_AVX512F QUARREND_INLINE void row_corners16(const float* lower, const float* upper, __m512* c) {
  const __m512 l0 = _mm512_loadu_ps(lower), l1 = _mm512_maskz_loadu_ps(0x1FF, lower + 16);
  const __m512 u0 = _mm512_loadu_ps(upper), u1 = _mm512_maskz_loadu_ps(0x1FF, upper + 16);
  // Each lane's lowest corner within a layer; the others lie 1, 5 (a row) and 6 points on.
  const __m512i i00 = _mm512_setr_epi32(0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18);
  const __m512i i01 = _mm512_add_epi32(i00, _mm512_set1_epi32(1));
  const __m512i i10 = _mm512_add_epi32(i00, _mm512_set1_epi32(5));
  const __m512i i11 = _mm512_add_epi32(i00, _mm512_set1_epi32(6));
  c[0] = _mm512_permutex2var_ps(l0, i00, l1);
  c[1] = _mm512_permutex2var_ps(l0, i01, l1);
  c[2] = _mm512_permutex2var_ps(l0, i10, l1);
  c[3] = _mm512_permutex2var_ps(l0, i11, l1);
  c[4] = _mm512_permutex2var_ps(u0, i00, u1);
  c[5] = _mm512_permutex2var_ps(u0, i01, u1);
  c[6] = _mm512_permutex2var_ps(u0, i10, u1);
  c[7] = _mm512_permutex2var_ps(u0, i11, u1);
}

}  // namespace

// ---- 512-bit region and density test --------------------------------------------------------------

// cells_over_row for a row four cells wide and four deep (5 × 5 points a layer), one lane per cell
// (lane k × 4 + i): the largest of each cell's eight corners, exact in any order, and the NaN test
// over every point of both layers, each of which is some cell's corner.
QUARREND_AVX512F uint64_t cells_over_row16(const float* lower, const float* upper, float threshold) {
  __m512 c[8];
  row_corners16(lower, upper, c);
  __mmask16 nan = 0;
  for (const __m512 v : c) nan |= _mm512_cmp_ps_mask(v, v, _CMP_UNORD_Q);
  if (nan != 0) return 0xFFFF;
  const __m512 low = _mm512_max_ps(_mm512_max_ps(c[0], c[1]), _mm512_max_ps(c[2], c[3]));
  const __m512 high = _mm512_max_ps(_mm512_max_ps(c[4], c[5]), _mm512_max_ps(c[6], c[7]));
  const __m512 top = _mm512_add_ps(_mm512_max_ps(low, high), _mm512_set1_ps(kCellMargin));
  return static_cast<uint16_t>(~_mm512_cmp_ps_mask(top, _mm512_set1_ps(threshold), _CMP_LE_OS));
}

// ---- 512-bit tube test ----------------------------------------------------------------------------

namespace {

// tube_excludes of tubes_may_carve for the 16 cells of row j of a grid 5 × 5 points a layer, lane
// k × 4 + i for cell (i, j, k), at squared tube width `ww` and gradient scale `gain`.
QUARREND_AVX512F QUARREND_INLINE __mmask16 tube_excludes16(const FeatureGrid& g, const std::vector<float>& f,
                                                           int32_t j, __m512 ww, __m512 gain) {
  __m512 c[8];
  row_corners16(f.data() + g.index(0, j, 0), f.data() + g.index(0, j + 1, 0), c);
  __m512 lo = c[0];
  __m512 hi = lo;
  for (const __m512 v : c) {
    lo = _mm512_min_ps(v, lo);  // std::min(lo, v): v < lo ? v : lo
    hi = _mm512_max_ps(v, hi);  // std::max(hi, v): hi < v ? v : hi
  }
  const __m512 zero = _mm512_setzero_ps();
  const __mmask16 above = _mm512_cmp_ps_mask(lo, zero, _CMP_GT_OS);
  const __mmask16 one_sign = above | _mm512_cmp_ps_mask(hi, zero, _CMP_LT_OS);
  const __m512 least = _mm512_mask_blend_ps(above, _mm512_sub_ps(zero, hi), lo);
  // dx over corners 0, 2, 4, 6 (and one on); dz over 0, 1, 4, 5 (and a row on); dy over 0 to 3
  // (and a layer on).
  const __m512 dx = steepest16(c, c + 1, {0, 2, 4, 6});
  const __m512 dz = steepest16(c, c + 2, {0, 1, 4, 5});
  const __m512 dy = steepest16(c, c + 4, {0, 1, 2, 3});
  const __m512 sum = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)), _mm512_mul_ps(dz, dz));
  const __m512 bound =
      _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(sum, ww), _mm512_set1_ps(1.01f)), _mm512_set1_ps(1e-12f));
  return one_sign & _mm512_cmp_ps_mask(_mm512_mul_ps(_mm512_mul_ps(least, least), gain), bound, _CMP_GT_OS);
}

}  // namespace

// tubes_may_carve for every cell of row j of a grid 5 × 5 points a layer, one vector lane per
// cell: the same float steps per lane, the smallest and largest taken in the same order with the
// same answers for NaN, so each bit answers as the cell's call would. For processors with 512-bit
// vectors.
QUARREND_AVX512F uint64_t tubes_may_carve_row16(const FeatureGrid& g, const NoodleCave& noodle, int32_t j,
                                                float max_strength) {
  const float w = max_strength * noodle.thickness;
  const float gs = tube_gradient_scale(noodle);
  const __m512 ww = _mm512_set1_ps(w * w);
  const __m512 gain = _mm512_set1_ps(gs);
  return static_cast<uint16_t>(~(tube_excludes16(g, g.b, j, ww, gain) | tube_excludes16(g, g.c, j, ww, gain)));
}
QUARREND_WIDE_END

#endif  // __SSE2__

}  // namespace quarrend::core::feature_grid_wide
