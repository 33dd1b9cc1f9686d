// The agent's edits of a big map made on a copy of it on a worker, then written back.
#include "mcp/app/copy_edit.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "app/agent/door/door.hpp"
#include "app/kit/shell/map_write.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/project/terrain_project.hpp"
#include "mcp/app/targets.hpp"

namespace quarrend::mcp {

namespace {

// The worker's end: the edit's answer and, when it changed cells, their difference from the map.
struct CopyPlan {
  CopyEdit edit;
  std::optional<core::UndoDiff> diff;
};

// The planned difference on its way into the map, and the reply once it is in.
struct CopyWrite {
  std::optional<core::UndoDiff> diff;
  std::optional<core::PackedWrite> write;
  std::optional<app::McpReply> reply;
};

Result<CopyPlan> plan_on_copy(const core::TerrainProject& map, const std::function<CopyEdit(core::TerrainProject&)>& edit) {
  Result<core::TerrainProject> copy = map.clone();
  if (!copy) return std::move(copy).error();
  CopyPlan plan{edit(*copy), std::nullopt};
  if (plan.edit.changed && !plan.edit.refused) plan.diff = core::UndoDiff::compute(map, *copy);
  // The copy is let go here, on the worker: freeing a big map's planes takes a while.
  return plan;
}

// The written step pushed and the map's views told; the edit's reply with what was lost.
app::McpReply adopt(const app::AgentContext& ctx, core::TerrainProject& p, CopyEdit& edit, core::UndoDiff diff,
                    core::Losses written) {
  core::compact_stacks(p);
  written += diff.lost;
  ctx.undo.push(std::move(diff));
  ctx.after_external_edit(*edit.changed);
  return app::mcp_ok(with_losses(std::move(edit.reply), ctx.undo_loss_text(written, edit.lost_writes)));
}

}  // namespace

bool runs_on_copy(const app::AgentDoor& door) {
  const core::TerrainProject& map = *door.ctx.project;
  return map.planes.dense() != nullptr &&
         core::tiles_along(map.width) * core::tiles_along(map.depth) > core::kShareWriteTiles &&
         core::planes::dense_copy_fits_with(map.cells(), door.ctx.ram_status());
}

app::McpOutcome start_copy_edit(const app::AgentDoor& door, app::McpJob kind,
                                std::function<CopyEdit(core::TerrainProject& copy)> edit, std::string replaced) {
  std::optional<HeldMap> hold = hold_map_for_job(door);
  if (!hold) return app::mcp_busy();
  auto [held, planned_on] = std::move(*hold);
  auto job = std::make_shared<app::Job<CopyPlan>>(app::Job<CopyPlan>::start(
      [planned_on, edit = std::move(edit)](io::Progress&) { return plan_on_copy(*planned_on, edit); }));
  // The context's references stay valid while the application lives, which outlives this job.
  app::AgentContext ctx = door.ctx;
  auto writing = std::make_shared<CopyWrite>();
  auto finish = [job, held, planned_on, ctx, writing, replaced = std::move(replaced)]() -> std::optional<app::McpReply> {
    if (writing->reply) return std::exchange(writing->reply, std::nullopt);
    if (writing->diff) return std::nullopt;
    const MapTakenBack map = take_back_map(ctx, *held, planned_on);
    if (map.replaced) return app::McpReply(replaced);
    if (!map.project) return std::nullopt;
    app::JobOutcome<CopyPlan> outcome = job->join();
    CopyPlan* plan = std::get_if<CopyPlan>(&outcome);
    if (!plan) return app::McpReply("Nothing changed: " + app::outcome_error_text(outcome));
    if (plan->edit.refused) return app::McpReply(std::move(plan->edit.reply));
    if (!plan->diff) return app::mcp_ok(std::move(plan->edit.reply));
    auto edit_done = std::make_shared<CopyEdit>(std::move(plan->edit));
    if (plan->diff->patch->tiles.size() <= core::kShareWriteTiles) {
      core::PackedWrite write(*plan->diff->patch, true);
      (void)write.step(*map.project, std::chrono::nanoseconds::max());
      return adopt(ctx, *map.project, *edit_done, std::move(*plan->diff), write.losses());
    }
    writing->diff = std::move(plan->diff);
    writing->write.emplace(*writing->diff->patch, true);
    ctx.start_map_write(app::packed_map_write(writing, writing->write, [writing, ctx, edit_done](core::TerrainProject& into) {
      const core::Losses written = writing->write->losses();
      writing->write.reset();
      writing->reply = adopt(ctx, into, *edit_done, std::move(*writing->diff), written);
    }));
    return std::nullopt;
  };
  door.agent_calls.editing = app::AgentCallsState::EditingJob{
      kind, [job, writing] { return writing->diff.has_value() || job->finished(); }, std::move(finish)};
  return app::McpDeferred{kind, {}};
}

}  // namespace quarrend::mcp
