// Running-sum window means down the columns of a float grid: the separable step of the smoothing
// brush's box blur. One pass takes the mean of each input column over the rows r - k ..= r + k
// (clipped to the grid) and writes it transposed, so that two passes give the (2k + 1)² box mean
// in the input's layout and every pass reads its input a row at a time.
//
// Every mean is float(sum / count) with the window's sum kept exactly in double as the running sum
// allows and the division correctly rounded, whichever kernel runs: on processors with AVX2 and
// FMA the division is a multiplication by the count's reciprocal refined twice with fused
// multiply-adds, which gives the correctly rounded quotient; elsewhere it is a division.
//
// Concurrency: `column_means` splits its columns over the data-parallel pool; it writes only the
// output entries of its range, and reads the input's rows of the range widened by k.
#pragma once

#include <cstddef>

namespace quarrend::core::brush_ops {

// One pass over a rows × cols row-major grid: the means for input rows [r_lo, r_hi) and columns
// [c_lo, c_hi), written into `out` (cols × rows, the mean of row r in column c at c × rows + r).
// Entries of `out` outside the range are left as they were.
struct ColumnMeans {
  const float* grid = nullptr;
  size_t rows = 0, cols = 0, k = 0;
  float* out = nullptr;
  size_t r_lo = 0, r_hi = 0, c_lo = 0, c_hi = 0;
};

enum class MeanKernel {
  Best,   // the fastest the processor runs
  Plain,  // a division per mean, on any processor
};

void column_means(const ColumnMeans& pass, MeanKernel kernel = MeanKernel::Best);

// Whether MeanKernel::Best runs the fused kernel on this processor.
bool fused_means_available();

}  // namespace quarrend::core::brush_ops
