#include "app/map_tools/tools/brush_stroke.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <variant>

#include "app/kit/document/document.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/project/layer_management.hpp"
#include "core/edit/brush_ops.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/edit/erosion_brush.hpp"
#include "core/edit/paint_ops.hpp"
#include "core/edit/undo/sea_step.hpp"
#include "core/edit/water_ops.hpp"
#include "core/layers/annotations.hpp"
#include "core/numeric.hpp"

namespace quarrend::app::tools {

const core::brush::Brush* current_brush(const std::vector<core::brush::BrushGroup>& groups, size_t group,
                                        size_t index) {
  if (group < groups.size()) {
    const std::vector<core::brush::Brush>& brushes = groups[group].brushes;
    if (index < brushes.size()) return &brushes[index];
  }
  if (groups.empty() || groups.front().brushes.empty()) return nullptr;
  // The first group's second brush; a group of one offers its only brush.
  const std::vector<core::brush::Brush>& first = groups.front().brushes;
  return &first[first.size() > 1 ? 1 : 0];
}

const core::brush::Brush* current_brush(const ToolsState& tools) {
  return current_brush(tools.brush_groups, tools.brush_group_index, tools.brush_index);
}
namespace {

using core::brush::Brush;
using core::brush::ConstraintSet;

constexpr float kRadiansPerDegree = 0.017453292f;

// An angle in degrees reduced into [0, 360).
float within_turn(float degrees) {
  const float r = std::fmod(degrees, 360.0f);
  return r < 0.0f ? r + 360.0f : r;
}

// How a brush dab records its before-values, and into which undo plane.
enum class Capture : uint8_t { Cells, Rect, Tiles };
struct CapturePlan {
  std::optional<core::SparseTarget> target;  // none: a whole-tile capture
  Capture capture = Capture::Cells;
};

CapturePlan capture_plan(Tool tool, const ActiveLayer& layer) {
  if (tool == Tool::Raise || tool == Tool::Smooth || tool == Tool::Flatten) return {core::SparseTarget::heights()};
  if (std::holds_alternative<active::Material>(layer)) return {core::SparseTarget::surface()};
  if (const auto* s = std::get_if<active::Stack>(&layer)) return {core::SparseTarget::stacks(s->kind)};
  if (std::holds_alternative<active::Biome>(layer)) return {core::SparseTarget::biome(), Capture::Rect};
  // Erasing everything may touch every plane of a cell: whole tiles. With a liquid (or, for paint
  // and spray, nothing) no operation runs; the heights plane is opened so the stroke still has one.
  if (tool == Tool::Eraser && std::holds_alternative<active::NoLayer>(layer)) return {std::nullopt, Capture::Tiles};
  return {core::SparseTarget::heights(), Capture::Tiles};
}

// The display colour of stack layer `id` (1-based) of a kind; none outside its list.
std::optional<core::Rgb> stack_layer_color(const core::TerrainProject& p, core::LayerKind kind, uint64_t id) {
  if (id == 0 || id > core::layer_count(p, kind)) return std::nullopt;
  const size_t i = id - 1;
  switch (kind) {
    case core::LayerKind::GroundCover: return p.ground_covers[i].color;
    case core::LayerKind::Object: return p.object_layers[i].color;
    case core::LayerKind::Resource: return p.resource_layers[i].color;
    case core::LayerKind::Feature: return p.feature_layers[i].color;
    case core::LayerKind::Combined: return p.combined_layers[i].color;
    case core::LayerKind::Annotation: return core::ANNOTATION_PALETTE[i].color;
  }
  return std::nullopt;
}

uint8_t limited_material(const core::TerrainProject& p, uint64_t index) {
  const uint64_t count = p.materials.size();
  return static_cast<uint8_t>(std::min<uint64_t>(count == 0 ? 0 : std::min(index, count - 1), 255));
}

uint8_t limited_stack_id(const core::TerrainProject& p, core::LayerKind kind, uint64_t id) {
  return static_cast<uint8_t>(std::min<uint64_t>({id, core::layer_count(p, kind), 255}));
}

// One side of a dab's rectangle: the centre ± the half extent, clipped to [0, size - 1].
std::pair<uint64_t, uint64_t> dab_span(int64_t c, uint64_t h, uint64_t size) {
  const int64_t reach = static_cast<int64_t>(std::min<uint64_t>(h, uint64_t{1} << 40));
  const int64_t lo = std::max<int64_t>(c - reach, 0);
  const int64_t hi = std::min<int64_t>(std::max<int64_t>(c + reach, 0), static_cast<int64_t>(size) - 1);
  return {static_cast<uint64_t>(std::min(lo, static_cast<int64_t>(size) - 1)), static_cast<uint64_t>(hi)};
}

void mark_edited_rect(AppContext& ctx, render::TerrainRenderer& renderer, const core::CellRect& r) {
  renderer.mark_dirty_rect(r.x0, r.z0, r.x1, r.z1);
  document::mark_regions_dirty(ctx, r.x0, r.z0, r.x1, r.z1);
}

void water_dab(AppContext& ctx, const DabDeps& deps, core::TerrainProject& p, Tool tool, uint8_t fluid, int64_t x,
               int64_t z, uint64_t cx, uint64_t cz, bool secondary) {
  namespace w = core::water_ops;
  core::WaterResult result;
  std::string_view done;
  std::string_view nothing;
  const int16_t sea = p.water_level;
  if (tool == Tool::FloodFill && !secondary) {
    result = w::flood_fill_journaled(p, cx, cz, w::next_fill_level(p, cx, cz), fluid);
    done = "brush_stroke.flooded";
    nothing = "brush_stroke.nothing_to_flood";
  } else if (tool == Tool::FloodFill) {
    result = w::lower_water_journaled(p, cx, cz);
    done = "brush_stroke.lowered_water";
    nothing = "brush_stroke.no_water";
  } else if (!secondary) {
    result = w::drain_water_journaled(p, cx, cz);
    done = "brush_stroke.drained";
    nothing = "brush_stroke.no_water";
  } else {
    result = w::rewet_water_journaled(p, cx, cz);
    done = "brush_stroke.rewet";
    nothing = "brush_stroke.no_dry_area";
  }
  const std::string sx = std::to_string(x);
  const std::string sz = std::to_string(z);
  const std::array<std::string_view, 2> args{sx, sz};
  // A lower of the sea moves its level and no cell: without its own step, Ctrl+Z took the step
  // before it back instead.
  if (std::optional<core::UndoDiff> step = core::sea_level_step(p, sea)) ctx.undo.push(std::move(*step));
  commit_water_op(ctx, deps.renderer, result.journal, done, nothing, args);
  // Cells in tiles that could not be read were left as they were: the step cannot hold them.
  if (result.faulted_cells != 0) ctx.set_status(undo_loss_text(ctx, core::Losses{result.faulted_cells, 0}, 0));
}

void erosion_dab(ToolsState& tools, AppContext& ctx, const DabDeps& deps, core::TerrainProject& p, int64_t x,
                 int64_t z) {
  const core::erosion::ErosionParams params{ctx.options.erosion_strength, ctx.options.erosion_smoothing,
                                            ctx.options.erosion_concavity, ctx.options.erosion_deposition,
                                            static_cast<float>(p.water_level), 1.0f};
  const Brush* chosen = current_brush(tools);
  if (!chosen) return;
  const Brush brush = *chosen;
  ensure_near_field(tools, ctx, !tools.stroke_open);
  const ConstraintSet constraints = build_constraints(tools, ctx);
  const float rotation = ctx.options.brush_rotation * kRadiansPerDegree;
  const uint64_t radius = std::max<uint64_t>(ctx.options.brush_radius, 1);
  const std::optional<core::CellRect> rect = core::erosion_rect(p, x, z, brush, radius, rotation);
  if (!rect) return;
  if (!tools.stroke_open) {
    ctx.undo.begin_sparse(core::SparseTarget::heights());
    tools.stroke_open = true;
  }
  ctx.undo.capture_rect(p, rect->x0, rect->z0, rect->x1, rect->z1);
  const core::ErosionDab dab{x, z, radius, ctx.options.brush_intensity / 100.0f, rotation};
  if (!core::apply_erosion_dab(p, *rect, dab, params, brush, constraints)) return;
  ctx.undo.record_rect(rect->x0, rect->z0, rect->x1, rect->z1);
  ctx.dirty = true;
  mark_edited_rect(ctx, deps.renderer, *rect);
  ctx.set_status(ctx.locale.getf("status.erosion_applied", {""}));
}

// Dabs whose square holds at least this many cells are walked rather than listed when they can
// be: below it the list is a few hundred kilobytes, in cache, and the stroke keeps it.
constexpr uint64_t kWalkedDabCells = uint64_t{1} << 16;

// Whether a dab of the tool with half extent h changes heights cell by cell over its footprint,
// so that it can be captured and changed row by row without listing its cells: a big raise or
// flatten without constraints.
bool walks_footprint(Tool tool, const ConstraintSet& constraints, uint64_t h) {
  const uint64_t side = 2 * std::min<uint64_t>(h, uint64_t{1} << 30) + 1;
  return (tool == Tool::Raise || tool == Tool::Flatten) && constraints.constraints.empty() &&
         side * side >= kWalkedDabCells;
}

// The operation of a brush dab; returns the cell writes lost to unreadable tiles. `gathered`: the
// scratch list holds the dab's cells; `walked`: the dab's footprint is walked instead.
uint64_t brush_operation(ToolsState& tools, const AppContext& ctx, core::TerrainProject& p, int64_t x, int64_t z,
                         uint64_t cx, uint64_t cz, bool secondary, uint64_t radius, float rotation,
                         const Brush& brush, const ConstraintSet& constraints, bool gathered, bool walked) {
  namespace b = core::brush_ops;
  namespace po = core::paint_ops;
  const DabScale scale = dab_scale(ctx.options.brush_intensity);
  std::vector<core::CellWeight>& cells = tools.scratch.cell_scratch;
  const po::Dab dab{x, z, radius, rotation};
  const b::DabSpot spot{x, z, radius, rotation};
  const auto raise = [&](float delta) {
    return walked ? b::raise_dab(p, cells, spot, brush, constraints, delta) : b::raise_scratch(p, cells, delta);
  };
  switch (tools.tool) {
    case Tool::Raise: return raise(secondary ? -scale.delta : scale.delta);
    case Tool::Smooth:
      if (!secondary) return b::smooth_scratch(p, cells, scale.delta);
      return b::apply_rough_masked(p, cells, x, z, radius, brush, constraints, scale.delta, rotation);
    case Tool::Flatten: {
      if (secondary) return raise(-scale.delta);
      const int16_t target = tools.flatten_target.value_or(p.get(cx, cz));
      if (walked) return b::flatten_dab(p, cells, spot, brush, constraints, target, scale.delta);
      return b::flatten_scratch(p, cells, target, scale.delta);
    }
    default: break;
  }
  const bool spray = tools.tool == Tool::SprayCan;
  const bool eraser = tools.tool == Tool::Eraser;
  const ActiveLayer& layer = tools.active_layer;
  if (const auto* m = std::get_if<active::Material>(&layer)) {
    const uint8_t index = limited_material(p, m->index);
    if (eraser) return po::apply_erase_material(p, cells, dab, index, brush, scale.strength, constraints, false, 0);
    if (!spray && !secondary) return po::paint_material_cells(p, cells, index, scale.strength);
    if (!spray) return po::apply_erase_material(p, cells, dab, index, brush, scale.strength, constraints, false, 0);
    ++tools.spray_counter;
    if (!secondary) {
      return po::apply_spray_masked(p, cells, dab, index, scale.density, brush, constraints, tools.spray_counter);
    }
    return po::apply_erase_material(p, cells, dab, index, brush, scale.density, constraints, true, tools.spray_counter);
  }
  if (const auto* bi = std::get_if<active::Biome>(&layer)) {
    const uint8_t index = static_cast<uint8_t>(std::min<uint64_t>(bi->index, 255));
    if (eraser || (!spray && secondary)) return po::erase_biome(p, dab, index, brush, scale.strength, false, 0);
    if (!spray) return po::paint_biome(p, dab, index, brush, scale.strength, false, 0);
    ++tools.spray_counter;
    if (!secondary) return po::paint_biome(p, dab, index, brush, scale.density, true, tools.spray_counter);
    return po::erase_biome(p, dab, index, brush, scale.density, true, tools.spray_counter);
  }
  if (const auto* s = std::get_if<active::Stack>(&layer)) {
    const uint8_t id = limited_stack_id(p, s->kind, s->id);
    if (eraser) {
      po::apply_paint_layer_erase(p, cells, s->kind, dab, id, scale.strength, brush, constraints);
    } else {
      paint_stack_layer(tools, p, s->kind, x, z, radius, id, rotation, scale.strength, secondary, brush, constraints,
                        gathered);
    }
    return 0;
  }
  if (eraser && std::holds_alternative<active::NoLayer>(layer)) {
    return po::apply_erase_all(p, cells, dab, brush, constraints, scale.strength);
  }
  return 0;  // a liquid, or nothing to paint with
}

void brush_dab(ToolsState& tools, AppContext& ctx, const DabDeps& deps, core::TerrainProject& p, int64_t x, int64_t z,
               uint64_t cx, uint64_t cz, bool secondary) {
  const CapturePlan plan = capture_plan(tools.tool, tools.active_layer);
  // The first dab of a stroke computes the Near rows' masks afresh; later dabs reuse them.
  const bool first = !tools.stroke_open;
  if (first) {
    if (plan.target) {
      ctx.undo.begin_sparse(*plan.target);
    } else if (!ctx.undo.capturing()) {
      ctx.undo.begin_tiles();
    }
    // Every brush tool takes the level, so a flatten stroke keeps the one it started with.
    tools.flatten_target = p.get(cx, cz);
    tools.stroke_open = true;
  }
  const Brush* chosen = current_brush(tools);
  if (!chosen) return;
  const Brush brush = *chosen;
  ensure_near_field(tools, ctx, first);
  const ConstraintSet constraints = build_constraints(tools, ctx);
  const float rotation = ctx.options.brush_rotation * kRadiansPerDegree;
  const uint64_t radius = std::max<uint64_t>(ctx.options.brush_radius, 1);
  const uint64_t h = core::brush_ops::half_extent(brush, radius, rotation);
  const auto [x0, x1] = dab_span(x, h, p.width);
  const auto [z0, z1] = dab_span(z, h, p.depth);
  bool gathered = false;
  const bool walked = plan.capture == Capture::Cells && walks_footprint(tools.tool, constraints, h);
  switch (plan.capture) {
    case Capture::Tiles: ctx.undo.capture_tiles_rect(p, x0, z0, x1, z1); break;
    case Capture::Rect: ctx.undo.capture_rect(p, x0, z0, x1, z1); break;
    case Capture::Cells:
      if (walked) {
        // The same cells as the listed capture, a row at a time: a brush thousands of cells
        // across would list tens of millions.
        core::brush_ops::footprint_rows(p, {x, z, radius, rotation}, brush,
                                        [&](uint64_t row, uint64_t first, std::span<const float> weights) {
                                          ctx.undo.capture_row(p, row, first, weights);
                                        });
        break;
      }
      core::brush_ops::brush_cells(p, tools.scratch.cell_scratch, x, z, radius, brush, constraints, rotation);
      ctx.undo.capture_scratch(p, tools.scratch.cell_scratch);
      gathered = true;
      break;
  }
  const uint64_t dropped = brush_operation(tools, ctx, p, x, z, cx, cz, secondary, radius, rotation, brush,
                                           constraints, gathered, walked);
  // A capture by cells or by rectangle has met every unreadable cell this dab writes and counts
  // each of them once in the stroke's losses: adding the dropped writes would count them again,
  // once more per dab. A capture by tiles counts the tile instead, so its dropped writes are told.
  if (plan.capture == Capture::Tiles) tools.stroke_lost_writes += dropped;
  ctx.dirty = true;
  mark_edited_rect(ctx, deps.renderer, core::CellRect{x0, z0, x1, z1});
  ctx.undo.record_rect(x0, z0, x1, z1);
  ctx.set_status(ctx.locale.getf("brush_stroke.edited", {std::to_string(x), std::to_string(z)}));
}

}  // namespace

void apply_stroke_actions(ToolsState& tools, AppContext& ctx, const ViewDeps& deps,
                          const view2d::StrokeActions& actions) {
  const DabDeps dab_deps{deps.renderer, deps.pointer_pos};
  if (actions.finish_before) {
    // The stroke that ends is the one before this frame's press: the new one keeps its view.
    const std::optional<ViewKind> owner = tools.stroke.view;
    finish_stroke(tools, ctx);
    tools.stroke.view = owner;
  }
  for (const view2d::Dab& dab : actions.dabs) {
    apply_brush_stroke(tools, ctx, dab_deps, dab.cell.first, dab.cell.second, dab.secondary);
  }
  if (actions.finish) finish_stroke(tools, ctx);
  if (actions.repaint_soon && deps.host) deps.host->request_repaint_after(std::chrono::milliseconds(1));
}

DabScale dab_scale(float intensity_percent) {
  const float fraction = intensity_percent / 100.0f;
  const float strength = std::clamp(fraction, 0.0f, 1.0f);
  return {fraction * 16.0f * 0.2f, strength, 0.1f * strength};
}

bool is_symmetric_tool(Tool tool) {
  switch (tool) {
    case Tool::Raise:
    case Tool::Smooth:
    case Tool::Flatten:
    case Tool::Paint:
    case Tool::SprayCan:
    case Tool::Erosion:
    case Tool::Eraser: return true;
    default: return false;
  }
}

void apply_brush_stroke(ToolsState& tools, AppContext& ctx, const DabDeps& deps, int64_t x, int64_t z,
                        bool secondary) {
  if (!is_symmetric_tool(tools.tool) || !ctx.project) {
    apply_brush_dab(tools, ctx, deps, x, z, secondary);
    return;
  }
  const float rotation = ctx.options.brush_rotation;
  const int64_t width = static_cast<int64_t>(ctx.project->width);
  const int64_t depth = static_cast<int64_t>(ctx.project->depth);
  for (const SymmetryImage& image : tools.symmetry.images(x, z, rotation)) {
    if (image.x < 0 || image.x >= width || image.z < 0 || image.z >= depth) continue;
    ctx.options.brush_rotation = within_turn(image.rotation);
    apply_brush_dab(tools, ctx, deps, image.x, image.z, secondary);
  }
  ctx.options.brush_rotation = rotation;
}

void apply_brush_dab(ToolsState& tools, AppContext& ctx, const DabDeps& deps, int64_t x, int64_t z, bool secondary) {
  const Tool tool = tools.tool;
  if (tool == Tool::None || !ctx.project) return;
  const bool one_cell =
      tool == Tool::Eyedropper || tool == Tool::FloodFill || tool == Tool::Sponge || tool == Tool::SpawnPoint;
  if (!one_cell && !is_symmetric_tool(tool)) return;  // tools of their own input
  if (tool == Tool::Eraser && secondary) return;      // the eraser has no secondary action
  const uint64_t width = ctx.project->width;
  const uint64_t depth = ctx.project->depth;
  const uint64_t cx = static_cast<uint64_t>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(width) - 1));
  const uint64_t cz = static_cast<uint64_t>(std::clamp<int64_t>(z, 0, static_cast<int64_t>(depth) - 1));
  if (tool == Tool::Eyedropper) {
    const bool inside = x >= 0 && z >= 0 && static_cast<uint64_t>(x) < width && static_cast<uint64_t>(z) < depth;
    if (!inside || tools.eyedropper_pick) return;
    const std::array<float, 2> at = deps.pointer.value_or(std::array<float, 2>{0.0f, 0.0f});
    tools.eyedropper_pick = EyedropperPick{x, z, at[0], at[1]};
    tools.eyedropper_guard = true;
    return;
  }
  // Every other tool writes the project: while a job holds it nothing may look edited.
  core::TerrainProject* p = ctx.project_mut();
  if (!p) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return;
  }
  switch (tool) {
    case Tool::FloodFill:
    case Tool::Sponge: water_dab(ctx, deps, *p, tool, tools.flood_fluid, x, z, cx, cz, secondary); return;
    case Tool::Erosion: erosion_dab(tools, ctx, deps, *p, x, z); return;
    case Tool::SpawnPoint: {
      const int64_t sx = secondary ? static_cast<int64_t>(width / 2) : x;
      const int64_t sz = secondary ? static_cast<int64_t>(depth / 2) : z;
      const uint64_t lx = static_cast<uint64_t>(std::clamp<int64_t>(sx, 0, static_cast<int64_t>(width) - 1));
      const uint64_t lz = static_cast<uint64_t>(std::clamp<int64_t>(sz, 0, static_cast<int64_t>(depth) - 1));
      p->spawn_x = lx;
      p->spawn_z = lz;
      deps.renderer.spawn_cell = std::pair{lx, lz};
      ctx.dirty = true;
      ctx.set_status(ctx.locale.getf("brush_stroke.spawn_set", {std::to_string(sx), std::to_string(sz)}));
      return;
    }
    default: brush_dab(tools, ctx, deps, *p, x, z, cx, cz, secondary); return;
  }
}

