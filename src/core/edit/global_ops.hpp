// Whole-map painting: one surface material, one biome, or one stack layer added or removed on
// every cell that passes a constraint set and an optional cell mask.
//
// The map is painted tile by tile (512 × 512 cells), a few tiles at a time: each tile's changes
// are planned from what it holds and written, and each round is handed on at once, so that a
// paged map keeps only the tiles at work resident (the others page out as any edit's tiles do)
// and a caller can keep what changed in a compact form as it goes (undo/global_step.hpp packs the
// undo step this way). The change-list forms return every changed cell with what it held before,
// ascending by cell index, for callers that want the cells themselves (small maps, tests).
// Repeating an operation finds nothing to do.
//
// A mask is one byte per cell in flat index order: a cell may change only when its index lies
// inside the mask and its byte is non-zero. Cells of tiles that cannot be loaded are skipped and
// counted in `faulted_cells`, never listed or written; so are the planned writes of a tile that
// cannot be loaded for writing.
//
// Concurrency: the caller holds the project alone. The tiles of one round are planned, written and
// packed on the data-parallel pool, each worker over whole tiles; rounds follow one another, so
// no tile is read while another is written and the result does not depend on the worker count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/edit/edit_changes.hpp"
#include "core/layers/constraints.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/store/layer_inst.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::global_ops {

using CellMask = std::optional<std::span<const uint8_t>>;

// A rectangle of cells, inclusive, or the ellipse inscribed in it. The ellipse's radii are at least
// half a cell, so a rectangle one cell wide or deep still holds its middle cells.
struct ShapeArea {
  uint64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  bool ellipse = false;

  bool covers(uint64_t x, uint64_t z) const {
    if (x < x0 || x > x1 || z < z0 || z > z1) return false;
    if (!ellipse) return true;
    const double cx = (static_cast<double>(x0) + static_cast<double>(x1)) / 2.0;
    const double cz = (static_cast<double>(z0) + static_cast<double>(z1)) / 2.0;
    const double rx = std::max(static_cast<double>(x1 - x0) / 2.0, 0.5);
    const double rz = std::max(static_cast<double>(z1 - z0) / 2.0, 0.5);
    const double dx = (static_cast<double>(x) - cx) / rx, dz = (static_cast<double>(z) - cz) / rz;
    return dx * dx + dz * dz <= 1.0;
  }
  // How many cells `covers`, counted row by row without visiting each cell: along a row the test
  // only grows with the distance from the centre, so each half-row's covered run is found by
  // bisection.
  uint64_t cells() const;
};

// What a whole-map paint writes: a material, a biome, or the stack layer `value` of `kind`.
struct GlobalTarget {
  enum class Plane : uint8_t { Surface, Biome, Layer };
  Plane plane = Plane::Surface;
  uint8_t value = 0;
  LayerKind kind = LayerKind::GroundCover;  // Layer only
  bool remove = false;                      // Layer only: remove every instance instead of adding
  // Layer only: the stack becomes (value, 255) alone, or empty when `remove`, as an annotation
  // mark replaces whatever marks the cell held.
  bool replace = false;
  // Only the cells of this area may change; none: the whole map.
  std::optional<ShapeArea> area = std::nullopt;
};

// One tile of a round as the paint left it: the cells it changed with their values before and
// after (the surface or biome plane), or their stacks before and after back to back in `layers`;
// and its cells that could not be read or written.
struct TilePaint {
  struct StackCell {
    uint32_t cell = 0;
    uint16_t before_len = 0;
    uint16_t after_len = 0;
  };
  uint64_t tx = 0;
  uint64_t tz = 0;
  std::vector<ByteChange> bytes;
  std::vector<StackCell> stacks;
  std::vector<LayerInst> layers;
  uint64_t faulted = 0;

  uint64_t cells() const { return bytes.size() + stacks.size(); }
};

// Paints the target round by round, in tile index order, handing each written round to
// keep(round), which returns false to stop there. Layer id 0 does nothing at all; the grids are
// not compacted here.
using KeepRound = std::function<bool(std::span<TilePaint>)>;
void paint_rounds(TerrainProject& project, const GlobalTarget& target, const brush::ConstraintSet& constraints,
                  CellMask mask, const KeepRound& keep);

// The planning half of paint_rounds alone: each round's changes as they would be written, handed
// to keep(round), with nothing written. The project is only read, so other readers may share it.
void plan_rounds(const TerrainProject& project, const GlobalTarget& target, const brush::ConstraintSet& constraints,
                 CellMask mask, const KeepRound& keep);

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
