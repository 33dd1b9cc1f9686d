// The path tools at the application's level (see path_tool.hpp).
//
// Sections: view input · applying · history and adoption.
#include "app/map_tools/paths/path_tool.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/kit/view_kit/viewport_helpers.hpp"
#include "core/project/layer_management.hpp"
#include "core/curve/curve_cells.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/edit/paint_ops.hpp"
#include "core/layers/annotations.hpp"
#include "core/numeric.hpp"
#include "core/river/carve.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::paths {

// ---- view input ---------------------------------------------------------------------------------

Projector projector_for(const ViewContext& view, std::shared_ptr<const core::TerrainProject> project) {
  if (const auto* map = std::get_if<MapTransform>(&view)) {
    const MapTransform m = *map;
    return [m](float x, float z, float lift) -> std::optional<ImVec2> {
      return ImVec2(m.origin_x + x * m.points_per_cell, m.origin_y + (z + lift) * m.points_per_cell);
    };
  }
  const View3dContext v = std::get<View3dContext>(view);
  return [v, project](float x, float z, float lift) -> std::optional<ImVec2> {
    if (!project) return std::nullopt;
    const int64_t cx = core::saturating_cast<int64_t>(std::floor(x));
    const int64_t cz = core::saturating_cast<int64_t>(std::floor(z));
    const float y = viewport_helpers::ground_level(*project, cx, cz) - lift;
    return viewport_helpers::project_to_screen(v.view_proj, v.min, v.max, x, y, z);
  };
}

void view_input(PathsState& s, bool curve, const AppContext& ctx, const ViewResponse& response, const ViewContext& view,
                std::optional<std::array<float, 2>> pointer_cell) {
  if (!ctx.project) return;
  PathInput in;
  in.hovered = response.hovered;
  in.contains_pointer = response.contains_pointer;
  in.secondary_clicked = response.secondary_clicked;
  in.primary_down = response.primary_down;
  in.dragged = response.dragged;
  in.ctrl = ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeySuper;
  in.pointer = hover_pointer();
  in.pointer_cell = pointer_cell;
  handle_input(active(s, curve), in, projector_for(view, ctx.project), EditLimits::of(*ctx.project, !curve));
}

// ---- applying -----------------------------------------------------------------------------------

namespace {

struct CurveTarget {
  core::paint_ops::PaintTarget paint;
  core::SparseTarget capture;
};

std::optional<CurveTarget> curve_target(const core::TerrainProject& p, const ActiveLayer& layer) {
  namespace po = core::paint_ops;
  if (const auto* m = std::get_if<active::Material>(&layer)) {
    const uint64_t count = p.materials.size();
    const uint64_t index = count == 0 ? 0 : std::min<uint64_t>(m->index, count - 1);
    return CurveTarget{po::MaterialTarget{static_cast<uint8_t>(std::min<uint64_t>(index, 255))},
                       core::SparseTarget::surface()};
  }
  if (const auto* b = std::get_if<active::Biome>(&layer)) {
    return CurveTarget{po::BiomeTarget{static_cast<uint8_t>(std::min<uint64_t>(b->index, 255))},
                       core::SparseTarget::biome()};
  }
  if (const auto* st = std::get_if<active::Stack>(&layer)) {
    const uint64_t id = std::min<uint64_t>({st->id, core::layer_count(p, st->kind), 255});
    if (id == 0) return std::nullopt;
    return CurveTarget{po::LayerTarget{st->kind, static_cast<uint8_t>(id)}, core::SparseTarget::stacks(st->kind)};
  }
  return std::nullopt;
}

std::vector<std::span<const core::PathPoint>> spans_of(const std::vector<std::vector<core::PathPoint>>& lists) {
  return {lists.begin(), lists.end()};
}

void mark_area(AppContext& ctx, render::TerrainRenderer* renderer, const core::CellRect& r) {
  if (renderer) renderer->mark_dirty_rect(r.x0, r.z0, r.x1, r.z1);
  mark_regions_dirty(ctx, r.x0, r.z0, r.x1, r.z1);
  ++ctx.project_revision;
  ctx.node_inputs_changed = true;
  ctx.dirty = true;
}

void apply_river(PathsState& s, AppContext& ctx, core::TerrainProject& p, const ApplyDeps& deps) {
  if (!ctx.can_copy_project()) return;
  Result<core::TerrainProject> before = p.clone();
  if (!before) {
    ctx.set_status(before.error().to_string());
    return;
  }
  const std::vector<std::vector<core::PathPoint>> lists = resolved_all(s.river.branches);
  const std::vector<std::span<const core::PathPoint>> spans = spans_of(lists);
  const std::optional<core::CellRect> rect = core::river::apply_river(p, spans, s.river.defaults);
  if (!rect) {
    ctx.set_status(ctx.locale.get("river.nothing").str());
    return;
  }
  core::Losses losses;
  const bool pushed = ctx.undo.push_diff(*before, p, &losses).has_value();
  p.range_dirty = true;
  refresh_height_range(ctx, p);
  mark_area(ctx, deps.renderer, *rect);
  consume_path(s, false, pushed ? ctx.undo.last_id() : std::nullopt);
  ctx.set_status(ctx.locale.get("river.applied").str());
  if (std::string lost = undo_loss_text(ctx, losses, 0); !lost.empty()) ctx.set_status(std::move(lost));
}

void apply_curve(PathsState& s, AppContext& ctx, core::TerrainProject& p, const ApplyDeps& deps) {
  const std::optional<CurveTarget> target = curve_target(p, deps.layer);
  if (!target) {
    ctx.set_status(ctx.locale.get("curve.no_layer").str());
    return;
  }
  const std::vector<std::vector<core::PathPoint>> lists = resolved_all(s.curve.branches);
  const std::vector<std::span<const core::PathPoint>> spans = spans_of(lists);
  const core::brush::ConstraintSet constraints = deps.constraints ? deps.constraints() : core::brush::ConstraintSet{};
  const std::vector<core::CellWeight> cells = core::curve::curve_cells(p, spans, s.curve.defaults, constraints);
  if (cells.empty()) {
    ctx.set_status(ctx.locale.get("curve.nothing").str());
    return;
  }
  const std::optional<uint64_t> newest_before = ctx.undo.last_id();
  if (!ctx.undo.capturing()) ctx.undo.begin_sparse(target->capture);
  ctx.undo.capture_scratch(p, cells);
  const uint64_t lost_writes = core::paint_ops::apply_paint_cells(p, cells, target->paint);
  core::CellRect box{cells.front().x, cells.front().z, cells.front().x, cells.front().z};
  for (const core::CellWeight& c : cells) {
    box.x0 = std::min(box.x0, c.x);
    box.x1 = std::max(box.x1, c.x);
    box.z0 = std::min(box.z0, c.z);
    box.z1 = std::max(box.z1, c.z);
  }
  ctx.undo.record_rect(box.x0, box.z0, box.x1, box.z1);
  const core::Losses losses = ctx.undo.end_stroke(p);
  core::compact_stacks(p);
  mark_area(ctx, deps.renderer, box);
  const std::optional<uint64_t> newest = ctx.undo.last_id();
  const bool pushed = newest && newest != newest_before;
  consume_path(s, true, pushed ? newest : std::nullopt);
  ctx.set_status(ctx.locale.get("curve.applied").str());
  if (std::string lost = undo_loss_text(ctx, losses, lost_writes); !lost.empty()) ctx.set_status(std::move(lost));
}

}  // namespace