void end_running_stroke(ToolsState& tools, AppContext& ctx) {
  if (!tools.stroke.active && !tools.stroke_open) return;
  finish_stroke(tools, ctx);
  tools.stroke.active = false;
  tools.stroke.timer = 0.0;
  tools.stroke.release_frames = 0;
}

void finish_stroke(ToolsState& tools, AppContext& ctx) {
  if (tools.stroke_open && ctx.project) {
    const core::Losses losses = ctx.undo.end_stroke(*ctx.project);
    core::TerrainProject* p = ctx.project_mut();
    if (p) core::compact_stacks(*p);
    ++ctx.project_revision;
    ctx.node_inputs_changed = true;
    tools.flatten_target.reset();
    if (p) refresh_height_range(ctx, *p);
    if (ctx.options.brush_rotation_random && is_symmetric_tool(tools.tool)) {
      const auto since = std::chrono::system_clock::now().time_since_epoch();
      const std::optional<uint64_t> nanos =
          since.count() < 0 ? std::nullopt
                            : std::optional<uint64_t>(static_cast<uint64_t>(
                                  std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()));
      ctx.options.brush_rotation = random_turn(ctx.options.brush_rotation, nanos);
      ctx.options_dirty = true;
    }
    const std::string lost = undo_loss_text(ctx, losses, tools.stroke_lost_writes);
    if (!lost.empty()) ctx.set_status(lost);
  }
  tools.stroke_open = false;
  tools.stroke_lost_writes = 0;
  tools.stroke.view.reset();
}

