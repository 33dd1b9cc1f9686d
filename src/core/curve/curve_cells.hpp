// The cells a curve path covers (`curve::curve_cells`): every branch is sampled and each sample
// marks the cells whose centres lie within half its width, plus the cell under it; the marked cells
// that pass the tool constraints are listed row by row for the project's paint operation for cell
// lists. One byte per cell of the samples' bounding rectangle; the constraints are tested once per
// marked cell.
//
// Reads the project only; runs on the caller's thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/edit/brush_scratch.hpp"
#include "core/layers/constraints.hpp"
#include "core/path/path_set.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::curve {

// The covered cells of `branches` (anchor points already prepended), each once, ordered by z then
// x, weight 1.0: the list the project's paint operation for cell lists takes. Branches with fewer
// than two points or two samples contribute nothing. With an empty constraint set every marked
// cell is listed.
std::vector<CellWeight> curve_cells(const TerrainProject& project, std::span<const std::span<const PathPoint>> branches,
                                   const PathDefaults& defaults, const brush::ConstraintSet& constraints);

}  // namespace quarrend::core::curve
