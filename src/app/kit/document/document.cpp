// The document's operations (document.hpp) and the save thread's work (shell/job_slots.hpp).
//
// Sections: open · save · new project · adoption · guard · autosave.
#include "app/kit/document/document.hpp"

#include <system_error>
#include <utility>

#include "app/kit/shell/lock_file.hpp"
#include "app/kit/shell/project_files.hpp"
#include "core/platform/log.hpp"
#include "core/project/generated_project.hpp"
#include "core/project/paging.hpp"
#include "core/text/utf8.hpp"
#include "io/project_file/incremental_save.hpp"
#include "io/project_file/object_slots.hpp"
#include "io/project_file/project_save.hpp"
#include "render/terrain/page_budget.hpp"

namespace quarrend::app::document {
namespace {

std::vector<platform::FileFilter> project_filter(const core::localization::Locale& locale) {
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

void load_and_open(AppContext& ctx, std::optional<std::filesystem::path>& locked_path, const Hooks& hooks,
                   const std::filesystem::path& path) {
  // Every way in (the open dialog, --open, the recent list, the start screen, a dropped file, the
  // command palette) comes through here, so a file another editor holds always asks first. The
  // lock of this instance's own project does not count: reopening it does not ask.
  std::error_code ec;
  const std::filesystem::path lock = hooks.lock_path(path);
  const bool own = ctx.project_path && lock_file::same_lock(hooks.lock_path(*ctx.project_path), lock);
  if (!own && std::filesystem::exists(std::filesystem::symlink_status(lock, ec))) {
    ctx.message = Message{ctx.locale.get("dialog.locked_title").str(),
                          ctx.locale.getf("dialog.locked_body", {utf8::lossy(path.native())})};
    locked_path = path;
    return;
  }
  // The project on screen stays as it is, with its path, its lock and its changes, until the load
  // is adopted: a load that fails leaves nothing changed, and the recent files name only
  // projects that opened.
  LoadJob job;
  job.path = path;
  job.display_name = display_name_of(path);
  job.job = Job<io::LoadedProject>::start([path, load = hooks.project_loader](io::Progress& progress) {
    return load(path, &progress);
  });
  job.held = ctx.project;
  // A load already in the slot is dropped unjoined: only the newest result is adopted.
  ctx.jobs.load = std::move(job);
}

void open_dialog(AppContext& ctx, std::optional<std::filesystem::path>& locked_path, const Hooks& hooks,
                 std::optional<PendingAction>& pending_action) {
  const bool was_dirty = ctx.dirty;
  (void)ctx.services->pick_open_file_later(
      ctx.locale.get("menu.open").str(), project_filter(ctx.locale),
      for_this_document(ctx, [&ctx, &locked_path, &pending_action, hooks,
                              was_dirty](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return;
        // Changes made while the picker was up (by the agent) were never asked about: they are
        // now, before the chosen project takes their place.
        if (!was_dirty && guard_dirty(ctx, pending_action, pending::OpenRecent{*chosen})) return;
        load_and_open(ctx, locked_path, hooks, *chosen);
      }));
}

void apply_load_result(AppContext& ctx, const Hooks& hooks, io::LoadedProject loaded,
                       const std::filesystem::path& path) {
  ctx.node_graph = loaded.project.node_graph;
  ctx.mcp_auto_placed.clear();
  auto next = std::make_shared<core::TerrainProject>(std::move(loaded.project));
  hooks.clean_lock();
  ctx.project_path = path;
  ctx.options.push_recent(path);
  ctx.options.save();
  ctx.project_index = loaded.index;
  adopt_common(ctx, hooks, std::move(next), true);
  ctx.set_status(ctx.locale.get("status.project_loaded").str());
}

// ---- save ---------------------------------------------------------------------------------------

}  // namespace quarrend::app::document

namespace quarrend::app {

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
  in.river_paths = request.river_paths ? &*request.river_paths : nullptr;
  in.curve_paths = request.curve_paths ? &*request.curve_paths : nullptr;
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

}  // namespace quarrend::app

namespace quarrend::app::document {

void save(AppContext& ctx, const Hooks& hooks) {
  if (ctx.project_path) {
    save_to_path(ctx, hooks, std::filesystem::path(*ctx.project_path));
  } else {
    save_dialog(ctx, hooks);
  }
}

void save_dialog(AppContext& ctx, const Hooks& hooks, std::function<void()> then) {
  (void)ctx.services->pick_save_file_later(
      ctx.locale.get("menu.save_as").str(), project_filter(ctx.locale), ctx.locale.get("file.default_name").str(),
      ctx.project_path ? ctx.project_path->parent_path() : std::filesystem::path(),
      for_this_document(ctx, [&ctx, hooks, then = std::move(then)](std::optional<std::filesystem::path> chosen) {
        if (chosen) save_to_path(ctx, hooks, *chosen);
        if (then) then();
      }));
}

bool save_to_path(AppContext& ctx, const Hooks& hooks, const std::filesystem::path& path, SaveCaller caller) {
  if (ctx.jobs.save || !ctx.before_project_job()) return false;
  SaveRequest request;
  request.same_path = ctx.project_path && ctx.project_path->lexically_normal() == path.lexically_normal();
  if (!request.same_path) hooks.clean_lock();
  // The editor's graph and the path tools' paths go into the project when nothing shares it;
  // otherwise the request carries them, so the file never misses what the user sees.
  std::optional<LivePaths> live;
  if (hooks.live_paths) live = hooks.live_paths();
  if (core::TerrainProject* sole = ctx.project_mut()) {
    sole->node_graph = ctx.node_graph;
    if (live) {
      sole->river_paths = std::move(live->river);
      sole->curve_paths = std::move(live->curve);
    }
  } else {
    request.graph = ctx.node_graph;
    if (live) {
      request.river_paths = std::move(live->river);
      request.curve_paths = std::move(live->curve);
    }
  }
  request.backups = ctx.options.autosave_backup_enabled ? ctx.options.autosave_max_backups : 0;
  request.schematic_count = io::object_entry_count(*ctx.project);
  request.keep_backup = std::exchange(hooks.backup_next_save, false);
  if (!caller.full) {
    request.index = ctx.project_index;
    request.regions = ctx.dirty_regions;
  }
  request.path = path;
  request.lock = lock_file::lock_path(path);
  request.lock_text = lock_file::lock_text(ctx);
  // Held from here: while the request holds the project no edit can reach it, so the file is the
  // project as it was now, even while its thumbnail is still being drawn.
  request.project = ctx.project;
  request.schematics_changed = ctx.layers_changed;
  SaveJob job;
  job.path = path;
  if (hooks.thumbnail) job.thumbnail = hooks.thumbnail();
  job.waiting = std::move(request);
  job.waiter = std::move(caller.waiter);
  ctx.jobs.save = std::move(job);
  ctx.set_status(ctx.locale.get("status.project_saving").str());
  // Without a picture to draw the worker starts at once; otherwise the frames draw it first.
  if (!ctx.jobs.save->thumbnail) advance_save(ctx, hooks, false);
  return true;
}

void advance_save(AppContext& ctx, const Hooks& hooks, bool finish) {
  if (!ctx.jobs.save || !ctx.jobs.save->waiting) return;
  SaveJob& job = *ctx.jobs.save;
  std::optional<ThumbnailDone> done = job.thumbnail ? job.thumbnail(finish) : std::optional<ThumbnailDone>(ThumbnailDone{});
  if (!done) return;
  job.thumbnail = nullptr;
  SaveRequest request = std::move(*job.waiting);
  job.waiting.reset();
  request.encode_thumbnail = std::move(done->encode);
  job.job = Job<io::QuarrendIndex>::start(
      [request = std::move(request), write = hooks.save_writer](io::Progress& p) mutable {
        p.start(1);
        // The PNG is made here, off the interface thread; the writer sees it as it always did.
        if (request.encode_thumbnail) request.thumbnail = std::exchange(request.encode_thumbnail, nullptr)();
        Result<io::QuarrendIndex> saved = write(request, p);
        // The lock after the file: a save that failed leaves none beside a path it never wrote.
        if (saved && !request.lock.empty()) lock_file::write_lock(request.lock, request.lock_text);
        return saved;
      });
}

// ---- new project --------------------------------------------------------------------------------

void new_project(AppContext& ctx, const Hooks& hooks, const NewProjectSettings& s) {
  const uint64_t width = rounded_side(s.width);
  const uint64_t length = rounded_side(s.length);
  const std::optional<core::planes::MemFigures> memory =
      ctx.services ? ctx.services->ram_status() : core::planes::ram_status();
  // The views' page textures follow the same budget: a size they cannot show is refused before
  // anything is built, and the project on screen keeps its lock.
  if (!render::terrain3d::view_fits(width, length, memory)) {
    ctx.message = Message{ctx.locale.get("dialog.ram_low_title").str(), ctx.locale.get("dialog.ram_low_body").str()};
    return;
  }
  hooks.clean_lock();
  // A map whose planes exceed the budget is paged from the start, so its size never has to fit in
  // memory whole.
  const uint64_t budget = core::paging_budget_for(memory);
  WorldJob job;
  job.kind = kWorldJobNewProject;
  job.job = Job<std::shared_ptr<core::TerrainProject>>::start(
      [s, width, length, budget](io::Progress& progress) -> Result<std::shared_ptr<core::TerrainProject>> {
        progress.start(length);
        Result<core::NewProject> made =
            s.terrain == TerrainKind::Default
                ? core::new_sinusoidal_with_progress(width, length, s.min_height, s.max_height, s.sea_level,
                                                     &progress.done, budget)
                : core::new_flat_level(width, length, s.min_height, s.max_height,
                                       s.terrain == TerrainKind::Flat ? s.flat_height : s.min_height, budget);
        if (!made) return std::move(made).error().context("creating the new project");
        core::NewProject generated = std::move(made).value();
        if (generated.paging_warning) core::log::info(*generated.paging_warning);
        auto p = std::make_shared<core::TerrainProject>(std::move(generated.project));
        p->name = s.name;
        files::seed_default_layers(*p);
        if (auto warning = p->maybe_enable_paging(budget)) core::log::info(*warning);
        progress.done.store(length);
        return p;
      });
  job.held = ctx.project;
  ctx.jobs.world = std::move(job);
}

// ---- adoption -----------------------------------------------------------------------------------

void adopt_new_project(AppContext& ctx, const Hooks& hooks, std::shared_ptr<core::TerrainProject> made) {
  ctx.node_graph = core::NodeGraph{};
  ctx.mcp_auto_placed.clear();
  // The file it replaces is no longer open here: its lock goes with it.
  hooks.clean_lock();
  ctx.project_path.reset();
  ctx.project_index.reset();
  adopt_common(ctx, hooks, std::move(made), false);
  hooks.forget_hover();
}

void adopt_common(AppContext& ctx, const Hooks& hooks, std::shared_ptr<core::TerrainProject> next, bool loaded) {
  // A float belongs to the map being replaced: it goes (its preview leaves with the old project).
  // No whole-map write runs here: the adoptions that replace the project wait for its end.
  if (ctx.settle_float) ctx.settle_float();
  hooks.forget_node_history();
  ++ctx.document_serial;
  ctx.preview_project.reset();
  ctx.node_inputs_changed = true;
  ctx.replace_project(std::move(next));
  if (loaded) hooks.create_lock();
  ctx.dirty_regions.clear();
  ctx.dirty = false;
  if (loaded) ctx.layers_changed = false;
  hooks.renderer.reset(*ctx.project);
  hooks.reframe_views();
  ctx.undo.clear();
  hooks.end_stroke();
  ++ctx.project_revision;
  ++ctx.selection_revision;
  // The selection and its history belong to the old map.
  ctx.selection.mask.reset();
  ctx.selection.drawing = false;
  ctx.selection.drag_start.reset();
  ctx.selection.lasso_points.clear();
  ctx.selection.history.reset();
  hooks.forget_pick();
  hooks.forget_symmetry();
  if (hooks.forget_ruler) hooks.forget_ruler();
  if (hooks.forget_clipboard) hooks.forget_clipboard();
  if (hooks.forget_imports) hooks.forget_imports();
  if (hooks.adopt_paths) hooks.adopt_paths();
  if (core::TerrainProject* sole = ctx.project_mut()) ctx.height_range = sole->min_max();
}

// ---- guard --------------------------------------------------------------------------------------

bool guard_dirty(const AppContext& ctx, std::optional<PendingAction>& pending_action, PendingAction action) {
  if (!ctx.dirty) return false;
  pending_action = std::move(action);
  return true;
}

// ---- autosave -----------------------------------------------------------------------------------

void step_autosave(AppContext& ctx, AppHost& host, platform::TimePoint& last_autosave, const Hooks& hooks) {
  if (!ctx.options.autosave_enabled || !ctx.dirty || !ctx.project_path) return;
  // A project about to be replaced (its changes discarded for a load or an import that builds a
  // new project) is not written over its file in the meantime.
  if (ctx.jobs.load || ctx.jobs.wp_import || (ctx.jobs.world && ctx.jobs.world->kind == kWorldJobNewProject)) return;
  // A map half written is no state to save: the autosave comes once the write has ended.
  if (ctx.jobs.map_write) return;
  const platform::TimePoint now = host.clock().now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - last_autosave).count();
  if (elapsed < 0 || static_cast<uint64_t>(elapsed) < ctx.options.autosave_interval_secs) return;
  save(ctx, hooks);
  ctx.set_status(ctx.locale.get("status.project_autosaved").str());
  last_autosave = now;
}

}  // namespace quarrend::app::document
