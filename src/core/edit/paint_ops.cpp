/*
 * Turns weighted cell lists into writes of surface material, biome and layer stacks. Most dab
 * operations refill the caller's scratch list through gather, clamp strength or density once with
 * unit, then walk the list and choose cells by a 0.5 threshold, by a spray fraction or by a
 * rounded alpha. Biome dabs build a list of their own instead. Operations that write bytes cell by
 * cell run inside counting_faults, while paint_material_cells takes its fault count from the
 * batched writer. Operations that touch only layer stacks report no count, except
 * apply_paint_cells with a layer target.
 */
#include "core/edit/paint_ops.hpp"

#include <algorithm>
#include <cmath>

#include "core/edit/brush_ops.hpp"
#include "core/numeric.hpp"
#include "core/project/batched_access.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::paint_ops {
namespace {

// Clamped into 0..1; NaN counts as 0.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Row-major index: on a map 1000 cells wide, cell (3, 2) is 2003. The cell must already lie on the
// map, since an x at or beyond the width would name a cell of the next row.
uint64_t index_of_cell(const TerrainProject& p, const CellWeight& c) { return c.x + c.z * p.width; }

void gather(const TerrainProject& p, std::vector<CellWeight>& scratch, const Dab& dab, const brush::Brush& brush,
            const brush::ConstraintSet& constraints) {
  brush_ops::brush_cells(p, scratch, dab.cx, dab.cz, dab.radius, brush, constraints, dab.angle);
}

// Counts the tile-load failures met while `f` runs (accessor writes report none of their own).
template <class F>
uint64_t counting_faults(TerrainProject& p, F&& f) {
  // The result is the growth of a project-wide counter, so a fault raised by other work on the
  // project while `f` runs would be counted as this operation's.
  const uint64_t before = p.paging_faults();
  f();
  return p.paging_faults() - before;
}

template <class P>
uint64_t write_byte_cells(TerrainProject& p, const std::vector<uint64_t>& cells, uint8_t value) {
  return write_cells<P>(p, cells.size(), [&](size_t i) { return std::pair<uint64_t, uint8_t>(cells[i], value); });
}

// The comparison is inclusive, whereas apply_erase_material and biome_dab compare strictly. With
// weight 0.5 and density 0.5 a cell is chosen when its fraction is at most 0.25.
bool spray_selects(uint64_t counter, const CellWeight& c, float density) {
  return brush_ops::spray_fraction(counter, c.x, c.z) <= static_cast<double>(c.weight * density);
}

}  // namespace

// There is no upper cap here: weight 0.5 at strength 0.5 gives 63.75, rounded to 64, but a weight
// of 2 at full strength gives 510. Callers must limit the result to 255 before narrowing it to a
// byte.
int32_t alpha_of(float weight, float strength) { return round_saturating<int32_t>(weight * strength * 255.0f); }

// Selects first and writes afterwards, so that all chosen cells go to the plane in one batch.
// Weight 0.8 at strength 0.6 gives 0.48 and is left alone; at strength 0.7 it gives 0.56 and is
// painted.
uint64_t paint_material_cells(TerrainProject& project, std::span<const CellWeight> cells, uint8_t material,
                              float strength) {
  const float s = unit(strength);
  std::vector<uint64_t> selected;
  for (const CellWeight& c : cells) {
    if (c.weight * s >= 0.5f) selected.push_back(index_of_cell(project, c));
  }
  return write_byte_cells<plane_batch::Surface>(project, selected, material);
}

uint64_t apply_paint_masked(TerrainProject& project, std::vector<CellWeight>& scratch, const Dab& dab,
                            uint8_t material, float strength, const brush::Brush& brush,
                            const brush::ConstraintSet& constraints) {
  gather(project, scratch, dab, brush, constraints);
  return paint_material_cells(project, scratch, material, strength);
}

uint64_t apply_spray_masked(TerrainProject& project, std::vector<CellWeight>& scratch, const Dab& dab,
                            uint8_t material, float density, const brush::Brush& brush,
                            const brush::ConstraintSet& constraints, uint64_t counter) {
  gather(project, scratch, dab, brush, constraints);
  const float d = unit(density);
  return counting_faults(project, [&] {
    for (const CellWeight& c : scratch) {
      if (!spray_selects(counter, c, d)) continue;
      const uint64_t i = index_of_cell(project, c);
      // Cells that already hold the material are only read, so repeated dabs over finished ground
      // issue no writes.
      if (project.surface_at(i) != material) project.set_surface_at(i, material);
    }
  });
}