core::brush::ConstraintSet build_constraints(const ConstraintsState& tools, const AppContext& ctx) {
  namespace row = core::brush::row;
  namespace res = core::brush::resolved;
  ConstraintSet set;
  set.logic = tools.tool_constraints.logic;
  for (const core::brush::ConstraintRow& r : tools.tool_constraints.rows) {
    if (const auto* a = std::get_if<row::Altitude>(&r)) {
      set.constraints.push_back(res::Altitude{a->min, a->max});
    } else if (const auto* s = std::get_if<row::Slope>(&r)) {
      set.constraints.push_back(res::Slope{s->min, s->max});
    } else if (const auto* l = std::get_if<row::Layer>(&r)) {
      set.constraints.push_back(res::Layer{l->target, l->exclude});
    } else if (const auto* w = std::get_if<row::Water>(&r)) {
      set.constraints.push_back(res::Water{w->exclude});
    } else if (const auto* sel = std::get_if<row::Selection>(&r)) {
      core::brush::SelectionCells cells = ctx.selection.mask;
      if (!cells) cells = std::make_shared<const core::SelectionMask>();
      set.constraints.push_back(res::Selection{sel->exclude, std::move(cells)});
    } else if (const auto* n = std::get_if<row::Near>(&r)) {
      const auto cached = std::find_if(tools.mask_cache.begin(), tools.mask_cache.end(), [&](const NearField& f) {
        return f.layer == n->target && f.distance == n->dist;
      });
      if (cached == tools.mask_cache.end()) continue;
      set.constraints.push_back(res::Near{n->beyond, n->exclude_target ? std::optional(n->target) : std::nullopt,
                                          cached->mask});
    }
  }
  return set;
}

