// The erosion brush: one dab runs the erosion simulation (core/erosion) over a window of the height
// map around the dab (its rectangle grown by 16 cells, clipped to the map), then blends the
// simulated heights into the terrain under the brush mask, weighted by the mask and the dab's
// strength, filtered by the tool constraints and limited to the world's height bounds. Cells of
// the margin take part in the simulation but are never written.
//
// Interface thread, with the project alone; the simulation itself runs data-parallel on the
// shared pool, and the write-back takes one tile lock at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "core/edit/brushes/brush.hpp"
#include "core/edit/edit_changes.hpp"
#include "core/erosion/erosion.hpp"
#include "core/layers/constraints.hpp"

namespace quarrend::core {

struct TerrainProject;

struct ErosionDab {
  int64_t x = 0;  // centre cell
  int64_t z = 0;
  uint64_t radius = 1;    // cells, at least 1
  float strength = 1.0f;  // blend factor: the brush intensity / 100, not limited to 1
  float rotation = 0.0f;  // radians
};

// The rectangle a dab at (x, z) covers: the brush's rotated reach times the radius around the
// centre, clipped to the map; none when it misses the map. The caller captures it for undo first.
std::optional<CellRect> erosion_rect(const TerrainProject& project, int64_t x, int64_t z, const brush::Brush& brush,
                                     uint64_t radius, float rotation);

// Erodes the cells of `rect` (from erosion_rect) under the mask. Returns true when the simulation
// produced a result, which a dab always does (it runs without a cancel flag); marks the height
// range stale even when no cell changed.
bool apply_erosion_dab(TerrainProject& project, const CellRect& rect, const ErosionDab& dab,
                       const erosion::ErosionParams& params, const brush::Brush& brush,
                       const brush::ConstraintSet& constraints);

}  // namespace quarrend::core
