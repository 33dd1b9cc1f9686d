// Exact Euclidean distance to the nearest set cell of a mask, by the separable lower-envelope
// method: a one-dimensional squared-distance transform down every column, then along every row,
// then a square root. Near-layer masks and the distance nodes compare the result with a radius in
// cells, so it must be the true distance between cell centres, not a chamfer approximation.
//
// Pure functions that own their buffers; any thread may call them at any time.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace quarrend::core::distance {

// The squared distance given to a cell that is not a source (the transform's infinity). A mask
// with no source therefore gives sqrt(1e20) = 1e10 everywhere.
inline constexpr float kInfinity = 1e20f;

// Per cell (index x + z * width) the distance in cells to the nearest true cell of `mask`; 0 on
// true cells. Width or height 0, or a mask shorter than width * height, gives mask.size() zeros.
std::vector<float> distance_transform(std::span<const bool> mask, size_t width, size_t height);

// out[q] = min over p of (q - p)^2 + f[p], for q < f.size(); `out` has room for f.size() values.
void dt_1d(std::span<const float> f, std::span<float> out);

}  // namespace quarrend::core::distance
