#include "app/panels/global_paint/global_paint.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/kit/document/document.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/constraints_state.hpp"
#include "app/kit/widgets/modal_confirm.hpp"
#include "core/edit/global_ops.hpp"
#include "core/edit/undo/global_step.hpp"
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
  core::GlobalStep step = core::apply_global(*p, what, rows, std::nullopt, ctx.undo.max_bytes());
  const uint64_t faulted = step.faulted_cells;
  if (step.too_large) {
    document::mark_changed_area(ctx, renderer, rect);
    ctx.set_status(ctx.locale.get("brush_stroke.global_paint_too_large").str());
    return PaintOutcome::TooLarge;
  }
  if (step.patch) ctx.undo.push(core::Patch{std::move(step.patch)});
  ctx.dirty = true;
  document::mark_changed_area(ctx, renderer, rect);
  if (faulted != 0) {
    ctx.set_status(tools::undo_loss_text(ctx, core::Losses{faulted, 0}, 0));
  } else {
    ctx.set_status(ctx.locale.get("brush_stroke.global_paint_applied").str());
  }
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
