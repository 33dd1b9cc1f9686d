// The selection tool's model: installing, bounds, stamping, the drawing rule and the history step.
#include "app/map_tools/select_tool/select_tool.hpp"

#include "core/edit/brushes/constraint_eval.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::selection {
namespace {

using Cells = core::brush::SelectionCells;

void mark_bounds(render::TerrainRenderer* renderer, const std::optional<core::SelectionBounds>& b) {
  if (renderer && b) renderer->mark_selection_dirty_rect(b->min_x, b->min_z, b->max_x, b->max_z);
}

void mark_box(render::TerrainRenderer* renderer, int64_t x0, int64_t z0, int64_t x1, int64_t z1) {
  if (!renderer || x1 < 0 || z1 < 0) return;
  renderer->mark_selection_dirty_rect(static_cast<uint64_t>(std::max<int64_t>(x0, 0)),
                                      static_cast<uint64_t>(std::max<int64_t>(z0, 0)), static_cast<uint64_t>(x1),
                                      static_cast<uint64_t>(z1));
}

// A private copy of the selection sized to the map, for one frame's stamping.
std::shared_ptr<core::SelectionMask> writable_copy(const AppContext& ctx) {
  const auto w = static_cast<uint32_t>(ctx.project->width), d = static_cast<uint32_t>(ctx.project->depth);
  const Cells& m = ctx.selection.mask;
  if (m && m->width() == w && m->depth() == d) return std::make_shared<core::SelectionMask>(*m);
  return std::make_shared<core::SelectionMask>(w, d);
}

}  // namespace

void set_selection(AppContext& ctx, render::TerrainRenderer* renderer, Cells mask) {
  mark_bounds(renderer, selection_bounds(ctx));
  ctx.selection.mask = std::move(mask);
  ++ctx.selection_revision;
  mark_bounds(renderer, selection_bounds(ctx));
}

std::optional<core::SelectionBounds> selection_bounds(AppContext& ctx) {
  std::optional<SelectionBoundsCache>& cache = ctx.selection.bounds_cache;
  if (!cache || cache->generation != ctx.selection_revision) {
    cache = SelectionBoundsCache{ctx.selection_revision,
                                 ctx.selection.mask ? ctx.selection.mask->bounds() : std::nullopt};
  }
  return cache->value;
}

bool selection_contains(const AppContext& ctx, int64_t x, int64_t z) {
  if (!ctx.project || !ctx.selection.mask || x < 0 || z < 0) return false;
  if (x >= static_cast<int64_t>(ctx.project->width) || z >= static_cast<int64_t>(ctx.project->depth)) return false;
  return ctx.selection.mask->contains(static_cast<uint32_t>(x + z * static_cast<int64_t>(ctx.project->width)));
}

void stamp_cell(core::SelectionMask& mask, uint64_t& generation, const core::TerrainProject& project, int64_t x,
                int64_t z, bool remove, const core::brush::ConstraintSet& constraints) {
  if (x < 0 || z < 0 || x >= static_cast<int64_t>(project.width) || z >= static_cast<int64_t>(project.depth)) return;
  const auto ux = static_cast<uint32_t>(x), uz = static_cast<uint32_t>(z);
  if (remove) {
    if (mask.erase(ux, uz)) ++generation;
    return;
  }
  if (!core::brush::cell_passes(project, ux, uz, constraints)) return;
  ++generation;
  mask.insert(ux, uz);
}

core::brush::ConstraintSet without_selection_rows(core::brush::ConstraintSet set) {
  std::erase_if(set.constraints, [](const core::brush::Constraint& c) {
    return std::holds_alternative<core::brush::resolved::Selection>(c);
  });
  return set;
}