void apply_path_tool(PathsState& s, bool curve, AppContext& ctx, const ApplyDeps& deps) {
  if (deps.export_running || !ctx.project || !has_applicable_branch(active(s, curve))) return;
  // A job holding the project would make the edit land on a copy the interface then swaps in
  // under the job (a save ending later would clear the unsaved flag over a file without it):
  // refused, the path kept.
  core::TerrainProject* p = ctx.project_mut();
  if (!p) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return;
  }
  if (curve) apply_curve(s, ctx, *p, deps);
  else apply_river(s, ctx, *p, deps);
}

void consume_path(PathsState& s, bool curve, std::optional<uint64_t> undo_id) {
  PathToolState& tool = active(s, curve);
  std::vector<core::PathBranch> taken = std::move(tool.branches);
  tool.install({});
  if (!undo_id) return;
  if (s.applied.size() >= PathsState::kAppliedLimit) s.applied.pop_front();
  s.applied.push_back(AppliedPath{std::move(taken), *undo_id, curve});
}

void sync_applied_path(PathsState& s, std::optional<uint64_t> undo_id, bool redo) {
  if (!undo_id) return;
  const auto it = std::find_if(s.applied.begin(), s.applied.end(),
                               [&](const AppliedPath& a) { return a.undo_id == *undo_id; });
  if (it == s.applied.end()) return;
  active(s, it->is_curve).install(redo ? std::vector<core::PathBranch>{} : it->branches);
}

// ---- history and adoption ---------------------------------------------------------------------------

bool history_step(PathsState& s, bool curve, AppContext& ctx, bool redo) {
  PathToolState& tool = active(s, curve);
  std::vector<PathSnapshot>& from = redo ? tool.undo.redo : tool.undo.undo;
  std::vector<PathSnapshot>& to = redo ? tool.undo.undo : tool.undo.redo;
  if (from.empty()) return false;
  PathSnapshot now = tool.snapshot();
  PathSnapshot popped = std::move(from.back());
  from.pop_back();
  to.push_back(std::move(now));
  tool.undo.last = popped;
  tool.restore(popped);
  ctx.dirty = true;
  ctx.set_status(ctx.locale.get(redo ? "path.redone" : "path.undone").str());
  return true;
}

bool commit_both(PathsState& s, bool pointer_down) {
  const bool river = s.river.commit(pointer_down);
  const bool curve = s.curve.commit(pointer_down);
  return river || curve;
}

void adopt_project_paths(PathsState& s, const core::TerrainProject& project) {
  const auto take = [](PathToolState& tool, const core::PathSet& set) {
    tool.defaults = set.defaults;
    tool.install(set.branches);
    tool.press_latched = false;
  };
  take(s.curve, project.curve_paths);
  take(s.river, project.river_paths);
}

core::PathSet live_set(const PathToolState& tool) { return core::PathSet{tool.branches, tool.defaults}; }

}  // namespace quarrend::app::paths
