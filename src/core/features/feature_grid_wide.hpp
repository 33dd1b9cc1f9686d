// The row tests of a feature grid several cells at a time, for processors with vector units: the
// 128-bit form for rows four cells wide and the 512-bit forms for rows of 4 × 4 cells. Each bit
// answers as the one-cell test in feature_grid.cpp (the reference the tests compare them with)
// does; feature_grid.cpp picks a form per row after asking the processor (core/wide_lanes.hpp).
//
// Internal to core/features. No state: any thread may call these at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/features/feature_cells.hpp"

namespace quarrend::core::feature_grid_wide {

#if defined(__SSE2__)
#define QUARREND_AVX512F __attribute__((target("avx512f")))

// cells_over_row for a row four cells wide (5 points a line) and `deep` cells deep: bit k × 4 + i
// set unless the largest corner of cell (i, k), plus the margin, stays at or under `threshold`.
// A NaN among the corners lets every cell through.
uint64_t cells_over_row4(const float* lower, const float* upper, size_t deep, float threshold);

// The same for a row four cells wide and four deep (5 × 5 points a layer), one lane per cell.
// Needs AVX-512F (cpu_has_avx512f).
QUARREND_AVX512F uint64_t cells_over_row16(const float* lower, const float* upper, float threshold);

// tubes_may_carve for every cell of row j of a grid 5 × 5 points a layer, bit k × 4 + i for cell
// (i, j, k). Needs AVX-512F (cpu_has_avx512f).
QUARREND_AVX512F uint64_t tubes_may_carve_row16(const FeatureGrid& g, const NoodleCave& noodle, int32_t j,
                                                float max_strength);
#endif

}  // namespace quarrend::core::feature_grid_wide
