// What paint, spray and eraser dabs do to a cell's surface material, biome and six layer stacks,
// plus painting a target on the caller's cell list (the curve tool) and setting one cell's
// annotation. Heights and water are never changed here.
//
// Footprints: "gathered" operations first fill the caller's scratch list with the constrained dab
// (brush_ops::brush_cells); the `*_cells` and `*_scratch` ones take the list they are given; the
// biome operations use the unconstrained direct footprint. Strengths, densities and amounts are
// clamped to 0..1; the alpha of weight w at strength s is round(w × s × 255), and 0 or less selects
// nothing. Layer id 0 does nothing at all (not even gathering).
//
// Each returns how many cell writes met a tile that could not be loaded (dropped, the fault
// latched), so that a caller can tell the user.
//
// Concurrency: the caller holds the project alone; everything runs on its thread.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "core/edit/brush_scratch.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/layers/constraints.hpp"
#include "core/layers/layer_kind.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::paint_ops {

// One dab: centre (may lie off the map), radius in cells (0 counts as 1), rotation in radians.
struct Dab {
  int64_t cx = 0;
  int64_t cz = 0;
  uint64_t radius = 1;
  float angle = 0.0f;
};

// What apply_paint_cells writes.
struct MaterialTarget {
  uint8_t index = 0;
};
struct BiomeTarget {
  uint8_t index = 0;
};
struct LayerTarget {
  LayerKind kind = LayerKind::GroundCover;
  uint8_t id = 0;
};
using PaintTarget = std::variant<MaterialTarget, BiomeTarget, LayerTarget>;

// The alpha of weight w at strength s: round(w × s × 255) saturated to 32 bits (NaN gives 0).
int32_t alpha_of(float weight, float strength);

// ---- materials -------------------------------------------------------------------------------------

// Surface <- material where w × strength >= 0.5.
[[nodiscard]] uint64_t paint_material_cells(TerrainProject& project, std::span<const CellWeight> cells,
                                            uint8_t material, float strength);
[[nodiscard]] uint64_t apply_paint_masked(TerrainProject& project, std::vector<CellWeight>& scratch, const Dab& dab,
                                          uint8_t material, float strength, const brush::Brush& brush,
                                          const brush::ConstraintSet& constraints);
// Surface <- material where the spray fraction r <= w × density.
[[nodiscard]] uint64_t apply_spray_masked(TerrainProject& project, std::vector<CellWeight>& scratch, const Dab& dab,
                                          uint8_t material, float density, const brush::Brush& brush,
                                          const brush::ConstraintSet& constraints, uint64_t counter);
// Surface <- 0 where it equals `material` and w × amount >= 0.5 (spray: w × amount > r).
[[nodiscard]] uint64_t apply_erase_material(TerrainProject& project, std::vector<CellWeight>& scratch, const Dab& dab,
                                            uint8_t material, const brush::Brush& brush, float amount,
                                            const brush::ConstraintSet& constraints, bool spray, uint64_t counter);

// ---- biomes (direct footprint, no constraints) ------------------------------------------------------

[[nodiscard]] uint64_t paint_biome(TerrainProject& project, const Dab& dab, uint8_t biome, const brush::Brush& brush,
                                   float density, bool spray, uint64_t counter);
[[nodiscard]] uint64_t erase_biome(TerrainProject& project, const Dab& dab, uint8_t biome, const brush::Brush& brush,
                                   float density, bool spray, uint64_t counter);

// ---- everything ----------------------------------------------------------------------------------------

// Surface and biome <- 0 and all six stacks emptied where w × strength >= 0.5.
[[nodiscard]] uint64_t apply_erase_all(TerrainProject& project, std::vector<CellWeight>& scratch, const Dab& dab,
                                       const brush::Brush& brush, const brush::ConstraintSet& constraints,
                                       float strength);

// ---- layer stacks --------------------------------------------------------------------------------------

// Adds (id, alpha of w at strength) where that alpha is above 0; a present id keeps the larger alpha.
void paint_layer_cells(TerrainProject& project, LayerKind kind, std::span<const CellWeight> cells, uint8_t id,
                       float strength);
// Paint as above, or (remove) drop the id where w >= 0.5, whatever the strength.
void paint_layer_scratch(TerrainProject& project, std::span<const CellWeight> cells, LayerKind kind, uint8_t id,
                         bool remove, float strength);
// Adds (id, 255), or removes the id, where r <= w × density.
void apply_spray_layer(TerrainProject& project, std::vector<CellWeight>& scratch, LayerKind kind, const Dab& dab,
                       uint8_t id, float density, bool remove, const brush::Brush& brush,
                       const brush::ConstraintSet& constraints, uint64_t counter);
// Lowers the id's alpha by the alpha of w at strength, removing it when that reaches 0.
void apply_paint_layer_erase(TerrainProject& project, std::vector<CellWeight>& scratch, LayerKind kind, const Dab& dab,
                             uint8_t id, float strength, const brush::Brush& brush,
                             const brush::ConstraintSet& constraints);

// ---- lists and single cells ------------------------------------------------------------------------------

// Every listed cell, whatever its weight: material or biome <- index, or (id, 255) added.
[[nodiscard]] uint64_t apply_paint_cells(TerrainProject& project, std::span<const CellWeight> cells,
                                         const PaintTarget& target);
// The cell's only annotation becomes (id, 255); erase removes all of them. Off-map cells and id 0
// do nothing.
void annotation_paint_cell(TerrainProject& project, uint64_t x, uint64_t z, uint8_t id, bool erase);

}  // namespace quarrend::core::paint_ops
