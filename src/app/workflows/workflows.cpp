// Project workflows on the application object: opening (with the lock check), saving (the request
// the save thread receives), creating a new project on a worker, installing a finished project,
// the unsaved-changes guard with the actions it holds, and autosave.
//
// Sections: open · save · new project · adoption · guard · autosave.
// UI thread only; workers own their inputs and share only their progress pair.
#include <system_error>

#include "app/quarrend_app.hpp"
#include "app/shell/project_files.hpp"
#include "core/platform/log.hpp"
#include "core/project/generated_project.hpp"
#include "core/text/utf8.hpp"
#include "io/project_file/incremental_save.hpp"
#include "io/project_file/object_slots.hpp"
#include "io/project_file/project_save.hpp"

namespace quarrend::app {
namespace {

std::vector<platform::FileFilter> project_filter(const localization::Locale& locale) {
  return {platform::FileFilter{locale.get("file.filter_project").str(), {"quarrend"}}};
}

// What the load progress shows for a file: its name, or "?" when it has none or is not UTF-8.
std::string display_name_of(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || !utf8::is_valid(name)) return "?";
  return name;
}

// Rounded up to a multiple of 512, at most 65536, and never 0.
uint64_t rounded_side(uint64_t side) {
  uint64_t r = side % 512 == 0 ? side : (side / 512 + 1) * 512;
  r = std::min<uint64_t>(r, 65536);
  return r == 0 ? 1 : r;
}

}  // namespace

// ---- open ---------------------------------------------------------------------------------------

void QuarrendApp::load_and_open(const std::filesystem::path& path) {
  // Every way in (the open dialog, --open, the recent list, the start screen, a dropped file, the
  // command palette) comes through here, so a file another editor holds always asks first. The
  // lock of this instance's own project does not count: reopening it does not ask.
  std::error_code ec;
  const std::filesystem::path lock = lock_path(path);
  const bool own = project_path && lock_path(*project_path) == lock;
  if (!own && std::filesystem::exists(std::filesystem::symlink_status(lock, ec))) {
    message = Message{locale.get("dialog.locked_title").str(),
                      locale.getf("dialog.locked_body", {utf8::lossy(path.native())})};
    dialogs.locked_path = path;
    return;
  }
  clean_lock();
  options.push_recent(path);
  options.save();
  LoadJob job;
  job.path = path;
  job.display_name = display_name_of(path);
  job.job = Job<io::LoadedProject>::start([path, load = project_loader](io::Progress& progress) {
    return load(path, &progress);
  });
  // A load already in the slot is dropped unjoined: only the newest result is adopted.
  jobs.load = std::move(job);
}

void QuarrendApp::open_dialog() {
  std::optional<std::filesystem::path> chosen =
      services->pick_open_file(locale.get("menu.open").str(), project_filter(locale));
  if (chosen) load_and_open(*chosen);
}

void QuarrendApp::apply_load_result(io::LoadedProject loaded, const std::filesystem::path& path) {
  node_graph = loaded.project.node_graph;
  auto next = std::make_shared<core::TerrainProject>(std::move(loaded.project));
  project_path = path;
  project_index = loaded.index;
  adopt_common(std::move(next), true);
  set_status(locale.get("status.project_loaded").str());
}

// ---- save ---------------------------------------------------------------------------------------

Result<io::QuarrendIndex> write_save_request(const SaveRequest& request, io::Progress& progress) {
  {
    // The new file is renamed over the target: a device, a FIFO or a folder there would be
    // replaced by it (or, for a device, written through), never saved into.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(request.path, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
      return Error(ErrorKind::Unsupported, "not a regular file").context("saving " + request.path.string());
    }
  }
  io::SaveInputs in;
  in.target = request.path;
  if (request.thumbnail) in.preview = ByteSpan(*request.thumbnail);
  in.kept = request.index;
  in.dirty = request.regions;
  in.same_path = request.same_path;
  in.objects_changed = request.schematics_changed;
  in.object_count = request.schematic_count;
  in.backups = request.backups;
  in.graph = request.graph ? &*request.graph : nullptr;
  if (request.keep_backup) {
    // A backup that could not be made must not be mistaken for one that exists when the file it
    // protects is about to hold blank areas: this save rotates at least one and insists on it.
    std::error_code ec;
    if (std::filesystem::is_regular_file(request.path, ec)) {
      const uint64_t count = std::max<uint64_t>(request.backups, 1);
      QRN_CHECK(io::rotate_backups(request.path, count));
      in.backups = 0;
    }
  }
  return io::run_save(in, *request.project, progress);
}

void QuarrendApp::save() {
  if (project_path) {
    save_to_path(std::filesystem::path(*project_path));
  } else {
    save_dialog();
  }
}

void QuarrendApp::save_dialog() {
  std::optional<std::filesystem::path> chosen = services->pick_save_file(
      locale.get("menu.save_as").str(), project_filter(locale), locale.get("file.default_name").str(),
      project_path ? project_path->parent_path() : std::filesystem::path());
  if (chosen) save_to_path(*chosen);
}