uint64_t apply_erase_material(TerrainProject& project, std::vector<CellWeight>& scratch, const Dab& dab,
                              uint8_t material, const brush::Brush& brush, float amount,
                              const brush::ConstraintSet& constraints, bool spray, uint64_t counter) {
  // Erased cells become 0, so erasing material 0 could change nothing. The return comes before
  // gather, which leaves the caller's scratch list as it was.
  if (material == 0) return 0;
  gather(project, scratch, dab, brush, constraints);
  const float a = unit(amount);
  return counting_faults(project, [&] {
    for (const CellWeight& c : scratch) {
      const float p = c.weight * a;
      // With p = 0.25, spraying erases the cell when its fraction is below 0.25, while the plain
      // eraser leaves it because p must reach 0.5. A NaN product selects nothing in either mode.
      const bool selected = spray ? static_cast<double>(p) > brush_ops::spray_fraction(counter, c.x, c.z) : p >= 0.5f;
      const uint64_t i = index_of_cell(project, c);
      if (selected && project.surface_at(i) == material) project.set_surface_at(i, 0);
    }
  });
}

namespace {

// Shared walk of paint_biome and erase_biome: `change` receives the flat index of each selected
// cell and decides whether to write. Without spray, density and weights are ignored and every
// footprint cell is passed on.
template <class Change>
uint64_t biome_dab(TerrainProject& project, const Dab& dab, const brush::Brush& brush, float density, bool spray,
                   uint64_t counter, Change&& change) {
  const float d = unit(density);
  const std::vector<CellWeight> cells =
      brush_ops::direct_footprint(project, dab.cx, dab.cz, dab.radius, brush, dab.angle);
  return counting_faults(project, [&] {
    for (const CellWeight& c : cells) {
      // The test is written as a negated "greater than" so that a NaN weight is skipped rather
      // than selected.
      if (spray && !(static_cast<double>(c.weight * d) > brush_ops::spray_fraction(counter, c.x, c.z))) continue;
      change(index_of_cell(project, c));
    }
  });
}

}  // namespace

uint64_t paint_biome(TerrainProject& project, const Dab& dab, uint8_t biome, const brush::Brush& brush, float density,
                     bool spray, uint64_t counter) {
  return biome_dab(project, dab, brush, density, spray, counter, [&](uint64_t i) {
    if (project.biome_at(i) != biome) project.set_biome_at(i, biome);
  });
}

uint64_t erase_biome(TerrainProject& project, const Dab& dab, uint8_t biome, const brush::Brush& brush, float density,
                     bool spray, uint64_t counter) {
  if (biome == 0) return 0;
  return biome_dab(project, dab, brush, density, spray, counter, [&](uint64_t i) {
    if (project.biome_at(i) == biome) project.set_biome_at(i, 0);
  });
}

uint64_t apply_erase_all(TerrainProject& project, std::vector<CellWeight>& scratch, const Dab& dab,
                         const brush::Brush& brush, const brush::ConstraintSet& constraints, float strength) {
  gather(project, scratch, dab, brush, constraints);
  const float s = unit(strength);
  return counting_faults(project, [&] {
    for (const CellWeight& c : scratch) {
      // Negated for the same reason as in biome_dab: a NaN weight must not erase a cell.
      if (!(c.weight * s >= 0.5f)) continue;
      const uint64_t i = index_of_cell(project, c);
      project.set_surface_at(i, 0);
      project.set_biome_at(i, 0);
      for (LayerKind kind : kLayerKinds) {
        // The read-only check comes first, so that the mutable grid is requested only for a stack
        // that has something to clear.
        if (project.stack_at(kind, static_cast<uint32_t>(i)).empty()) continue;
        project.stack_grid_mut(kind).update(static_cast<uint32_t>(i), [](LayerStack& st) { st.clear(); });
      }
    }
  });
}

void paint_layer_cells(TerrainProject& project, LayerKind kind, std::span<const CellWeight> cells, uint8_t id,
                       float strength) {
  if (id == 0) return;
  StackGrid& grid = project.stack_grid_mut(kind);
  const float s = unit(strength);
  for (const CellWeight& c : cells) {
    const int32_t alpha = alpha_of(c.weight, s);
    // Faint cells drop out here instead of gaining a layer with alpha 0: weight 0.001 at full
    // strength gives 0.255, which rounds to 0.
    if (alpha <= 0) continue;
    grid.add_layer(static_cast<uint32_t>(index_of_cell(project, c)), id, static_cast<uint8_t>(std::min(alpha, 255)));
  }
}

