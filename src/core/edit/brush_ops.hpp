// The cells one brush dab touches, and the four height edits of a dab: raise (and lower), smooth,
// flatten and roughen.
//
// Gathering: `brush_cells` lists the cells under a rotated mask with their weights, filtered by the
// tool constraints, into the caller's scratch list (row-major over the dab's square, each cell
// once); the footprint's weight grid is cached process-wide for the last (brush, radius, angle),
// so every dab of a stroke after the first reuses it. `direct_footprint` is the unconstrained form
// of the biome operations; `spray_hash` the seeded test of spray operations.
//
// Editing: raise, smooth and flatten change the listed cells, computing every new value from the
// heights before the operation (a list in `brush_cells` order is changed where it lies, in
// parallel); `raise_dab` and `flatten_dab` walk an unconstrained footprint row by row instead of
// listing it; roughen gathers the dab itself and changes cell by cell. Each marks the tiles its
// cells' box meets as stale for the project's height range (`mark_range_stale`), and returns how
// many listed cells fell in a tile that could not be loaded (their writes were dropped and the
// fault latched), so that a caller can tell the user and refuse to record them.
//
// Concurrency: the edits need the project alone and run on its holder's thread (smooth uses the
// data-parallel pool inside, and keeps its working memory per calling thread from one dab to the
// next); `brush_cells`, `raise_dab` and `flatten_dab` hold the weight-grid cache's mutex from the
// key lookup to the end of their cell loops, and their parallel parts are isolated.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/edit/brush_scratch.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/layers/constraints.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::brush_ops {

// ---- footprint ---------------------------------------------------------------------------------

// The mask weight of offset (dx, dz) from the dab centre, rotated by `angle` radians, for a radius
// of max(radius, 1) cells.
float rotated_weight(const brush::Brush& brush, uint64_t radius, float angle, int64_t dx, int64_t dz);

// Half extent of a dab's square: ceil(reach_factor(angle) × max(radius, 1)).
uint64_t half_extent(const brush::Brush& brush, uint64_t radius, float angle);

// Replaces `scratch` with the constrained footprint of one dab centred on (cx, cz), which may lie
// off the map. Radius 0 counts as 1.
void brush_cells(const TerrainProject& project, std::vector<CellWeight>& scratch, int64_t cx, int64_t cz,
                 uint64_t radius, const brush::Brush& brush, const brush::ConstraintSet& constraints, float angle);

// Cells of the unrotated square of half size max(radius, 1) around (cx, cz) whose rotated weight
// exceeds 0.01, listed tile by tile (tile rows, tiles of a row, then the covered rows).
std::vector<CellWeight> direct_footprint(const TerrainProject& project, int64_t cx, int64_t cz, uint64_t radius,
                                         const brush::Brush& brush, float angle);

// The spray selection hash of a dab counter and a cell.
uint64_t spray_hash(uint64_t counter, uint64_t x, uint64_t z);
// spray_hash as a fraction in 0..1.
double spray_fraction(uint64_t counter, uint64_t x, uint64_t z);

// ---- sculpting -----------------------------------------------------------------------------------

// h <- clamp(h + weight × delta) into the project's height bounds.
[[nodiscard]] uint64_t raise_scratch(TerrainProject& project, std::span<const CellWeight> cells, float delta);

// Where a dab lands: its centre (which may lie off the map), radius (0 counts as 1) and rotation.
struct DabSpot {
  int64_t x = 0;
  int64_t z = 0;
  uint64_t radius = 1;
  float angle = 0.0f;
};

// The same change as `brush_cells` into `scratch` followed by `raise_scratch`, made cell by cell
// over the footprint without listing it when there are no constraints (then `scratch` is left as
// it was).
[[nodiscard]] uint64_t raise_dab(TerrainProject& project, std::vector<CellWeight>& scratch, const DabSpot& spot,
                                 const brush::Brush& brush, const brush::ConstraintSet& constraints, float delta);

// Calls row(z, x0, weights) for each row z of the dab's square on the map, in increasing z, where
// weights[i] is the weight of cell (x0 + i, z): its cells of positive weight are the ones
// `brush_cells` lists without constraints. The weight-grid cache is held meanwhile: `row` calls
// no brush operation.
void footprint_rows(const TerrainProject& project, const DabSpot& spot, const brush::Brush& brush,
                    const std::function<void(uint64_t z, uint64_t x0, std::span<const float> weights)>& row);

// Moves each cell toward the box mean of its neighbourhood by (strength / 16, clamped to 0..1) ×
// weight; the box grows with the footprint (k = extent / 32 in 1..48, two passes when k > 1).
[[nodiscard]] uint64_t smooth_scratch(TerrainProject& project, std::span<const CellWeight> cells, float strength);

// Moves each cell toward `target` (clamped into the bounds) by (strength / 16, clamped) × weight.
[[nodiscard]] uint64_t flatten_scratch(TerrainProject& project, std::span<const CellWeight> cells, int16_t target,
                                       float strength);

// `flatten_scratch` of the dab's footprint, made as `raise_dab` makes its raise.
[[nodiscard]] uint64_t flatten_dab(TerrainProject& project, std::vector<CellWeight>& scratch, const DabSpot& spot,
                                   const brush::Brush& brush, const brush::ConstraintSet& constraints, int16_t target,
                                   float strength);

// Gathers the dab into `scratch`, then adds rough_noise × weight × (strength / 8, clamped to 0..2)
// cell by cell, re-testing the constraints just before each change.
[[nodiscard]] uint64_t apply_rough_masked(TerrainProject& project, std::vector<CellWeight>& scratch, int64_t cx,
                                          int64_t cz, uint64_t radius, const brush::Brush& brush,
                                          const brush::ConstraintSet& constraints, float strength, float angle);

// A fixed noise in -1..1 per cell: repeated dabs push a cell further the same way.
float rough_noise(uint64_t x, uint64_t z);

// The transpose of the column means: input R rows × C columns row-major; output C rows × R columns
// whose entry (c, r) is the mean of input column c over rows max(r - k, 0)..=min(r + k, R - 1).
// Applied twice (dimensions swapped) it gives the (2k + 1)² box mean in the input's layout.
std::vector<float> mean_columns_transposed(std::span<const float> grid, size_t rows, size_t cols, size_t k);

}  // namespace quarrend::core::brush_ops
