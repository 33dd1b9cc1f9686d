// A whole-map paint as one undo step: the paint of global_ops.hpp run round by round, each changed
// tile packed into its own frame of the step as soon as it is written, so the step's memory grows
// with what changed, compressed, and a step that would pass its limit is refused rather than kept.
//
// Needs the project alone; the packing runs on the data-parallel pool.
#pragma once

#include <cstdint>
#include <memory>

#include "core/edit/global_ops.hpp"
#include "core/edit/undo/patch.hpp"

namespace quarrend::core {

// The outcome of `apply_global`.
struct GlobalStep {
  uint64_t changed = 0;
  uint64_t faulted_cells = 0;
  // The undo step, one frame per changed tile over the whole map's rectangle; null when nothing
  // changed (or when the paint was put back).
  std::unique_ptr<PackedPatch> patch;
  // The packed step outgrew the limit: every cell written was put back from it, so the map is as
  // before and `changed` is 0. `faulted_cells` still counts what could not be read.
  bool too_large = false;
};

// Paints the target on every eligible cell that differs and packs the undo step, giving up (see
// `too_large`) once the packed frames exceed `record_limit` bytes. After a layer paint the six
// grids are compacted.
[[nodiscard]] GlobalStep apply_global(TerrainProject& project, const global_ops::GlobalTarget& target,
                                      const brush::ConstraintSet& constraints,
                                      global_ops::CellMask mask = std::nullopt, uint64_t record_limit = UINT64_MAX);

// The same paint planned without writing: the project is only read (other readers may share it
// meanwhile, on another thread) and the step holds the change, `changed` counting its cells; a
// step past `record_limit` is `too_large`, with no patch. `finish_global` then makes the change.
[[nodiscard]] GlobalStep plan_global(const TerrainProject& project, const global_ops::GlobalTarget& target,
                                     const brush::ConstraintSet& constraints,
                                     global_ops::CellMask mask = std::nullopt, uint64_t record_limit = UINT64_MAX);
// Writes a planned step's change (its patch redone, tile by tile) into the project it was planned
// on, unchanged since, and compacts the grids after a layer paint. What could not be written is
// returned; `step.changed` is lowered by its cells.
[[nodiscard]] Losses finish_global(TerrainProject& project, const global_ops::GlobalTarget& target, GlobalStep& step);
// The end of `finish_global` for a caller that wrote the step's patch (redone) itself, a share at a
// time (`PackedWrite`), with `written` what that write lost: the grids compacted after a layer
// paint, `step.changed` lowered as `finish_global` lowers it.
void settle_global(TerrainProject& project, const global_ops::GlobalTarget& target, GlobalStep& step,
                   const Losses& written);

}  // namespace quarrend::core
