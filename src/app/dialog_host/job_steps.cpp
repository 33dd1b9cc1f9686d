// Completion of background jobs at their places in the dialog host pass: while running, the
// progress on the status bar; once finished, the join and the adoption of the result, the status
// message, and the answer of an agent call that waits for that kind of job.
#include <sstream>

#include "app/quarrend_app.hpp"

namespace quarrend::app {

void QuarrendApp::mark_changed_area(const core::CellRect& r) {
  renderer.mark_dirty_rect(r.x0, r.z0, r.x1, r.z1);
  for (uint64_t rz = r.z0 >> 9; rz <= r.z1 >> 9; ++rz) {
    for (uint64_t rx = r.x0 >> 9; rx <= r.x1 >> 9; ++rx) {
      dirty_regions.insert({static_cast<int64_t>(rx), static_cast<int64_t>(rz)});
    }
  }
  ++project_revision;
}

void QuarrendApp::step_load_job(AppHost&) {
  LoadJob& running = *jobs.load;
  if (!running.job.finished()) {
    show_progress(running.job.progress(), locale.getf("dialog_load.loading_progress", {running.display_name}));
    return;
  }
  status_progress_total = 0;
  LoadJob job = std::move(running);
  jobs.load.reset();
  JobOutcome<io::LoadedProject> outcome = job.job.join();
  if (auto* loaded = std::get_if<io::LoadedProject>(&outcome)) {
    std::vector<std::string> warnings = std::move(loaded->warnings);
    apply_load_result(std::move(*loaded), job.path);
    create_lock();
    splash.show = false;
    if (!warnings.empty()) {
      std::string body;
      for (const std::string& w : warnings) body += (body.empty() ? "" : "\n") + w;
      message = Message{locale.get("dialog.load_warnings_title").str(), std::move(body)};
    }
    return;
  }
  if (std::holds_alternative<Error>(outcome)) {
    set_status(locale.getf("status.load_failed", {outcome_error_text(outcome)}));
  } else {
    set_status(locale.get("status.load_failed_panic").str());
  }
}

void QuarrendApp::step_save_job(AppHost& host) {
  SaveJob& running = *jobs.save;
  if (!running.job.finished()) {
    show_progress(running.job.progress(), locale.get("status.project_saving").str());
    return;
  }
  status_progress_total = 0;
  SaveJob job = std::move(running);
  jobs.save.reset();
  JobOutcome<io::QuarrendIndex> outcome = job.job.join();
  if (auto* index = std::get_if<io::QuarrendIndex>(&outcome)) {
    options.push_recent(job.path);
    options.save();
    project_index = *index;
    dirty_regions.clear();
    layers_changed = false;
    project_path = job.path;
    dirty = false;
    set_status(locale.get("status.project_saved").str());
    create_lock();
    if (quit_after_save) {
      quit_after_save = false;
      host.request_close();
    }
    if (auto action = std::exchange(action_after_save, std::nullopt)) perform_action(host, std::move(*action));
    return;
  }
  quit_after_save = false;
  action_after_save.reset();
  message = Message{locale.get("dialog.save_error_title").str(),
                            locale.getf("dialog.save_error_body", {outcome_error_text(outcome)})};
}

void QuarrendApp::step_world_job(AppHost&) {
  WorldJob& running = *jobs.world;
  const bool creating = running.kind == kWorldJobNewProject;
  if (!running.job.finished()) {
    show_progress(running.job.progress(),
                  locale.get(creating ? "status.world_creating" : "status.world_editing").str());
    return;
  }
  status_progress_total = 0;
  WorldJob job = std::move(running);
  jobs.world.reset();
  JobOutcome<std::shared_ptr<core::TerrainProject>> outcome = job.job.join();
  auto* made = std::get_if<std::shared_ptr<core::TerrainProject>>(&outcome);
  if (!made || !*made) {
    if (std::holds_alternative<Error>(outcome)) {
      set_status(locale.getf("status.world_job_failed", {outcome_error_text(outcome)}));
    } else {
      set_status(locale.get("status.world_job_panic").str());
    }
    return;
  }
  if (creating) {
    adopt_new_project(std::move(*made));
    set_status(locale.get("status.new_project_created").str());
    return;
  }
  // A world edit of a project replaced meanwhile is not an edit of the current one.
  if (project.get() != job.started_from.get()) {
    set_status(locale.getf("status.world_job_failed", {locale.get("status.world_edit_replaced").str()}));
    return;
  }
  job.started_from.reset();
  replace_project(std::move(*made));
  renderer.reset(*project);
  if (job.kind & 1) {
    project_index.reset();
    dirty_regions.clear();
    reframe_views();
    ++project_revision;
    node_inputs_changed = true;
  }
  undo.clear();
  tools.stroke.active = false;
  tools.stroke.view.reset();
  dirty = true;
  if (core::TerrainProject* sole = project_mut()) height_range = sole->min_max();
  set_status(locale.get("status.world_edited").str());
}

void QuarrendApp::step_bake_job(AppHost&) {
  BakeJob& running = *jobs.bake;
  if (!running.job.finished()) {
    show_progress(running.job.progress(), locale.get("nodes.applying").str());
    return;
  }
  status_progress_total = 0;
  BakeJob job = std::move(running);
  jobs.bake.reset();
  JobOutcome<BakeOutput> outcome = job.job.join();
  auto* baked = std::get_if<BakeOutput>(&outcome);
  if (const Error* refused = std::get_if<Error>(&outcome)) {
    const std::string text = refused->to_string();
    set_status(text);
    mcp_job_done(McpJob::NodeBake, text);
    return;
  }
  // A project replaced while the bake ran (opened, loaded, created) is not the one it baked.
  if (!baked || !baked->changed || !baked->project || project.get() != job.started_from.get()) {
    set_status(locale.get("nodes.nothing").str());
    mcp_job_done(McpJob::NodeBake, std::string("The graph changed no cell."));
    return;
  }
  job.started_from.reset();
  replace_project(std::move(baked->project));
  core::CellRect area{0, 0, project->width - 1, project->depth - 1};
  if (baked->diff) {
    area = baked->diff->rect;
    undo.push(std::move(*baked->diff));
  }
  dirty = true;
  mark_changed_area(area);
  for (core::Node& node : node_graph.nodes) {
    if (std::find(job.sink_ids.begin(), job.sink_ids.end(), node.id) != job.sink_ids.end()) node.disabled = true;
  }
  if (auto last = undo.last_id()) nodes_ui.baked_sinks[*last] = job.sink_ids;
  node_inputs_changed = true;
  set_status(locale.get("nodes.applied").str());
  std::ostringstream ids;
  ids << '[';
  for (size_t i = 0; i < job.sink_ids.size(); ++i) ids << (i ? ", " : "") << job.sink_ids[i];
  ids << ']';
  std::ostringstream text;
  text << "Graph applied to the terrain: cells " << area.x0 << ".." << area.x1 << " \xC3\x97 " << area.z0 << ".."
       << area.z1 << ". Applied sinks are now disabled: " << ids.str() << ".";
  mcp_job_done(McpJob::NodeBake, mcp_ok(text.str()));
}

void QuarrendApp::step_erosion_job(AppHost&) {
  ErosionJob& running = *jobs.erosion;
  if (!running.job.finished()) {
    show_progress(running.job.progress(), locale.get("dialog_erosion.applying").str());
    return;
  }
  status_progress_total = 0;
  ErosionJob job = std::move(running);
  jobs.erosion.reset();
  JobOutcome<std::shared_ptr<core::TerrainProject>> outcome = job.job.join();
  if (const Error* refused = std::get_if<Error>(&outcome)) {
    set_status(refused->to_string());
    return;
  }
  auto* eroded = std::get_if<std::shared_ptr<core::TerrainProject>>(&outcome);
  if (!eroded || !*eroded || project.get() != job.started_from.get()) {
    set_status(locale.get("nodes.nothing").str());
    return;
  }
  std::optional<core::UndoDiff> diff = core::UndoDiff::compute(*job.started_from, **eroded);
  job.started_from.reset();
  replace_project(std::move(*eroded));
  core::CellRect area{0, 0, project->width - 1, project->depth - 1};
  if (diff) {
    area = diff->rect;
    undo.push(std::move(*diff));
  }
  dirty = true;
  mark_changed_area(area);
  set_status(locale.getf("status.erosion_applied", {""}));
}

}  // namespace quarrend::app
