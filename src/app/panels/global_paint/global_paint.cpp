#include "app/panels/global_paint/global_paint.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/kit/document/document.hpp"
#include "app/kit/jobs/job.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/constraints_state.hpp"
#include "app/kit/widgets/modal_confirm.hpp"
#include "core/edit/global_ops.hpp"
#include "core/edit/undo/global_step.hpp"
#include "core/store/tile.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::global_paint {

namespace {

using core::LayerKind;

// The layers a stacked kind lists (annotations have their fixed 16).
uint64_t stack_count(const core::ProjectDefinitions& p, LayerKind kind) {
  switch (kind) {
    case LayerKind::GroundCover: return p.ground_covers.size();
    case LayerKind::Object: return p.object_layers.size();
    case LayerKind::Resource: return p.resource_layers.size();
    case LayerKind::Feature: return p.feature_layers.size();
    case LayerKind::Combined: return p.combined_layers.size();
    case LayerKind::Annotation: return 16;
  }
  return 0;
}

uint8_t limited(uint64_t value, uint64_t last) { return static_cast<uint8_t>(std::min<uint64_t>({value, last, 255})); }

uint64_t tiles_of(const core::TerrainProject& p) {
  constexpr uint64_t side = core::Tile::kSide;
  return ((p.width + side - 1) / side) * ((p.depth + side - 1) / side);
}

// The painted step taken in: pushed, the map marked changed, and the status line told.
void adopt(AppContext& ctx, render::TerrainRenderer& renderer, const core::TerrainProject& p, core::GlobalStep& step) {
  const uint64_t faulted = step.faulted_cells;
  if (step.patch) ctx.undo.push(core::Patch{std::move(step.patch)});
  ctx.dirty = true;
  document::mark_changed_area(ctx, renderer, core::CellRect{0, 0, p.width - 1, p.depth - 1});
  if (faulted != 0) {
    ctx.set_status(tools::undo_loss_text(ctx, core::Losses{faulted, 0}, 0));
  } else {
    ctx.set_status(ctx.locale.get("brush_stroke.global_paint_applied").str());
  }
}

// A paint over a big map: planned on a worker (the map only read), then written a share per frame
// (kit/shell/map_write.hpp), so that the window keeps drawing through the minute a 65536² map takes.
// The map is held from the start: nothing edits it, and no job takes it, before the paint is in.
struct SharedPaint {
  Job<core::GlobalStep> plan;
  std::optional<core::GlobalStep> step;  // once the plan is joined
  std::optional<core::PackedWrite> write;
  std::optional<std::string> failed;  // the plan's failure, for the status line
};

PaintOutcome paint_across_frames(AppContext& ctx, const core::global_ops::GlobalTarget& what,
                                 const core::brush::ConstraintSet& rows, render::TerrainRenderer& renderer) {
  auto paint = std::make_shared<SharedPaint>();
  MapWriteJob job;
  job.write = [paint](core::TerrainProject& into, std::chrono::nanoseconds budget) {
    if (!paint->step) {
      // Written to the end at once (the program's end): the plan is waited for.
      if (budget != std::chrono::nanoseconds::max() && !paint->plan.finished()) return false;
      while (!paint->plan.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      JobOutcome<core::GlobalStep> outcome = paint->plan.join();
      if (core::GlobalStep* planned = std::get_if<core::GlobalStep>(&outcome)) {
        paint->step = std::move(*planned);
      } else {
        paint->failed = outcome_error_text(outcome);
        paint->step.emplace();
      }
      if (!paint->step->too_large && paint->step->patch) paint->write.emplace(*paint->step->patch, true);
    }
    return !paint->write || paint->write->step(into, budget);
  };
  job.progress = [paint] {
    if (!paint->write) return std::pair<uint64_t, uint64_t>{0, 1};
    return std::pair<uint64_t, uint64_t>{paint->write->tiles_written(), paint->write->tiles_total()};
  };
  job.done = [paint, what, &ctx, &renderer](core::TerrainProject& into) {
    if (paint->failed) {
      ctx.set_status(ctx.locale.getf("brush_stroke.global_paint_failed", {*paint->failed}));
      return;
    }
    if (paint->step->too_large) {
      ctx.set_status(ctx.locale.get("brush_stroke.global_paint_too_large").str());
      return;
    }
    core::settle_global(into, what, *paint->step, paint->write ? paint->write->losses() : core::Losses{});
    paint->write.reset();
    adopt(ctx, renderer, into, *paint->step);
  };
  job.label = ctx.locale.get("brush_stroke.painting_map").str();
  job.kind = McpJob::PaintGlobal;
  start_map_write(ctx, std::move(job));
  // The worker reads the map through a share of its own, taken once the write holds it; the write
  // begins only once the plan is joined, so the two never meet.
  std::shared_ptr<const core::TerrainProject> read = ctx.project;
  paint->plan = Job<core::GlobalStep>::start(
      [read, what, rows, limit = ctx.undo.max_bytes()](io::Progress&) -> Result<core::GlobalStep> {
        return core::plan_global(*read, what, rows, std::nullopt, limit);
      });
  return PaintOutcome::Applied;
}

}  // namespace

PaintOutcome apply_global_paint(AppContext& ctx, const ActiveLayer& layer, ConstraintsState& constraints,
                                render::TerrainRenderer& renderer) {
  core::TerrainProject* p = ctx.project_mut();
  if (!p) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return PaintOutcome::Busy;
  }
  if (p->cells() == 0 || std::holds_alternative<active::Liquid>(layer) ||
      std::holds_alternative<active::NoLayer>(layer)) {
    ctx.set_status(ctx.locale.get("nodes.nothing").str());
    return PaintOutcome::NothingToPaint;
  }
  // The same constraints a brush stroke would use, Near rows computed afresh.
  tools::ensure_near_field(constraints, ctx, true);
  const core::brush::ConstraintSet rows = tools::build_constraints(constraints, ctx);
  const core::CellRect rect{0, 0, p->width - 1, p->depth - 1};
  namespace g = core::global_ops;
  g::GlobalTarget what;
  if (const auto* m = std::get_if<active::Material>(&layer)) {
    const uint64_t last = p->materials.empty() ? 0 : p->materials.size() - 1;
    what = {g::GlobalTarget::Plane::Surface, limited(m->index, last)};
  } else if (const auto* b = std::get_if<active::Biome>(&layer)) {
    what = {g::GlobalTarget::Plane::Biome, limited(b->index, 255)};
  } else if (const auto* s = std::get_if<active::Stack>(&layer)) {
    what = {g::GlobalTarget::Plane::Layer, limited(s->id, stack_count(*p, s->kind)), s->kind, false};
  }
  if (tiles_of(*p) > core::kShareWriteTiles) return paint_across_frames(ctx, what, rows, renderer);
  core::GlobalStep step = core::apply_global(*p, what, rows, std::nullopt, ctx.undo.max_bytes());
  if (step.too_large) {
    document::mark_changed_area(ctx, renderer, rect);
    ctx.set_status(ctx.locale.get("brush_stroke.global_paint_too_large").str());
    return PaintOutcome::TooLarge;
  }
  adopt(ctx, renderer, *p, step);
  return PaintOutcome::Applied;
}

