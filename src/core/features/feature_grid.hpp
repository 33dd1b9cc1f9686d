// The coarse noise grid of one cave batch, and the square minimum filter that keeps sealed caves
// under the terrain.
//
// A `FeatureGrid` evaluates a batch's noise only every 4 blocks along each axis over a box of the
// world; any block of the box is then tested with a trilinear interpolation of those samples.
// Noodle caves are thin tunnels where two independent tube fields are both close to zero, inside
// regions where a slower region field is high; cheese caves are chambers where a rotated and
// warped density field exceeds a threshold.
//
// Concurrency: `sample` has no shared state; a sampled grid is never changed, so any number of
// threads may query one grid at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/features/feature_cells.hpp"

namespace quarrend::core {

// Square-window minimum of a row-major width × height grid (index row × width + col): the output
// at (row, col) is the least input within `radius` rows and columns of it. The window is cut off
// at the grid's border, not padded. `values` holds width × height entries.
std::vector<int32_t> erode_min(std::span<const int32_t> values, size_t width, size_t height, size_t radius);

}  // namespace quarrend::core
