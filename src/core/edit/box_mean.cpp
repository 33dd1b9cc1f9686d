#include "core/edit/box_mean.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/wide_lanes.hpp"

namespace quarrend::core::brush_ops {
namespace {

// Columns one task runs side by side. A group keeps its means of kGroup rows in a small square and
// writes it out transposed, so that the sums and quotients run on whole vectors and each column's
// means leave as one contiguous run.
constexpr size_t kGroup = 16;

// What every group of one pass shares: per output row r (from r_lo), the number of rows in its
// window and that number's correctly rounded reciprocal.
struct PassShared {
  const ColumnMeans& pass;
  const double* count;
  const double* reciprocal;
};

// sum / n correctly rounded to double. The fused form starts from sum × (1 / n), within a few
// units in the last place, and corrects it twice with the exact remainder sum - q × n that a fused
// multiply-add gives: the first correction brings it within one unit, the second then gives the
// correctly rounded quotient (the reciprocal itself being correctly rounded). A sum that is not
// finite keeps the plain product, which then has the quotient's value (infinite or NaN).
template <bool kFused>
[[gnu::always_inline]] inline double quotient(double sum, double n, double reciprocal) {
  if constexpr (kFused) {
    const double q0 = sum * reciprocal;
    const double q1 = std::fma(std::fma(-q0, n, sum), reciprocal, q0);
    const double q2 = std::fma(std::fma(-q1, n, sum), reciprocal, q1);
    return sum - sum == 0.0 ? q2 : q0;
  } else {
    return sum / n;
  }
}

// The means of the columns c0 .. c0 + width of one pass. The running sum starts with the window of
// row r_lo less its newest row, then each row adds the row entering its window and takes off the
// one leaving it, in double (exact for heights on a fine grid, so no mean depends on where a pass
// starts or how its columns are grouped).
template <bool kFused, class Width>
[[gnu::always_inline]] inline void mean_group(const PassShared& shared, size_t c0, Width width) {
  const ColumnMeans& p = shared.pass;
  const size_t n = width, k = p.k, rows = p.rows, cols = p.cols;
  double sum[kGroup] = {};
  float square[kGroup][kGroup];
  for (size_t r = p.r_lo > k ? p.r_lo - k : 0; r < std::min(rows, p.r_lo + k); ++r) {
    const float* in = p.grid + r * cols + c0;
    for (size_t c = 0; c < n; ++c) sum[c] += in[c];
  }
  for (size_t r0 = p.r_lo; r0 < p.r_hi; r0 += kGroup) {
    const size_t r1 = std::min(p.r_hi, r0 + kGroup);
    for (size_t r = r0; r < r1; ++r) {
      if (r + k < rows) {
        const float* in = p.grid + (r + k) * cols + c0;
        for (size_t c = 0; c < n; ++c) sum[c] += in[c];
      }
      if (r > k && r > p.r_lo) {
        const float* in = p.grid + (r - k - 1) * cols + c0;
        for (size_t c = 0; c < n; ++c) sum[c] -= in[c];
      }
      const double count = shared.count[r - p.r_lo], reciprocal = shared.reciprocal[r - p.r_lo];
      float* means = square[r - r0];
      for (size_t c = 0; c < n; ++c) means[c] = static_cast<float>(quotient<kFused>(sum[c], count, reciprocal));
    }
    for (size_t c = 0; c < n; ++c) {
      float* dst = p.out + (c0 + c) * rows + r0;
      for (size_t r = r0; r < r1; ++r) dst[r - r0] = square[r - r0][c];
    }
  }
}

// Groups [g0, g1) of a pass; a full group has a constant width, which lets the compiler keep its
// sums in vector registers.
template <bool kFused>
[[gnu::always_inline]] inline void mean_groups(const PassShared& shared, size_t g0, size_t g1) {
  const ColumnMeans& p = shared.pass;
  for (size_t g = g0; g < g1; ++g) {
    const size_t c0 = p.c_lo + g * kGroup;
    if (p.c_hi - c0 >= kGroup) {
      mean_group<kFused>(shared, c0, std::integral_constant<size_t, kGroup>{});
    } else {
      mean_group<kFused>(shared, c0, p.c_hi - c0);
    }
  }
}

void mean_groups_plain(const PassShared& shared, size_t g0, size_t g1) { mean_groups<false>(shared, g0, g1); }

#if defined(__x86_64__)
#define QUARREND_FUSED __attribute__((target("avx2,fma"), always_inline)) inline

// Four lanes of `quotient<true>`.
QUARREND_FUSED __m256d fused_quotient(__m256d sum, __m256d n, __m256d reciprocal) {
  const __m256d q0 = _mm256_mul_pd(sum, reciprocal);
  const __m256d q1 = _mm256_fmadd_pd(_mm256_fnmadd_pd(q0, n, sum), reciprocal, q0);
  const __m256d q2 = _mm256_fmadd_pd(_mm256_fnmadd_pd(q1, n, sum), reciprocal, q1);
  const __m256d finite = _mm256_cmp_pd(_mm256_sub_pd(sum, sum), _mm256_setzero_pd(), _CMP_EQ_OQ);
  return _mm256_blendv_pd(q0, q2, finite);
}

// Adds (or takes off) sixteen floats to the sums of a full group.
QUARREND_FUSED void add_row(__m256d* sum, const float* in) {
  for (int j = 0; j < 4; ++j) sum[j] = _mm256_add_pd(sum[j], _mm256_cvtps_pd(_mm_loadu_ps(in + 4 * j)));
}
QUARREND_FUSED void take_row(__m256d* sum, const float* in) {
  for (int j = 0; j < 4; ++j) sum[j] = _mm256_sub_pd(sum[j], _mm256_cvtps_pd(_mm_loadu_ps(in + 4 * j)));
}

// The 8 × 8 block of floats at `src` (rows `src_stride` apart) into `dst` transposed.
QUARREND_FUSED void transpose8(const float* src, size_t src_stride, float* dst, size_t dst_stride) {
  __m256 r[8], t[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm256_load_ps(src + static_cast<size_t>(i) * src_stride);
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    r[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
    r[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
    r[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
    r[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int i = 0; i < 4; ++i) {
    _mm256_storeu_ps(dst + static_cast<size_t>(i) * dst_stride, _mm256_permute2f128_ps(r[i], r[i + 4], 0x20));
    _mm256_storeu_ps(dst + static_cast<size_t>(i + 4) * dst_stride, _mm256_permute2f128_ps(r[i], r[i + 4], 0x31));
  }
}

// mean_group<true> of a full group, written with the vector instructions themselves: the
// compiler's own vectorising of the generic form keeps the sums in memory.
__attribute__((target("avx2,fma"))) void mean_group_fused(const PassShared& shared, size_t c0) {
  const ColumnMeans& p = shared.pass;
  const size_t k = p.k, rows = p.rows, cols = p.cols;
  __m256d sum[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  alignas(32) float square[kGroup][kGroup];
  for (size_t r = p.r_lo > k ? p.r_lo - k : 0; r < std::min(rows, p.r_lo + k); ++r) {
    add_row(sum, p.grid + r * cols + c0);
  }
  for (size_t r0 = p.r_lo; r0 < p.r_hi; r0 += kGroup) {
    const size_t r1 = std::min(p.r_hi, r0 + kGroup);
    for (size_t r = r0; r < r1; ++r) {
      if (r + k < rows) add_row(sum, p.grid + (r + k) * cols + c0);
      if (r > k && r > p.r_lo) take_row(sum, p.grid + (r - k - 1) * cols + c0);
      const __m256d n = _mm256_set1_pd(shared.count[r - p.r_lo]);
      const __m256d reciprocal = _mm256_set1_pd(shared.reciprocal[r - p.r_lo]);
      float* means = square[r - r0];
      for (int j = 0; j < 4; ++j) _mm_store_ps(means + 4 * j, _mm256_cvtpd_ps(fused_quotient(sum[j], n, reciprocal)));
    }
    float* dst = p.out + c0 * rows + r0;
    if (r1 - r0 == kGroup) {
      for (size_t rb = 0; rb < kGroup; rb += 8) {
        for (size_t cb = 0; cb < kGroup; cb += 8) transpose8(&square[rb][cb], kGroup, dst + cb * rows + rb, rows);
      }
      continue;
    }
    for (size_t c = 0; c < kGroup; ++c) {
      for (size_t r = 0; r < r1 - r0; ++r) dst[c * rows + r] = square[r][c];
    }
  }
}

__attribute__((target("avx2,fma"))) void mean_groups_fused(const PassShared& shared, size_t g0, size_t g1) {
  const ColumnMeans& p = shared.pass;
  for (size_t g = g0; g < g1; ++g) {
    const size_t c0 = p.c_lo + g * kGroup;
    if (p.c_hi - c0 >= kGroup) {
      mean_group_fused(shared, c0);
    } else {
      mean_group<true>(shared, c0, p.c_hi - c0);
    }
  }
}
#undef QUARREND_FUSED
#endif

}  // namespace

bool fused_means_available() {
#if defined(__x86_64__)
  static const bool yes = cpu_has_avx2() && __builtin_cpu_supports("fma");
  return yes;
#else
  return false;
#endif
}

void column_means(const ColumnMeans& pass, MeanKernel kernel) {
  if (pass.r_lo >= pass.r_hi || pass.c_lo >= pass.c_hi) return;
  const size_t span = pass.r_hi - pass.r_lo;
  // One small table per pass (a few thousand rows at most), shared by its groups.
  std::vector<double> table(2 * span);
  double* count = table.data();
  double* reciprocal = count + span;
  for (size_t r = pass.r_lo; r < pass.r_hi; ++r) {
    const size_t first = r > pass.k ? r - pass.k : 0, last = std::min(pass.rows - 1, r + pass.k);
    count[r - pass.r_lo] = static_cast<double>(last - first + 1);
    reciprocal[r - pass.r_lo] = 1.0 / count[r - pass.r_lo];
  }
  const PassShared shared{pass, count, reciprocal};
  auto* run = &mean_groups_plain;
#if defined(__x86_64__)
  if (kernel == MeanKernel::Best && fused_means_available()) run = &mean_groups_fused;
#else
  (void)kernel;
#endif
  const size_t groups = (pass.c_hi - pass.c_lo + kGroup - 1) / kGroup;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, groups, 1),
                    [&](const tbb::blocked_range<size_t>& range) { run(shared, range.begin(), range.end()); });
}

}  // namespace quarrend::core::brush_ops
