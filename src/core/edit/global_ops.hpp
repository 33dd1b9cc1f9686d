// Whole-map painting: one surface material, one biome, or one stack layer added or removed on
// every cell that passes a constraint set and an optional cell mask. Each returns only the cells
// it really changed, ascending by cell index, with what they held before, so that repeating an
// operation finds nothing to do and the caller pushes the whole change as one undo step.
//
// A mask is one byte per cell in flat index order: a cell may change only when its index lies
// inside the mask and its byte is non-zero. Cells of tiles that cannot be loaded are skipped and
// counted in `faulted_cells`, never listed or written.
//
// Concurrency: the caller holds the project alone. The scan reads the project on the data-parallel
// pool, each worker over contiguous runs of cells, the runs joined in order; the writes run on
// the calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/edit/edit_changes.hpp"
#include "core/layers/constraints.hpp"
#include "core/layers/layer_kind.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::global_ops {

using CellMask = std::optional<std::span<const uint8_t>>;

// Surface <- material on every eligible cell that differs.
[[nodiscard]] ChangeList<ByteChange> apply_global_paint(TerrainProject& project, uint8_t material,
                                                        const brush::ConstraintSet& constraints,
                                                        CellMask mask = std::nullopt);
// Biome <- biome on every eligible cell that differs.
[[nodiscard]] ChangeList<ByteChange> apply_global_biome(TerrainProject& project, uint8_t biome,
                                                        const brush::ConstraintSet& constraints,
                                                        CellMask mask = std::nullopt);
// Adds (id, 255) to the kind's stack where the id is missing or weaker, or removes every instance
// of the id where it is present; the six grids are then compacted. Id 0 does nothing at all.
[[nodiscard]] ChangeList<LayerChange> apply_global_layer(TerrainProject& project, LayerKind kind, uint8_t id,
                                                         bool remove, const brush::ConstraintSet& constraints,
                                                         CellMask mask = std::nullopt);

}  // namespace quarrend::core::global_ops