void ensure_near_field(ConstraintsState& tools, const AppContext& ctx, bool rebuild) {
  std::vector<std::pair<core::LayerRef, uint8_t>> keys;
  for (const core::brush::ConstraintRow& r : tools.tool_constraints.rows) {
    if (const auto* n = std::get_if<core::brush::row::Near>(&r)) keys.emplace_back(n->target, n->dist);
  }
  const auto wanted = [&](const NearField& f) {
    return std::find(keys.begin(), keys.end(), std::pair{f.layer, f.distance}) != keys.end();
  };
  std::erase_if(tools.mask_cache, [&](const NearField& f) { return !wanted(f); });
  if (!ctx.project) return;
  for (const auto& [layer, distance] : keys) {
    auto cached = std::find_if(tools.mask_cache.begin(), tools.mask_cache.end(),
                               [&](const NearField& f) { return f.layer == layer && f.distance == distance; });
    if (cached != tools.mask_cache.end() && !rebuild) continue;
    auto mask =
        std::make_shared<const std::vector<uint8_t>>(core::brush::near_layer_mask(*ctx.project, layer, distance));
    if (cached != tools.mask_cache.end()) {
      cached->mask = std::move(mask);
    } else {
      tools.mask_cache.push_back(NearField{layer, distance, std::move(mask)});
    }
  }
}