void paint_layer_scratch(TerrainProject& project, std::span<const CellWeight> cells, LayerKind kind, uint8_t id,
                         bool remove, float strength) {
  if (id == 0) return;
  if (!remove) return paint_layer_cells(project, kind, cells, id, strength);
  StackGrid& grid = project.stack_grid_mut(kind);
  for (const CellWeight& c : cells) {
    // Removal is all or nothing and looks at the bare weight; gradual lowering is the work of
    // apply_paint_layer_erase.
    if (c.weight >= 0.5f) grid.remove_layer(static_cast<uint32_t>(index_of_cell(project, c)), id);
  }
}

void apply_spray_layer(TerrainProject& project, std::vector<CellWeight>& scratch, LayerKind kind, const Dab& dab,
                       uint8_t id, float density, bool remove, const brush::Brush& brush,
                       const brush::ConstraintSet& constraints, uint64_t counter) {
  if (id == 0) return;
  gather(project, scratch, dab, brush, constraints);
  StackGrid& grid = project.stack_grid_mut(kind);
  const float d = unit(density);
  for (const CellWeight& c : scratch) {
    if (!spray_selects(counter, c, d)) continue;
    const uint32_t cell = static_cast<uint32_t>(index_of_cell(project, c));
    if (remove) {
      grid.remove_layer(cell, id);
    } else {
      // Weight and density only decide whether the cell is hit; a hit adds the layer at full
      // alpha, even near the rim of the brush.
      grid.add_layer(cell, id, 255);
    }
  }
}

void apply_paint_layer_erase(TerrainProject& project, std::vector<CellWeight>& scratch, LayerKind kind, const Dab& dab,
                             uint8_t id, float strength, const brush::Brush& brush,
                             const brush::ConstraintSet& constraints) {
  if (id == 0) return;
  gather(project, scratch, dab, brush, constraints);
  StackGrid& grid = project.stack_grid_mut(kind);
  const float s = unit(strength);
  for (const CellWeight& c : scratch) {
    // The cap keeps the step within a byte's range; at 255 no alpha can exceed it, so the id is
    // removed outright.
    const int32_t step = std::min(alpha_of(c.weight, s), 255);
    if (step <= 0) continue;
    const uint32_t cell = static_cast<uint32_t>(index_of_cell(project, c));
    // Tells lowering from removal. With a step of 64, an alpha of 100 is lowered to 36, while an
    // alpha of 64 or less would reach 0 and is removed. It also stays false when the cell does not
    // hold the id.
    bool lower = false;
    for (const LayerInst& inst : grid.get(cell)) lower |= inst.id == id && inst.alpha > step;
    if (!lower) {
      grid.remove_layer(cell, id);
      continue;
    }
    grid.update(cell, [&](LayerStack& st) {
      for (LayerInst& inst : st) {
        if (inst.id == id) inst.alpha = static_cast<uint8_t>(inst.alpha - step);
      }
    });
  }
}

uint64_t apply_paint_cells(TerrainProject& project, std::span<const CellWeight> cells, const PaintTarget& target) {
  return counting_faults(project, [&] {
    // The visit sits outside the loop, so the target's type is resolved once for the whole list.
    // An alternative added to PaintTarget would fall into the last branch, which expects `kind`
    // and `id` members.
    std::visit(
        [&](const auto& t) {
          using T = std::decay_t<decltype(t)>;
          for (const CellWeight& c : cells) {
            const uint64_t i = index_of_cell(project, c);
            if constexpr (std::is_same_v<T, MaterialTarget>) {
              if (project.surface_at(i) != t.index) project.set_surface_at(i, t.index);
            } else if constexpr (std::is_same_v<T, BiomeTarget>) {
              if (project.biome_at(i) != t.index) project.set_biome_at(i, t.index);
            } else if (t.id != 0) {
              project.stack_grid_mut(t.kind).add_layer(static_cast<uint32_t>(i), t.id, 255);
            }
          }
        },
        target);
  });
}

void annotation_paint_cell(TerrainProject& project, uint64_t x, uint64_t z, uint8_t id, bool erase) {
  if (x >= project.width || z >= project.depth || id == 0) return;
  const uint32_t cell = static_cast<uint32_t>(x + z * project.width);
  const StackSpan now = project.stack_at(LayerKind::Annotation, cell);
  // A cell that already holds exactly this mark, or has nothing to erase, returns before the
  // mutable grid is requested.
  if (!erase && now.size() == 1 && now[0] == LayerInst{id, 255}) return;
  if (erase && now.empty()) return;
  StackGrid& grid = project.stack_grid_mut(LayerKind::Annotation);
  grid.update(cell, [&](LayerStack& st) {
    st.clear();
    if (!erase) st.push_back(LayerInst{id, 255});
  });
}

}  // namespace quarrend::core::paint_ops
