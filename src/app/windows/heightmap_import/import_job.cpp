// The heightmap import job at its place in the dialog host pass (import_job.hpp).
#include "app/windows/heightmap_import/import_job.hpp"

#include <string>
#include <utility>

#include "app/kit/shell/lock_file.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app::heightmap_import {
namespace {

// Writes a finished import into the sole project and resets what depended on the old terrain.
void adopt(AppContext& ctx, const ImportAdoption& views, const HeightmapImportJob& job,
           io::heightmap::ImportedHeightmap result) {
  core::TerrainProject& p = *ctx.project_mut();
  if (job.zone) {
    io::heightmap::paste_imported_heightmap(p, std::move(result), job.zone->first, job.zone->second);
  } else {
    io::heightmap::apply_imported_heightmap(p, std::move(result));
    // A picture of another size resizes the map: objects placed beyond its new edges would be
    // drawn and exported off the map.
    const size_t before = p.placed_objects.size();
    std::erase_if(p.placed_objects, [&p](const core::PlacedObject& o) {
      return o.x < 0 || o.z < 0 || static_cast<uint64_t>(o.x) >= p.width || static_cast<uint64_t>(o.z) >= p.depth;
    });
    if (p.placed_objects.size() != before) {
      core::log::info("[heightmap] " + std::to_string(before - p.placed_objects.size()) +
                      " placed object(s) outside the imported map removed");
    }
  }
  p.water_level = job.sea_level;
  if (auto warning = p.maybe_enable_paging()) core::log::info(*warning);
  p.range_dirty = true;
  ctx.project_index.reset();
  ctx.dirty_regions.clear();
  ctx.dirty = true;
  views.renderer.reset(p);
  ctx.undo.clear();
  ++ctx.project_revision;
  ctx.node_inputs_changed = true;
  if (!job.zone) {
    // A whole-map import builds a new project: it has no file yet, so Save asks where instead of
    // writing the picture over the project it replaced, whose lock goes with it.
    lock_file::clean(ctx);
    ctx.project_path.reset();
    views.reframe();
    ++ctx.selection_revision;
  }
  ctx.height_range = p.min_max();
  ctx.set_status(ctx.locale.getf("status.heightmap_imported", {job.name}));
}

}  // namespace

void step_job(AppContext& ctx, AppHost& host, const ImportAdoption& views) {
  HeightmapImportJob& running = *ctx.jobs.heightmap_import;
  if (!running.waiting) {
    if (!running.job.finished()) {
      ctx.status_progress_done = running.job.progress().done.load(std::memory_order_relaxed);
      ctx.status_progress_total = running.total;
      ctx.status_progress_label = running.name;
      return;
    }
    ctx.status_progress_total = 0;
    JobOutcome<io::heightmap::ImportedHeightmap> outcome = running.job.join();
    auto* result = std::get_if<io::heightmap::ImportedHeightmap>(&outcome);
    if (!result) {
      const bool failed = std::holds_alternative<Error>(outcome);
      ctx.jobs.heightmap_import.reset();
      ctx.set_status(failed ? ctx.locale.getf("status.heightmap_import_failed", {outcome_error_text(outcome)})
                            : ctx.locale.get("status.heightmap_import_panic").str());
      return;
    }
    running.waiting = std::move(*result);
  }
  // A save or another job still shares the project: the result waits in its slot for the first
  // frame in which the project is free, instead of being lost or written under the sharer.
  if (!ctx.project_mut()) {
    host.request_repaint();
    return;
  }
  HeightmapImportJob job = std::move(running);
  ctx.jobs.heightmap_import.reset();
  io::heightmap::ImportedHeightmap result = std::move(*job.waiting);
  job.waiting.reset();
  adopt(ctx, views, job, std::move(result));
}

}  // namespace quarrend::app::heightmap_import