void commit_water_op(AppContext& ctx, render::TerrainRenderer& renderer,
                     const std::optional<core::WaterJournal>& journal, std::string_view done, std::string_view nothing,
                     std::span<const std::string_view> args) {
  if (!journal) {
    ctx.set_status(ctx.locale.get(nothing).str());
    return;
  }
  const core::CellRect rect{journal->x0, journal->z0, journal->x1, journal->z1};
  ctx.undo.push_water_cells(rect, journal->cells);
  core::Losses losses;
  if (ctx.project) losses = ctx.undo.end_stroke(*ctx.project);
  if (core::TerrainProject* p = ctx.project_mut()) core::compact_stacks(*p);
  ++ctx.project_revision;
  ctx.node_inputs_changed = true;
  ctx.dirty = true;
  mark_edited_rect(ctx, renderer, rect);
  ctx.set_status(ctx.locale.getf(done, args));
  const std::string lost = undo_loss_text(ctx, losses, 0);
  if (!lost.empty()) ctx.set_status(lost);
}

void paint_stack_layer(ToolsState& tools, core::TerrainProject& project, core::LayerKind kind, int64_t x, int64_t z,
                       uint64_t radius, uint8_t id, float rotation, float strength, bool erase, const Brush& brush,
                       const ConstraintSet& constraints, bool gathered) {
  std::vector<core::CellWeight>& cells = tools.scratch.cell_scratch;
  if (tools.tool == Tool::SprayCan) {
    ++tools.spray_counter;
    core::paint_ops::apply_spray_layer(project, cells, kind, core::paint_ops::Dab{x, z, radius, rotation}, id,
                                       0.2f * strength, erase, brush, constraints, tools.spray_counter);
    return;
  }
  if (!gathered) {
    if (id == 0) return;
    core::brush_ops::brush_cells(project, cells, x, z, radius, brush, constraints, rotation);
  }
  core::paint_ops::paint_layer_scratch(project, cells, kind, id, erase, strength);
}