void select_frame(AppContext& ctx, render::TerrainRenderer* renderer, SelectShape shape, uint32_t radius,
                  const SelectInput& in, const core::brush::ConstraintSet& constraints) {
  SelectionState& s = ctx.selection;
  if (!ctx.project) return;
  const core::TerrainProject& project = *ctx.project;
  if ((in.primary || in.secondary) && !s.drawing && in.over_view) {
    s.drawing = true;
    s.removing = in.secondary && !in.primary;
    s.drag_start = in.hovered;
    s.lasso_points.clear();
    if (shape == SelectShape::Lasso && in.hovered) s.lasso_points.push_back(*in.hovered);
  }
  if (!s.drawing) return;
  if (shape == SelectShape::Circle && in.hovered) {
    auto next = writable_copy(ctx);
    const auto r = static_cast<int64_t>(std::max<uint32_t>(radius, 1));
    const auto [hx, hz] = *in.hovered;
    for (int64_t dz = -r; dz <= r; ++dz) {
      for (int64_t dx = -r; dx <= r; ++dx) {
        if (dx * dx + dz * dz <= r * r) stamp_cell(*next, ctx.selection_revision, project, hx + dx, hz + dz, s.removing, constraints);
      }
    }
    s.mask = std::move(next);
    mark_box(renderer, hx - r, hz - r, hx + r, hz + r);
  } else if (shape == SelectShape::Lasso && in.hovered && (s.lasso_points.empty() || s.lasso_points.back() != *in.hovered)) {
    s.lasso_points.push_back(*in.hovered);
  }
  if (in.primary || in.secondary) return;

  // Released: the rectangle or the lasso lands now.
  if (shape == SelectShape::Rectangle && s.drag_start && in.hovered) {
    const int64_t x0 = std::min(s.drag_start->first, in.hovered->first), x1 = std::max(s.drag_start->first, in.hovered->first);
    const int64_t z0 = std::min(s.drag_start->second, in.hovered->second), z1 = std::max(s.drag_start->second, in.hovered->second);
    auto next = writable_copy(ctx);
    for (int64_t z = z0; z <= z1; ++z) {
      for (int64_t x = x0; x <= x1; ++x) stamp_cell(*next, ctx.selection_revision, project, x, z, s.removing, constraints);
    }
    s.mask = std::move(next);
    mark_box(renderer, x0, z0, x1, z1);
  } else if (shape == SelectShape::Lasso && s.lasso_points.size() >= 3) {
    auto next = writable_copy(ctx);
    int64_t x0 = INT64_MAX, z0 = INT64_MAX, x1 = INT64_MIN, z1 = INT64_MIN;
    for (const auto& [x, z] : s.lasso_points) {
      x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
    }
    for (const core::CellRun& run : core::lasso_fill(s.lasso_points)) {
      for (int64_t x = run.x0; x <= run.x1; ++x) stamp_cell(*next, ctx.selection_revision, project, x, run.z, s.removing, constraints);
    }
    s.mask = std::move(next);
    mark_box(renderer, x0, z0, x1, z1);
  }
  s.drag_start.reset();
  s.lasso_points.clear();
  s.drawing = false;
  s.removing = false;
}

bool clear_selection(AppContext& ctx, render::TerrainRenderer* renderer) {
  if (ctx.selection.empty()) return false;
  mark_bounds(renderer, selection_bounds(ctx));
  // Constraint sets and history steps built from the selection keep their own shared copy.
  ctx.selection.mask.reset();
  ++ctx.selection_revision;
  return true;
}

bool selection_history_step(AppContext& ctx, render::TerrainRenderer* renderer, bool redo,
                            const std::function<void()>& step_terrain) {
  SelectionUndo& h = ctx.selection.history;
  std::vector<SelStep>& from = redo ? h.redo : h.undo;
  std::vector<SelStep>& to = redo ? h.undo : h.redo;
  if (from.empty()) return false;
  SelStep step = std::move(from.back());
  from.pop_back();
  SelStep reverse{false, 0, ctx.selection.mask};
  if (step.tied && step.terrain_revision == ctx.project_revision) {
    step_terrain();
    reverse.tied = true;
    reverse.terrain_revision = ctx.project_revision;
  }
  to.push_back(std::move(reverse));
  set_selection(ctx, renderer, std::move(step.mask));
  h.last = ctx.selection.mask;
  return true;
}

}  // namespace quarrend::app::selection
