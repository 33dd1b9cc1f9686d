// Harmonic fills: a multigrid solver that fills the free cells of a masked grid with the values of
// a harmonic function matching the fixed cells, and the seam merge of a pasted relief built on it.
//
// Pure functions on the calling thread; no pool.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/project/terrain_project.hpp"

namespace quarrend::core {

// The w × h grid (row-major) relaxed over the masked cells: fixed cells keep their value, free
// masked cells approach the mean of their masked neighbours. Grids above 256 cells start from
// the solution of the half-size grid and relax 40 sweeps; the coarsest level relaxes 300 sweeps
// from the mean of the fixed values. Cells outside the mask hold their starting guess.
std::vector<float> harmonic(size_t w, size_t h, std::span<const uint8_t> mask, std::span<const uint8_t> fixed,
                            std::span<const float> values);

// A paste's destination box in map cells.
struct PasteBox {
  uint64_t x_min = 0, z_min = 0, bw = 0, bh = 0;
};

// The heights of a merged paste, one per listed cell (flat map indices inside the box), not yet
// clamped: the pasted relief bent to meet the terrain at the seam of the pasted area and faded in
// over a band along it, then raised by `lift`.
std::vector<float> merge_heights(const TerrainProject& project, const PasteBox& box, std::span<const uint64_t> cells,
                                 std::span<const float> pasted, float lift);
// The same with the terrain's heights at the listed cells given (`base`, one per cell) on a map of
// map_w × map_d cells, for a paste computed off the project.
std::vector<float> merge_heights(uint64_t map_w, uint64_t map_d, const PasteBox& box, std::span<const uint64_t> cells,
                                 std::span<const float> base_heights, std::span<const float> pasted, float lift);

}  // namespace quarrend::core
