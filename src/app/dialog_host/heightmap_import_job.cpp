// The heightmap import job at its place in the dialog host pass: its progress while the worker
// resamples, and the adoption of the result into the project once the interface holds the project
// alone.
#include <utility>

#include "app/quarrend_app.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app {

void QuarrendApp::step_heightmap_import_job(AppHost& host) {
  HeightmapImportJob& running = *jobs.heightmap_import;
  if (!running.waiting) {
    if (!running.job.finished()) {
      status_progress_done = running.job.progress().done.load(std::memory_order_relaxed);
      status_progress_total = running.total;
      status_progress_label = running.name;
      return;
    }
    status_progress_total = 0;
    JobOutcome<io::heightmap::ImportedHeightmap> outcome = running.job.join();
    auto* result = std::get_if<io::heightmap::ImportedHeightmap>(&outcome);
    if (!result) {
      const bool failed = std::holds_alternative<Error>(outcome);
      jobs.heightmap_import.reset();
      set_status(failed ? locale.getf("status.heightmap_import_failed", {outcome_error_text(outcome)})
                        : locale.get("status.heightmap_import_panic").str());
      return;
    }
    running.waiting = std::move(*result);
  }
  // A save or another job still shares the project: the result waits in its slot for the first
  // frame in which the project is free, instead of being lost or written under the sharer.
  if (!project_mut()) {
    host.request_repaint();
    return;
  }
  HeightmapImportJob job = std::move(running);
  jobs.heightmap_import.reset();
  io::heightmap::ImportedHeightmap result = std::move(*job.waiting);
  job.waiting.reset();
  adopt_imported_heightmap(job, std::move(result));
}

void QuarrendApp::adopt_imported_heightmap(const HeightmapImportJob& job, io::heightmap::ImportedHeightmap result) {
  core::TerrainProject& p = *project_mut();
  if (job.zone) {
    io::heightmap::paste_imported_heightmap(p, std::move(result), job.zone->first, job.zone->second);
  } else {
    io::heightmap::apply_imported_heightmap(p, std::move(result));
  }
  p.water_level = job.sea_level;
  if (auto warning = p.maybe_enable_paging()) log::info(*warning);
  p.range_dirty = true;
  project_index.reset();
  dirty_regions.clear();
  dirty = true;
  renderer.reset(p);
  undo.clear();
  ++project_revision;
  node_inputs_changed = true;
  if (!job.zone) {
    reframe_views();
    ++selection_revision;
    tools.selected_object.reset();
  }
  height_range = p.min_max();
  set_status(locale.getf("status.heightmap_imported", {job.name}));
}

}  // namespace quarrend::app
