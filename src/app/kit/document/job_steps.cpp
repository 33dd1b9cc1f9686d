// The document's jobs' completion (document.hpp): while running, the progress on the status bar;
// once finished, the join and the adoption of the result, and the status message.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/document/document.hpp"
#include "app/kit/shell/lock_file.hpp"
#include "app/kit/shell/map_write.hpp"
#include "render/terrain/page_budget.hpp"

namespace quarrend::app::document {

bool step_load_job(AppContext& ctx, const Hooks& hooks) {
  LoadJob& running = *ctx.jobs.load;
  if (!running.job.finished()) {
    ctx.show_progress(running.job.progress(),
                      ctx.locale.getf("dialog_load.loading_progress", {running.display_name}));
    return false;
  }
  ctx.status_progress_total = 0;
  LoadJob job = std::move(running);
  ctx.jobs.load.reset();
  job.held.reset();
  JobOutcome<io::LoadedProject> outcome = job.job.join();
  if (auto* loaded = std::get_if<io::LoadedProject>(&outcome)) {
    // The views' page textures follow the memory budget too: a map they cannot show is dropped
    // before the views make anything for it, and the project on screen stays.
    if (!render::terrain3d::view_fits(loaded->project.width, loaded->project.depth, ctx.services->ram_status())) {
      ctx.message = Message{ctx.locale.get("dialog.ram_low_title").str(), ctx.locale.get("dialog.ram_low_body").str()};
      return false;
    }
    std::vector<std::string> warnings = std::move(loaded->warnings);
    apply_load_result(ctx, hooks, std::move(*loaded), job.path);
    hooks.create_lock();
    if (!warnings.empty()) {
      std::string body;
      for (const std::string& w : warnings) body += (body.empty() ? "" : "\n") + w;
      ctx.message = Message{ctx.locale.get("dialog.load_warnings_title").str(), std::move(body)};
    }
    return true;
  }
  if (std::holds_alternative<Error>(outcome)) {
    ctx.set_status(ctx.locale.getf("status.load_failed", {outcome_error_text(outcome)}));
  } else {
    ctx.set_status(ctx.locale.get("status.load_failed_panic").str());
  }
  return false;
}

std::optional<bool> step_save_job(AppContext& ctx, const Hooks& hooks) {
  SaveJob& running = *ctx.jobs.save;
  if (running.waiting) {
    advance_save(ctx, hooks, false);
    if (running.waiting) return std::nullopt;
  }
  if (!running.job.finished()) {
    ctx.show_progress(running.job.progress(), ctx.locale.get("status.project_saving").str());
    return std::nullopt;
  }
  ctx.status_progress_total = 0;
  SaveJob job = std::move(running);
  ctx.jobs.save.reset();
  JobOutcome<io::QuarrendIndex> outcome = job.job.join();
  if (auto* index = std::get_if<io::QuarrendIndex>(&outcome)) {
    ctx.options.push_recent(job.path);
    ctx.options.save();
    ctx.project_index = *index;
    ctx.dirty_regions.clear();
    ctx.layers_changed = false;
    ctx.project_path = job.path;
    ctx.dirty = false;
    ctx.set_status(ctx.locale.get("status.project_saved").str());
    // The worker wrote the lock beside the saved file; this frame only takes it as its own.
    lock_file::adopt(ctx);
    if (job.waiter) job.waiter->outcome.emplace();
    return true;
  }
  if (job.waiter) {
    job.waiter->outcome.emplace(outcome_error_text(outcome));
    return false;
  }
  ctx.message = Message{ctx.locale.get("dialog.save_error_title").str(),
                        ctx.locale.getf("dialog.save_error_body", {outcome_error_text(outcome)})};
  return false;
}

void step_world_job(AppContext& ctx, const Hooks& hooks) {
  WorldJob& running = *ctx.jobs.world;
  const bool creating = running.kind == kWorldJobNewProject;
  if (!running.job.finished()) {
    ctx.show_progress(running.job.progress(),
                      ctx.locale.get(creating ? "status.world_creating" : "status.world_editing").str());
    return;
  }
  ctx.status_progress_total = 0;
  WorldJob job = std::move(running);
  ctx.jobs.world.reset();
  job.held.reset();
  JobOutcome<std::shared_ptr<core::TerrainProject>> outcome = job.job.join();
  auto* made = std::get_if<std::shared_ptr<core::TerrainProject>>(&outcome);
  if (!made || !*made) {
    if (std::holds_alternative<Error>(outcome)) {
      ctx.set_status(ctx.locale.getf("status.world_job_failed", {outcome_error_text(outcome)}));
    } else {
      ctx.set_status(ctx.locale.get("status.world_job_panic").str());
    }
    return;
  }
  if (creating) {
    adopt_new_project(ctx, hooks, std::move(*made));
    ctx.set_status(ctx.locale.get("status.new_project_created").str());
    return;
  }
  // A world edit of a project replaced meanwhile is not an edit of the current one.
  if (ctx.project.get() != job.started_from.get()) {
    ctx.set_status(
        ctx.locale.getf("status.world_job_failed", {ctx.locale.get("status.world_edit_replaced").str()}));
    return;
  }
  job.started_from.reset();
  ctx.replace_project(std::move(*made));
  hooks.renderer.reset(*ctx.project);
  if (job.kind & 1) {
    ctx.project_index.reset();
    ctx.dirty_regions.clear();
    hooks.reframe_views();
    ++ctx.project_revision;
    ctx.node_inputs_changed = true;
  }
  ctx.undo.clear();
  hooks.end_stroke();
  ctx.dirty = true;
  if (core::TerrainProject* sole = ctx.project_mut()) ctx.height_range = sole->min_max();
  ctx.set_status(ctx.locale.get("status.world_edited").str());
}

void mark_changed_area(AppContext& ctx, render::TerrainRenderer& renderer, const core::CellRect& r) {
  renderer.mark_dirty_rect(r.x0, r.z0, r.x1, r.z1);
  mark_regions_dirty(ctx, r.x0, r.z0, r.x1, r.z1);
  ++ctx.project_revision;
}

std::optional<McpReply> step_bake_job(AppContext& ctx, render::TerrainRenderer& renderer, BakedSinks& baked_sinks) {
  BakeJob& running = *ctx.jobs.bake;
  if (!running.job.finished()) {
    if (running.counters) {
      io::Progress shown;
      shown.done.store(running.counters->first.load());
      shown.total.store(running.counters->second.load());
      ctx.show_progress(shown, ctx.locale.get("nodes.applying").str());
    } else {
      ctx.show_progress(running.job.progress(), ctx.locale.get("nodes.applying").str());
    }
    return std::nullopt;
  }
  ctx.status_progress_total = 0;
  BakeJob job = std::move(running);
  ctx.jobs.bake.reset();
  JobOutcome<BakeOutput> outcome = job.job.join();
  auto* baked = std::get_if<BakeOutput>(&outcome);
  if (const Error* refused = std::get_if<Error>(&outcome)) {
    const std::string text = refused->to_string();
    ctx.set_status(text);
    return McpReply{text};
  }
  // A worker that died did not find the graph empty: say that the bake failed.
  if (std::holds_alternative<JobPanicked>(outcome)) {
    const std::string text = ctx.locale.getf("nodes.apply_failed", {outcome_error_text(outcome)});
    ctx.set_status(text);
    return McpReply{text};
  }
  // A project replaced while the bake ran (opened, loaded, created) is not the one it baked.
  if (!baked || !baked->changed || !baked->project || ctx.project.get() != job.started_from.get()) {
    ctx.set_status(ctx.locale.get("nodes.nothing").str());
    return McpReply{std::string("The graph changed no cell.")};
  }
  job.started_from.reset();
  ctx.replace_project(std::move(baked->project));
  core::CellRect area{0, 0, ctx.project->width - 1, ctx.project->depth - 1};
  bool pushed = false;
  if (baked->diff) {
    area = baked->diff->rect;
    ctx.undo.push(std::move(*baked->diff));
    pushed = true;
  }
  ctx.dirty = true;
  mark_changed_area(ctx, renderer, area);
  // The bake may have moved the terrain's lowest and highest points: the status bar's range is
  // read from the project it installed, never kept from the one it replaced.
  if (core::TerrainProject* sole = ctx.project_mut()) {
    sole->range_dirty = true;
    refresh_height_range(ctx, *sole);
  }
  for (core::Node& node : ctx.node_graph.nodes) {
    if (std::find(job.sink_ids.begin(), job.sink_ids.end(), node.id) != job.sink_ids.end()) node.disabled = true;
  }
  // Only a step this bake pushed may carry its sinks: an older step's undo would switch them.
  if (auto last = ctx.undo.last_id(); pushed && last) baked_sinks[*last] = job.sink_ids;
  ctx.node_inputs_changed = true;
  std::string partly;
  if (baked->lost_writes > 0) {
    partly = ctx.locale.getf("nodes.applied_partly", {std::to_string(baked->lost_writes)});
    ctx.set_status(partly);
  } else {
    ctx.set_status(ctx.locale.get("nodes.applied").str());
  }
  std::ostringstream ids;
  ids << '[';
  for (size_t i = 0; i < job.sink_ids.size(); ++i) ids << (i ? ", " : "") << job.sink_ids[i];
  ids << ']';
  std::ostringstream text;
  text << "Graph applied to the terrain: cells " << area.x0 << ".." << area.x1 << " \xC3\x97 " << area.z0 << ".."
       << area.z1 << ". Applied sinks are now disabled: " << ids.str() << ".";
  if (!partly.empty()) text << " " << partly << ".";
  return mcp_ok(text.str());
}

namespace {

// The written erosion taken in: its step pushed, the changed area redrawn, the range rescanned.
void adopt_erosion(AppContext& ctx, render::TerrainRenderer& renderer, core::TerrainProject& into,
                   core::UndoDiff diff) {
  const core::CellRect area = diff.rect;
  ctx.undo.push(std::move(diff));
  ctx.dirty = true;
  mark_changed_area(ctx, renderer, area);
  into.mark_range_stale(area.x0, area.z0, area.x1, area.z1);
  refresh_height_range(ctx, into);
  ctx.set_status(ctx.locale.getf("status.erosion_applied", {""}));
}

// The erosion's difference written into the map: at once for a few tiles, else a share per frame
// through the map-write slot, which holds the map against edits until the last tile is in.
void write_erosion(AppContext& ctx, render::TerrainRenderer& renderer, core::TerrainProject& into,
                   std::shared_ptr<core::UndoDiff> diff) {
  struct Writing {
    std::shared_ptr<core::UndoDiff> diff;
    std::optional<core::PackedWrite> write;
  };
  auto writing = std::make_shared<Writing>(Writing{std::move(diff), std::nullopt});
  writing->write.emplace(*writing->diff->patch, true);
  if (writing->diff->patch->tiles.size() <= core::kShareWriteTiles) {
    (void)writing->write->step(into, std::chrono::nanoseconds::max());
    adopt_erosion(ctx, renderer, into, std::move(*writing->diff));
    return;
  }
  MapWriteJob job = packed_map_write(writing, writing->write, [writing, &ctx, &renderer](core::TerrainProject& p) {
    writing->write.reset();
    adopt_erosion(ctx, renderer, p, std::move(*writing->diff));
  });
  job.label = ctx.locale.get("dialog_erosion.applying").str();
  job.kind = McpJob::Erosion;
  start_map_write(ctx, std::move(job));
}

}  // namespace

void step_erosion_job(AppContext& ctx, render::TerrainRenderer& renderer) {
  ErosionJob& running = *ctx.jobs.erosion;
  if (!running.joined) {
    if (!running.job.finished()) {
      ctx.show_progress(running.job.progress(), ctx.locale.get("dialog_erosion.applying").str());
      return;
    }
    JobOutcome<std::shared_ptr<core::UndoDiff>> outcome = running.job.join();
    const auto end = [&](std::string status) {
      ctx.status_progress_total = 0;
      ctx.jobs.erosion.reset();
      ctx.set_status(std::move(status));
    };
    if (const Error* refused = std::get_if<Error>(&outcome)) return end(refused->to_string());
    // A worker that died is a failure, not an erosion that found nothing to change.
    if (std::holds_alternative<JobPanicked>(outcome)) return end(ctx.locale.get("status.erosion_failed").str());
    // A cancelled run gives nothing back, as one that changed nothing does; the user asked for it.
    if (running.cancel && running.cancel->load()) return end(ctx.locale.get("status.erosion_cancelled").str());
    auto* diff = std::get_if<std::shared_ptr<core::UndoDiff>>(&outcome);
    if (!diff || !*diff) return end(ctx.locale.get("nodes.nothing").str());
    running.joined = std::move(*diff);
  }
  // The difference is written into the map it was made from, which must then be the document's
  // alone: while another reader (the agent's count, an export) still shares it, the write waits.
  const bool same_map = ctx.project.get() == running.started_from.get();
  running.started_from.reset();
  if (same_map && (!ctx.project_mut() || ctx.jobs.map_write)) {
    running.started_from = ctx.project;
    return;
  }
  ctx.status_progress_total = 0;
  std::shared_ptr<core::UndoDiff> diff = std::move(running.joined);
  ctx.jobs.erosion.reset();
  if (!same_map) {
    ctx.set_status(ctx.locale.get("nodes.nothing").str());
    return;
  }
  write_erosion(ctx, renderer, *ctx.project_mut(), std::move(diff));
}

}  // namespace quarrend::app::document
