// The selection tool's model: installing a selection, its cached bounds, stamping cells under the
// tool constraints, and the per-frame pointer rule that draws rectangles, circular brush strokes
// and lassos (primary adds, secondary alone removes). Every cell added (also one already
// present), every cell removed and every replacement bumps the context's selection revision,
// which the bounds cache and the node graph compare against.
//
// UI thread only. The views turn their response into a `SelectInput`; nothing here reads the GUI.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/kit/shell/app_context.hpp"
#include "core/layers/constraints.hpp"

namespace quarrend::render {
struct TerrainRenderer;
}

namespace quarrend::app::selection {

// One frame's pointer facts for the tool.
struct SelectInput {
  bool primary = false;
  bool secondary = false;
  bool over_view = false;
  std::optional<std::pair<int64_t, int64_t>> hovered;
};

// Replaces the selection: the old and the new bounds are marked for the highlight, the revision
// bumped and the bounds cache refreshed.
void set_selection(AppContext& ctx, render::TerrainRenderer* renderer, core::brush::SelectionCells mask);
// The selected cells' bounds, scanned only when the revision moved since the last scan.
std::optional<core::SelectionBounds> selection_bounds(AppContext& ctx);
bool selection_contains(const AppContext& ctx, int64_t x, int64_t z);

// Adds or removes one cell of `mask` (cells off the map are ignored); an added cell must pass the
// constraints. Bumps `generation` as the selection revision rule says.
void stamp_cell(core::SelectionMask& mask, uint64_t& generation, const core::TerrainProject& project, int64_t x,
                int64_t z, bool remove, const core::brush::ConstraintSet& constraints);

// The tool constraints without the rows that test the selection itself.
core::brush::ConstraintSet without_selection_rows(core::brush::ConstraintSet set);

// One frame of drawing: starts a shape on a press over the view, paints the circle or gathers the
// lasso while drawing, and stamps the rectangle or the lasso on release. `radius` is the brush
// radius (at least 1).
void select_frame(AppContext& ctx, render::TerrainRenderer* renderer, SelectShape shape, uint32_t radius,
                  const SelectInput& in, const core::brush::ConstraintSet& constraints);

// Empties a non-empty selection (old bounds marked, revision bumped); false when it was empty.
bool clear_selection(AppContext& ctx, render::TerrainRenderer* renderer);

// Steps the selection history (Undo or Redo) when it has a step. `terrain_revision` is the
// context's terrain change counter; `step_terrain` steps the terrain history the same way and is
// called only for a step tied to the terrain still at that revision. False when there was no step.
bool selection_history_step(AppContext& ctx, render::TerrainRenderer* renderer, bool redo,
                            const std::function<void()>& step_terrain);

}  // namespace quarrend::app::selection