QuestionText question_text(const AppContext& ctx, const ActiveLayer& layer, const ConstraintsState& constraints) {
  QuestionText text;
  const std::string name = layers::active_layer_name(layer, *ctx.project, ctx.locale);
  text.question = ctx.locale.getf("dialog_global_paint.question", {name});
  if (!constraints.tool_constraints.rows.empty()) text.note = ctx.locale.get("dialog_global_paint.constraint_note").str();
  return text;
}

void draw_global_paint_dialog(AppContext& ctx, const ActiveLayer& layer, ConstraintsState& constraints,
                              render::TerrainRenderer& renderer, bool& pending) {
  if (!pending || !ctx.project) return;
  const auto& loc = ctx.locale;
  const QuestionText text = question_text(ctx, layer, constraints);
  const std::optional<bool> yes = widgets::modal_confirm(
      loc.get("dialog_global_paint.title").view(),
      [&] {
        ImGui::TextWrapped("%s", text.question.c_str());
        if (text.note) {
          ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().warning.vec4());
          ImGui::TextWrapped("%s", text.note->c_str());
          ImGui::PopStyleColor();
        }
      },
      loc.get("dialog.apply").view(), loc.get("dialog.cancel").view());
  if (!yes) return;
  pending = false;
  if (*yes) (void)apply_global_paint(ctx, layer, constraints, renderer);
}

}  // namespace quarrend::app::global_paint