void QuarrendApp::save_to_path(const std::filesystem::path& path) {
  if (jobs.save) return;
  SaveRequest request;
  request.same_path = project_path && project_path->lexically_normal() == path.lexically_normal();
  if (!request.same_path) clean_lock();
  // The editor's graph goes into the project when nothing shares it; otherwise the request carries
  // it, so the file never misses the graph the user sees.
  if (core::TerrainProject* sole = project_mut()) {
    sole->node_graph = node_graph;
  } else {
    request.graph = node_graph;
  }
  request.backups = options.autosave_backup_enabled ? options.autosave_max_backups : 0;
  request.schematic_count = io::object_entry_count(*project);
  request.keep_backup = std::exchange(backup_next_save, false);
  request.thumbnail = save_thumbnail();
  request.index = project_index;
  request.regions = dirty_regions;
  request.path = path;
  request.project = project;
  request.schematics_changed = layers_changed;
  SaveJob job;
  job.path = path;
  job.job = Job<io::QuarrendIndex>::start([request = std::move(request), write = save_writer](io::Progress& p) {
    p.start(1);
    return write(request, p);
  });
  jobs.save = std::move(job);
  set_status(locale.get("status.project_saving").str());
}

// ---- new project --------------------------------------------------------------------------------

void QuarrendApp::new_project(const NewProjectSettings& s) {
  clean_lock();
  const uint64_t width = rounded_side(s.width);
  const uint64_t length = rounded_side(s.length);
  WorldJob job;
  job.kind = kWorldJobNewProject;
  job.job = Job<std::shared_ptr<core::TerrainProject>>::start(
      [s, width, length](io::Progress& progress) -> Result<std::shared_ptr<core::TerrainProject>> {
        progress.start(length);
        Result<core::NewProject> made =
            s.terrain == TerrainKind::Default
                ? core::new_sinusoidal_with_progress(width, length, s.min_height, s.max_height, s.sea_level,
                                                     &progress.done)
                : core::new_flat_level(width, length, s.min_height, s.max_height,
                                       s.terrain == TerrainKind::Flat ? s.flat_height : s.min_height);
        if (!made) return std::move(made).error().context("creating the new project");
        core::NewProject generated = std::move(made).value();
        if (generated.paging_warning) log::info(*generated.paging_warning);
        auto p = std::make_shared<core::TerrainProject>(std::move(generated.project));
        p->name = s.name;
        files::seed_default_layers(*p);
        if (auto warning = p->maybe_enable_paging()) log::info(*warning);
        progress.done.store(length);
        return p;
      });
  jobs.world = std::move(job);
}

// ---- adoption -----------------------------------------------------------------------------------

void QuarrendApp::adopt_new_project(std::shared_ptr<core::TerrainProject> made) {
  node_graph = core::NodeGraph{};
  project_path.reset();
  project_index.reset();
  adopt_common(std::move(made), false);
  hovered_cell.reset();
}

void QuarrendApp::adopt_common(std::shared_ptr<core::TerrainProject> next, bool loaded) {
  nodes_ui.undo.reset();
  nodes_ui.undo_base.reset();
  preview_project.reset();
  node_inputs_changed = true;
  replace_project(std::move(next));
  if (loaded) create_lock();
  dirty_regions.clear();
  dirty = false;
  if (loaded) layers_changed = false;
  renderer.reset(*project);
  reframe_views();
  undo.clear();
  tools.stroke.active = false;
  tools.stroke.view.reset();
  ++project_revision;
  ++selection_revision;
  tools.selected_object.reset();
  if (core::TerrainProject* sole = project_mut()) height_range = sole->min_max();
}

// ---- guard --------------------------------------------------------------------------------------

bool QuarrendApp::guard_dirty(PendingAction action) {
  if (!dirty) return false;
  dialogs.pending_action = std::move(action);
  return true;
}

void QuarrendApp::perform_action(AppHost& host, PendingAction action) {
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, pending::Quit>) {
          if (jobs.save) {
            quit_after_save = true;
          } else {
            host.request_close();
          }
        } else if constexpr (std::is_same_v<A, pending::NewProject>) {
          new_project_window.dialog = std::move(a.settings);
        } else if constexpr (std::is_same_v<A, pending::Open>) {
          open_dialog();
        } else if constexpr (std::is_same_v<A, pending::OpenRecent>) {
          clean_lock();
          load_and_open(a.path);
        } else if constexpr (std::is_same_v<A, pending::ImportDroppedHeightmap>) {
          import_dropped_heightmap(a.path);
        } else if constexpr (std::is_same_v<A, pending::ImportDroppedWorld>) {
          open_wp_import_dialog(a.path);
        }
        // The picker-started imports have no workflow yet: they do nothing.
      },
      action);
}

void QuarrendApp::answer_dirty(AppHost& host, DirtyAnswer answer) {
  if (!dialogs.pending_action || answer == DirtyAnswer::None) return;
  PendingAction action = std::move(*dialogs.pending_action);
  dialogs.pending_action.reset();
  switch (answer) {
    case DirtyAnswer::Save:
      save();
      // The action waits for the save it started: it runs once the save succeeded, and a
      // cancelled picker (no job) or a failed save drops it with the changes still kept.
      if (!jobs.save) return;
      if (std::holds_alternative<pending::Quit>(action)) {
        quit_after_save = true;
      } else {
        action_after_save = std::move(action);
      }
      return;
    case DirtyAnswer::Discard:
      dirty = false;
      perform_action(host, std::move(action));
      return;
    case DirtyAnswer::Cancel:
    case DirtyAnswer::None:
      return;
  }
}

// ---- autosave -----------------------------------------------------------------------------------

void QuarrendApp::step_autosave(AppHost& host) {
  if (!options.autosave_enabled || !dirty || !project_path) return;
  const platform::TimePoint now = host.clock().now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - last_autosave).count();
  if (elapsed < 0 || static_cast<uint64_t>(elapsed) < options.autosave_interval_secs) return;
  save();
  set_status(locale.get("status.project_autosaved").str());
  last_autosave = now;
}

}  // namespace quarrend::app