ImU32 brush_color(const ToolsState& tools, const AppContext& ctx) {
  const Tool tool = tools.tool;
  const bool paints = tool == Tool::Paint || tool == Tool::SprayCan || tool == Tool::Eraser;
  const ActiveLayer& layer = tools.active_layer;
  const bool liquid_or_none =
      std::holds_alternative<active::Liquid>(layer) || std::holds_alternative<active::NoLayer>(layer);
  if (!paints || liquid_or_none || !ctx.project) return IM_COL32(220, 220, 220, 255);
  const core::TerrainProject& p = *ctx.project;
  std::optional<core::Rgb> colour;
  if (const auto* m = std::get_if<active::Material>(&layer); m && m->index < p.materials.size()) {
    colour = p.materials[m->index].color;
  } else if (const auto* b = std::get_if<active::Biome>(&layer); b && b->index < p.biome_defs.size()) {
    colour = p.biome_defs[b->index].color;
  } else if (const auto* s = std::get_if<active::Stack>(&layer)) {
    colour = stack_layer_color(p, s->kind, s->id);
  }
  // An index past its list (an erase entry too) has no colour of its own.
  if (!colour) return IM_COL32(200, 200, 200, 255);
  return IM_COL32((*colour)[0], (*colour)[1], (*colour)[2], 255);
}

float random_turn(float rotation, std::optional<uint64_t> nanos_since_epoch) {
  uint32_t bits = 0;
  std::memcpy(&bits, &rotation, sizeof bits);
  uint64_t seed = nanos_since_epoch.value_or(0) ^ 0x9E3779B97F4A7C15ull;
  if (!nanos_since_epoch) seed = 0x9E3779B97F4A7C15ull;
  seed ^= uint64_t{bits} << 17;
  uint64_t s = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
  s = (s ^ (s >> 27)) * 0x94D049BB133111EBull;
  const float u = static_cast<float>(s >> 40) / 16777216.0f;
  return within_turn(rotation + u * 300.0f + 30.0f);
}

}  // namespace quarrend::app::tools
