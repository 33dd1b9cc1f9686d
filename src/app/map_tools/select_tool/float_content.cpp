// Floating content: region and snapping, the frame, and the float's life (begin, preview, commit,
// cancel).
#include "app/map_tools/select_tool/float_content.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>

#include "app/kit/shell/map_write.hpp"
#include "app/map_tools/select_tool/select_tool.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/clipboard/float_apply.hpp"
#include "core/edit/compact_stacks.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app {

void FloatContent::clear() {
  clipboard.reset();
  floating.reset();
  paste_height_mode = core::HeightBlend::Merge;
}

namespace selection {
namespace {

using Transform = core::PasteTransform;

bool same_transform(const Transform& a, const Transform& b) {
  return a.center_x == b.center_x && a.center_z == b.center_z && a.scale_x == b.scale_x && a.scale_z == b.scale_z &&
         a.height_scale == b.height_scale && a.lift == b.lift && a.rotation == b.rotation;
}

// Half extents of the rotated, scaled content box.
std::pair<float, float> half_extents(const Transform& t, size_t w, size_t d) {
  const auto [cs, sn] = t.cos_sin();
  const float c = std::fabs(cs), s = std::fabs(sn);
  const float sw = t.scale_x * static_cast<float>(w), sd = t.scale_z * static_cast<float>(d);
  return {(c * sw + s * sd) * 0.5f, (s * sw + c * sd) * 0.5f};
}

// The destination box as the paste writes it; none when it lies off the map.
std::optional<std::array<int64_t, 4>> destination(const core::ClipboardData& data, const Transform& t, uint64_t map_w,
                                                  uint64_t map_d) {
  const auto [hx, hz] = half_extents(t, data.width, data.depth);
  const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(std::floor(t.center_x - hx)), 0);
  const int64_t z0 = std::max<int64_t>(static_cast<int64_t>(std::floor(t.center_z - hz)), 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(t.center_x + hx)) - 1, static_cast<int64_t>(map_w) - 1);
  const int64_t z1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(t.center_z + hz)) - 1, static_cast<int64_t>(map_d) - 1);
  if (x1 < x0 || z1 < z0) return std::nullopt;
  return std::array<int64_t, 4>{x0, x1, z0, z1};
}

// The destination box of the content whole, as if the map had no edges.
std::array<int64_t, 4> whole_box(const core::ClipboardData& data, const Transform& t) {
  const auto [hx, hz] = half_extents(t, data.width, data.depth);
  return {static_cast<int64_t>(std::floor(t.center_x - hx)), static_cast<int64_t>(std::ceil(t.center_x + hx)) - 1,
          static_cast<int64_t>(std::floor(t.center_z - hz)), static_cast<int64_t>(std::ceil(t.center_z + hz)) - 1};
}

std::string size_text(const std::array<int64_t, 4>& r) {
  return std::to_string(r[1] - r[0] + 1) + "\xC3\x97" + std::to_string(r[3] - r[2] + 1);
}

// "Pasted 93×93", the size of the turned and scaled block; when the map's edge cut it, the part on
// the map follows, so that a cut block is not reported as if it were smaller than it is.
std::string pasted_text(const std::array<int64_t, 4>& on_map, const std::array<int64_t, 4>& whole) {
  if (whole[1] - whole[0] == on_map[1] - on_map[0] && whole[3] - whole[2] == on_map[3] - on_map[2]) {
    return "Pasted " + size_text(on_map);
  }
  return "Pasted " + size_text(whole) + " (" + size_text(on_map) + " on the map)";
}

FloatRelief relief_of(const core::ClipboardData& data) {
  FloatRelief r;
  if (!data.heights) return r;
  r.heights = true;
  r.min = std::numeric_limits<float>::infinity();
  r.max = -std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < data.heights->size() && i < data.mask.size(); ++i) {
    const float h = (*data.heights)[i];
    if (!data.mask[i] || std::isnan(h)) continue;
    r.min = std::min(r.min, h);
    r.max = std::max(r.max, h);
  }
  return r;
}

// One flag per destination cell for a paste under the tool constraints; none when nothing filters.
std::optional<std::vector<uint8_t>> float_allowed(const FloatState& f, const core::TerrainProject& project,
                                                  const core::brush::ConstraintSet& constraints) {
  if (f.source || constraints.constraints.empty()) return std::nullopt;
  const auto box = destination(*f.data, f.transform, project.width, project.depth);
  if (!box) return std::nullopt;
  const auto [x0, x1, z0, z1] = *box;
  std::vector<uint8_t> allowed;
  allowed.reserve(static_cast<size_t>((x1 - x0 + 1) * (z1 - z0 + 1)));
  for (int64_t z = z0; z <= z1; ++z) {
    for (int64_t x = x0; x <= x1; ++x) {
      allowed.push_back(core::brush::cell_passes(project, static_cast<uint64_t>(x), static_cast<uint64_t>(z), constraints) ? 1 : 0);
    }
  }
  return allowed;
}

void mark_written(AppContext& ctx, render::TerrainRenderer* renderer, const std::array<int64_t, 4>& r) {
  const auto x0 = static_cast<uint64_t>(r[0]), x1 = static_cast<uint64_t>(r[1]);
  const auto z0 = static_cast<uint64_t>(r[2]), z1 = static_cast<uint64_t>(r[3]);
  if (renderer) renderer->mark_dirty_rect(x0, z0, x1, z1);
  mark_regions_dirty(ctx, x0, z0, x1, z1);
}

// The project for writing the float's terrain back; a project a job still reads is copied first.
core::TerrainProject* project_for_restore(AppContext& ctx) {
  if (core::TerrainProject* p = ctx.project_mut()) return p;
  if (!ctx.project || !ctx.can_copy_project()) return nullptr;
  auto copy = ctx.project->clone();
  if (!copy) return nullptr;
  ctx.replace_project(std::make_shared<core::TerrainProject>(std::move(copy).value()));
  return ctx.project_mut();
}

std::array<int64_t, 4> rect_of(const core::RegionBackup::Area& a) {
  return {static_cast<int64_t>(a.x0), static_cast<int64_t>(a.x1), static_cast<int64_t>(a.z0), static_cast<int64_t>(a.z1)};
}

void restore_float_backup(FloatState& f, AppContext& ctx, render::TerrainRenderer* renderer) {
  if (!f.backup) return;
  const std::shared_ptr<const core::RegionBackup> backup = std::move(f.backup);
  f.backup.reset();
  core::TerrainProject* p = project_for_restore(ctx);
  if (!p) return;
  backup->restore(*p);
  mark_written(ctx, renderer, rect_of(backup->rect));
}

// The cells the float covers at `t` on a map_w × map_d map.
std::shared_ptr<core::SelectionMask> footprint(const core::ClipboardData& data, const core::PasteTransform& t,
                                               uint64_t map_w, uint64_t map_d) {
  auto mask = std::make_shared<core::SelectionMask>(static_cast<uint32_t>(map_w), static_cast<uint32_t>(map_d));
  core::ClipboardData::for_each_cell(data, t, map_w, map_d,
                                     [&](uint64_t x, uint64_t z) { mask->insert(static_cast<uint32_t>(x), static_cast<uint32_t>(z)); });
  return mask;
}

// The selection follows the float's footprint at `t`.
void select_footprint(const FloatState& f, const core::PasteTransform& t, AppContext& ctx,
                      render::TerrainRenderer* renderer) {
  set_selection(ctx, renderer, footprint(*f.data, t, ctx.project->width, ctx.project->depth));
}

// Writes the next share of a worked-out preview into the project, until `budget` has passed
// (none: all of it); true once it is all in. Nothing is written while a job holds the project.
bool step_install(FloatState& f, AppContext& ctx, render::TerrainRenderer* renderer,
                  std::optional<std::chrono::nanoseconds> budget) {
  if (!f.installing) return true;
  core::TerrainProject* p = ctx.project_mut();
  if (!p) return false;
  constexpr uint64_t kRows = 16;
  const auto start = std::chrono::steady_clock::now();
  auto out_of_time = [&] { return budget && std::chrono::steady_clock::now() - start >= *budget; };
  FloatInstall& in = *f.installing;
  const core::RegionBackup& shown = in.preview.step.shown;
  const core::RegionBackup::Area nothing{1, 0, 1, 0};
  auto rows = [&](const core::RegionBackup& from, const core::RegionBackup::Area& keep) {
    const uint64_t last = std::min(in.next_row + kRows - 1, from.rect.z1);
    from.restore_rows(*p, keep, in.next_row, last);
    mark_written(ctx, renderer, rect_of({from.rect.x0, from.rect.x1, in.next_row, last}));
    in.next_row = last + 1;
  };
  while (!in.old_done) {
    // The new preview's rectangle is written whole below: the old one is put back around it only.
    if (!f.backup || in.next_row > f.backup->rect.z1) {
      in.old_done = true;
      in.next_row = shown.rect.z0;
      break;
    }
    rows(*f.backup, shown.rect);
    if (out_of_time()) return false;
  }
  while (in.next_row <= shown.rect.z1) {
    rows(shown, nothing);
    if (in.next_row <= shown.rect.z1 && out_of_time()) return false;
  }
  if (f.backup) f.retired.push_back(std::move(f.backup));
  f.backup = std::make_shared<const core::RegionBackup>(std::move(in.preview.step.under));
  set_selection(ctx, renderer, std::move(in.preview.footprint));
  f.previewed = in.at;
  f.previewed_filtered = false;
  f.retired.push_back(std::make_shared<const FloatPreview>(std::move(in.preview)));
  f.installing.reset();
  return true;
}

// Takes in the preview worker's result once it is done (with `wait`, waiting for it first and
// writing it in whole). A result that cannot be written (the worker failed, or another job holds
// the project) is dropped and the transform asked for again later.
void take_preview_job(FloatState& f, AppContext& ctx, render::TerrainRenderer* renderer, bool wait,
                      std::chrono::nanoseconds share = kMapWriteShare) {
  if (f.preview_job) {
    Job<FloatPreview>& job = f.preview_job->run.job;
    if (wait) job.wait_for(std::chrono::hours(1));
    if (!job.finished()) return;
    JobOutcome<FloatPreview> outcome = job.join();
    const std::pair<core::PasteTransform, core::HeightBlend> at = f.preview_job->at;
    f.preview_job.reset();
    FloatPreview* preview = std::get_if<FloatPreview>(&outcome);
    if (!preview || !ctx.project_mut()) return;
    FloatInstall in;
    in.preview = std::move(*preview);
    in.at = at;
    in.next_row = f.backup ? f.backup->rect.z0 : 0;
    f.installing = std::move(in);
  }
  step_install(f, ctx, renderer, wait ? std::nullopt : std::optional<std::chrono::nanoseconds>(share));
}

// Starts the worker for the float's current transform over `region`.
void start_preview_job(FloatState& f, AppContext& ctx, const std::array<int64_t, 4>& region) {
  core::FloatStepInput in;
  in.data = f.data;
  in.source = f.source;
  in.transform = f.transform;
  in.blend = f.blend;
  in.region = {static_cast<uint64_t>(region[0]), static_cast<uint64_t>(region[1]), static_cast<uint64_t>(region[2]),
               static_cast<uint64_t>(region[3])};
  // The worker holds the project, so nothing writes it until the preview is taken in.
  std::shared_ptr<const core::TerrainProject> project = ctx.project;
  std::shared_ptr<const core::RegionBackup> previous = f.backup;
  // What the earlier previews left goes with the worker, freed there.
  std::vector<std::shared_ptr<const void>> retired = std::move(f.retired);
  f.retired.clear();
  FloatPreviewJob pj;
  pj.at = std::pair{f.transform, f.blend};
  pj.run.job = Job<FloatPreview>::start(
      [project, previous, in, retired](io::Progress&) mutable -> Result<FloatPreview> {
        retired.clear();  // first, so that they and this preview's copies are not all held at once
        FloatPreview out{core::float_step(*project, previous.get(), in), nullptr};
        out.footprint = footprint(*in.data, in.transform, project->width, project->depth);
        return out;
      },
      pj.run.stop);
  f.preview_job = std::move(pj);
}

// Frees what `keep` holds on a worker of its own, so that no frame waits for it (a big float's
// backups hold a stack per cell).
void free_beside(std::vector<std::shared_ptr<const void>> keep) {
  if (keep.empty()) return;
  // Dropped unjoined: the worker ends on its own (and is joined at the process's end at the latest).
  Job<int>::start([keep = std::move(keep)](io::Progress&) mutable -> Result<int> {
    keep.clear();
    return 0;
  });
}

bool same_at(const std::optional<std::pair<Transform, core::HeightBlend>>& at, const FloatState& f) {
  return at && same_transform(at->first, f.transform) && at->second == f.blend;
}

// Whether the terrain in the project is what committing the float would write: its preview shows
// the current transform whole, and nothing filters the paste, neither now nor when it was shown.
// A capture left open by another edit would take the commit into its own step: not here.
bool preview_is_final(const FloatState& f, const AppContext& ctx, const core::brush::ConstraintSet& constraints) {
  return !f.mask_only && f.backup && !f.preview_job && !f.installing && same_at(f.previewed, f) &&
         !f.previewed_filtered && (f.source || constraints.constraints.empty()) && !ctx.undo.capturing();
}

core::CellRect cell_rect(const std::array<int64_t, 4>& r) {
  return {static_cast<uint64_t>(r[0]), static_cast<uint64_t>(r[2]), static_cast<uint64_t>(r[1]), static_cast<uint64_t>(r[3])};
}

// The part of a commit after the terrain is written and its undo step closed: the project's
// revision and caches, the status, the selection and its history.
void finish_commit(const FloatState& f, AppContext& ctx, render::TerrainRenderer* renderer,
                   const std::optional<std::array<int64_t, 4>>& region, const core::Losses& losses) {
  if (region) {
    core::TerrainProject& p = *ctx.project_mut();
    core::compact_stacks(p);
    ++ctx.project_revision;
    ctx.dirty = true;
    ctx.node_inputs_changed = true;
    mark_written(ctx, renderer, *region);
    refresh_height_range(ctx, p);
    // The size of what was placed: a lifted float's region also holds the place it left (which is
    // all there is of it when it was moved off the map).
    const std::optional<std::array<int64_t, 4>> placed = destination(*f.data, f.transform, p.width, p.depth);
    ctx.set_status(placed ? pasted_text(*placed, whole_box(*f.data, f.transform)) : "Pasted " + size_text(*region));
    if (std::string lost = undo_loss_text(ctx, losses, 0); !lost.empty()) ctx.set_status(std::move(lost));
  }
  if (!f.source && !f.select_after) set_selection(ctx, renderer, f.previous_selection);
  if (region) {
    ctx.selection.history.push(SelStep{true, ctx.project_revision, f.previous_selection});
    ctx.selection.history.last = ctx.selection.mask;
  }
}

// Commits a float whose preview stands where it is applied: the terrain stays, the undo step
// worked out from the backup under the preview is pushed (none: nothing changed).
void commit_kept(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                 std::optional<core::TiledPatch> patch, const core::Losses& losses) {
  FloatState f = std::move(*fc.floating);
  fc.floating.reset();
  std::vector<std::shared_ptr<const void>> done = std::move(f.retired);
  if (f.backup) done.push_back(std::move(f.backup));
  free_beside(std::move(done));
  const auto region = float_region(*f.data, f.transform, f.source, ctx.project->width, ctx.project->depth);
  if (patch) ctx.undo.push(core::Patch{std::make_unique<core::TiledPatch>(std::move(*patch))});
  finish_commit(f, ctx, renderer, region, losses);
}

// Starts the worker that works out the undo step of a float whose preview is final. The worker
// holds the project (nothing writes it meanwhile) and takes the backup along, freeing it there.
void start_apply_job(FloatState& f, AppContext& ctx) {
  const auto region = float_region(*f.data, f.transform, f.source, ctx.project->width, ctx.project->depth);
  const core::CellRect rect = cell_rect(*region);
  std::shared_ptr<const core::TerrainProject> project = ctx.project;
  std::shared_ptr<const core::RegionBackup> under = std::move(f.backup);
  f.backup.reset();
  std::vector<std::shared_ptr<const void>> retired = std::move(f.retired);
  f.retired.clear();
  StopOnDropJob<FloatApplied> run;
  run.job = Job<FloatApplied>::start(
      [project, under, rect, retired](io::Progress&) mutable -> Result<FloatApplied> {
        retired.clear();
        FloatApplied out;
        out.patch = core::float_apply_patch(*project, *under, rect, out.lost);
        under.reset();
        return out;
      },
      run.stop);
  f.apply_job = std::move(run);
}

// Ends an apply whose worker is done (waiting for it with `wait`): the commit is closed with the
// worker's undo step. A worker that failed leaves the terrain applied without an undo step, and
// says so.
bool take_apply_job(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer, bool wait) {
  Job<FloatApplied>& job = fc.floating->apply_job->job;
  if (wait) job.wait_for(std::chrono::hours(1));
  if (!job.finished()) return false;
  JobOutcome<FloatApplied> outcome = job.join();
  fc.floating->apply_job.reset();
  if (FloatApplied* done = std::get_if<FloatApplied>(&outcome)) {
    commit_kept(fc, ctx, renderer, std::move(done->patch), done->lost);
  } else {
    const std::string error = outcome_error_text(outcome);
    commit_kept(fc, ctx, renderer, std::nullopt, {});
    ctx.set_status(error);
  }
  return true;
}

// One frame's share of an apply going on beside the frames; true while it goes on.
bool step_apply(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                const core::brush::ConstraintSet& constraints) {
  FloatState& f = *fc.floating;
  if (!f.applying) return false;
  // The float holds the transform being applied, whatever the frame's input did to it.
  std::tie(f.transform, f.blend) = *f.applying;
  f.drag.reset();
  if (f.apply_job) {
    take_apply_job(fc, ctx, renderer, false);
    return true;
  }
  take_preview_job(f, ctx, renderer, false, fc.write_share);
  if (f.preview_job || f.installing) return true;
  if (!same_at(f.previewed, f)) return false;  // the preview of the applied transform is started below
  if (!ctx.project_mut()) return true;          // another job holds the project: wait for it
  if (preview_is_final(f, ctx, constraints)) {
    start_apply_job(f, ctx);
  } else {
    // Constraints came up meanwhile, or another edit's capture is open: committed in the frame.
    f.applying.reset();
    commit_float(fc, ctx, renderer, constraints);
  }
  return true;
}

// Takes the float's terrain back, a share per frame (with `wait`, at once, after waiting for a
// running preview worker), and then drops the float; true while it goes on. A preview being
// worked out is not written in: the backup under the last one takes the terrain back. A preview
// being written in is taken back by its own backup, and the last one's around it.
bool step_cancel(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer, bool wait) {
  FloatState& f = *fc.floating;
  if (!f.cancelling) return false;
  FloatCancel& c = *f.cancelling;
  f.drag.reset();
  if (!c.planned) {
    std::vector<std::shared_ptr<const void>> dropped = std::move(f.retired);
    f.retired.clear();
    if (f.preview_job) {
      Job<FloatPreview>& job = f.preview_job->run.job;
      if (wait) job.wait_for(std::chrono::hours(1));
      if (!job.finished()) return true;
      JobOutcome<FloatPreview> outcome = job.join();
      if (FloatPreview* preview = std::get_if<FloatPreview>(&outcome)) {
        dropped.push_back(std::make_shared<FloatPreview>(std::move(*preview)));
      }
      f.preview_job.reset();
    }
    if (f.installing) {
      auto under = std::make_shared<const core::RegionBackup>(std::move(f.installing->preview.step.under));
      c.writes.emplace_back(under, core::RegionBackup::Area{1, 0, 1, 0});
      if (f.backup) c.writes.emplace_back(std::move(f.backup), under->rect);
      dropped.push_back(std::make_shared<FloatInstall>(std::move(*f.installing)));
      f.installing.reset();
    } else if (f.backup) {
      c.writes.emplace_back(std::move(f.backup), core::RegionBackup::Area{1, 0, 1, 0});
    }
    f.backup.reset();
    free_beside(std::move(dropped));
    c.planned = true;
    if (!c.writes.empty()) c.next_row = c.writes.front().first->rect.z0;
  }
  core::TerrainProject* p = nullptr;
  if (c.at < c.writes.size()) {
    p = wait ? project_for_restore(ctx) : ctx.project_mut();
    if (!p && !wait) return true;  // another job reads the project: the next frames write
  }
  if (p) {
    constexpr uint64_t kRows = 16;
    const auto start = std::chrono::steady_clock::now();
    while (c.at < c.writes.size()) {
      const auto& [backup, keep] = c.writes[c.at];
      const uint64_t last = std::min(c.next_row + kRows - 1, backup->rect.z1);
      backup->restore_rows(*p, keep, c.next_row, last);
      mark_written(ctx, renderer, rect_of({backup->rect.x0, backup->rect.x1, c.next_row, last}));
      c.next_row = last + 1;
      if (c.next_row > backup->rect.z1 && ++c.at < c.writes.size()) c.next_row = c.writes[c.at].first->rect.z0;
      if (!wait && c.at < c.writes.size() && std::chrono::steady_clock::now() - start >= fc.write_share) return true;
    }
  }
  if (core::TerrainProject* q = ctx.project_mut()) refresh_height_range(ctx, *q);
  std::vector<std::shared_ptr<const void>> written;
  for (auto& w : c.writes) written.push_back(std::move(w.first));
  free_beside(std::move(written));
  core::brush::SelectionCells previous = std::move(f.previous_selection);
  fc.floating.reset();
  set_selection(ctx, renderer, std::move(previous));
  return true;
}

}  // namespace

std::optional<std::array<int64_t, 4>> float_region(const core::ClipboardData& data, const Transform& t,
                                                   const std::optional<std::pair<uint64_t, uint64_t>>& source,
                                                   uint64_t map_w, uint64_t map_d) {
  const auto dest = destination(data, t, map_w, map_d);
  if (!source) return dest;
  std::array<int64_t, 4> r{static_cast<int64_t>(source->first), static_cast<int64_t>(source->first + data.width) - 1,
                           static_cast<int64_t>(source->second), static_cast<int64_t>(source->second + data.depth) - 1};
  if (dest) {
    r = {std::min(r[0], (*dest)[0]), std::max(r[1], (*dest)[1]), std::min(r[2], (*dest)[2]), std::max(r[3], (*dest)[3])};
  }
  return r;
}

Transform snap_centre(Transform t, size_t w, size_t d) {
  const auto [hx, hz] = half_extents(t, w, d);
  t.center_x = std::round(t.center_x - hx) + hx;
  t.center_z = std::round(t.center_z - hz) + hz;
  return t;
}

Transform scale_from_handle(const Transform& start, size_t w, size_t d, bool keep_aspect, int u, int v, float x,
                            float z) {
  Transform t = start;
  const float fw = static_cast<float>(w), fd = static_cast<float>(d);
  const auto [cs, sn] = start.cos_sin();
  const float ax = -static_cast<float>(u) * fw * start.scale_x / 2, az = -static_cast<float>(v) * fd * start.scale_z / 2;
  const float lx = (x - start.center_x) * cs + (z - start.center_z) * sn;
  const float lz = -(x - start.center_x) * sn + (z - start.center_z) * cs;
  const float ox = lx - ax, oz = lz - az;
  if (u != 0 && v != 0 && keep_aspect) {
    float k = (ox * (-2 * ax) + oz * (-2 * az)) / ((-2 * ax) * (-2 * ax) + (-2 * az) * (-2 * az));
    k = std::max({k, 1.0f / (start.scale_x * fw), 1.0f / (start.scale_z * fd)});
    t.scale_x = start.scale_x * k;
    t.scale_z = start.scale_z * k;
    t.height_scale = std::clamp(start.height_scale * k, 0.01f, 20.0f);
  } else {
    if (u != 0) t.scale_x = std::max(ox * static_cast<float>(u) / fw, 1.0f / fw);
    if (v != 0) t.scale_z = std::max(oz * static_cast<float>(v) / fd, 1.0f / fd);
  }
  const float dx = u == 0 ? 0.0f : ax + static_cast<float>(u) * fw * t.scale_x / 2;
  const float dz = v == 0 ? 0.0f : az + static_cast<float>(v) * fd * t.scale_z / 2;
  t.center_x = start.center_x + dx * cs - dz * sn;
  t.center_z = start.center_z + dx * sn + dz * cs;
  return t;
}

void begin_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                 std::shared_ptr<const core::ClipboardData> data, bool mask_only,
                 std::optional<std::pair<uint64_t, uint64_t>> source, bool auto_commit, float cx, float cz,
                 const core::brush::ConstraintSet& constraints) {
  cancel_float(fc, ctx, renderer);
  FloatState f;
  f.relief = relief_of(*data);
  const float hw = static_cast<float>(data->width) / 2, hd = static_cast<float>(data->depth) / 2;
  f.transform.center_x = std::round(cx - hw) + hw;
  f.transform.center_z = std::round(cz - hd) + hd;
  f.blend = source ? core::HeightBlend::Merge : fc.paste_height_mode;
  f.data = std::move(data);
  f.mask_only = mask_only;
  f.source = source;
  f.auto_commit = auto_commit;
  f.previous_selection = ctx.selection.mask;
  fc.floating = std::move(f);
  update_float_preview(fc, ctx, renderer, constraints);
}

bool float_selection(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                     const std::vector<core::ClipboardEntry>& entries, bool lift, bool auto_commit,
                     const core::brush::ConstraintSet& constraints) {
  if (ctx.selection.empty() || !ctx.project) return false;
  const auto b = selection_bounds(ctx);
  if (!b) return false;
  auto data = std::make_shared<const core::ClipboardData>(core::ClipboardData::snapshot(
      *ctx.project, b->min_x, b->min_z, b->max_x, b->max_z, entries, ctx.selection.mask.get()));
  std::optional<std::pair<uint64_t, uint64_t>> source;
  if (lift) source = std::pair<uint64_t, uint64_t>{b->min_x, b->min_z};
  begin_float(fc, ctx, renderer, std::move(data), entries.empty(), source, auto_commit,
              static_cast<float>(b->min_x + b->max_x + 1) / 2, static_cast<float>(b->min_z + b->max_z + 1) / 2,
              constraints);
  return true;
}

bool float_preview_running(const FloatContent& fc) {
  return fc.floating &&
         (fc.floating->preview_job || fc.floating->installing || fc.floating->applying || fc.floating->cancelling);
}

bool float_applying(const FloatContent& fc) { return fc.floating && fc.floating->applying; }

bool float_ending(const FloatContent& fc) { return fc.floating && (fc.floating->applying || fc.floating->cancelling); }

void cancel_float_beside(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer) {
  if (!fc.floating || !ctx.project) return cancel_float(fc, ctx, renderer);
  FloatState& f = *fc.floating;
  if (f.applying || f.cancelling) return;
  const auto region = f.mask_only ? std::nullopt : float_region(*f.data, f.transform, f.source, ctx.project->width, ctx.project->depth);
  const bool big = f.preview_job || f.installing ||
                   (f.backup && f.backup->rect.cell_count() > fc.worker_cells) ||
                   (region && static_cast<uint64_t>((*region)[1] - (*region)[0] + 1) *
                                      static_cast<uint64_t>((*region)[3] - (*region)[2] + 1) > fc.worker_cells);
  if (!big) return cancel_float(fc, ctx, renderer);
  f.cancelling.emplace();
  step_cancel(fc, ctx, renderer, false);
}

void finish_float_preview(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer) {
  if (fc.floating && ctx.project) take_preview_job(*fc.floating, ctx, renderer, true);
}

void update_float_preview(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                          const core::brush::ConstraintSet& constraints) {
  if (!fc.floating || !ctx.project) return;
  if (fc.floating->cancelling) {
    step_cancel(fc, ctx, renderer, false);
    return;
  }
  if (step_apply(fc, ctx, renderer, constraints)) return;
  if (!fc.floating) return;
  FloatState& f = *fc.floating;
  take_preview_job(f, ctx, renderer, false, fc.write_share);
  // One worker at a time; the newest transform is asked for once its preview is in.
  if (f.preview_job || f.installing) return;
  if (f.previewed && same_transform(f.previewed->first, f.transform) && f.previewed->second == f.blend) return;
  if (!f.mask_only) {
    if (const auto region = float_region(*f.data, f.transform, f.source, ctx.project->width, ctx.project->depth)) {
      core::TerrainProject* p = ctx.project_mut();
      if (!p) return;  // a job reads the project: the preview waits for a later frame
      const auto [x0, x1, z0, z1] = *region;
      const auto cells = static_cast<uint64_t>(x1 - x0 + 1) * static_cast<uint64_t>(z1 - z0 + 1);
      // Constraints are evaluated on the terrain under the float, which only the project holds
      // whole: such a preview is written in the frame.
      if (cells > fc.worker_cells && (f.source || constraints.constraints.empty())) {
        start_preview_job(f, ctx, *region);
        return;
      }
      restore_float_backup(f, ctx, renderer);
      const auto allowed = float_allowed(f, *p, constraints);
      auto backup = std::make_shared<core::RegionBackup>(core::RegionBackup::capture(
          *p, {static_cast<uint64_t>(x0), static_cast<uint64_t>(x1), static_cast<uint64_t>(z0), static_cast<uint64_t>(z1)}));
      if (f.source) core::ClipboardData::lift(*f.data, *p, f.source->first, f.source->second);
      core::ClipboardData::apply(*f.data, *p, f.transform, f.blend, allowed ? &*allowed : nullptr);
      mark_written(ctx, renderer, *region);
      f.backup = std::move(backup);
      f.previewed_filtered = allowed.has_value();
    } else {
      restore_float_backup(f, ctx, renderer);
    }
  }
  select_footprint(f, f.transform, ctx, renderer);
  f.previewed = std::pair{f.transform, f.blend};
}

bool commit_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                  const core::brush::ConstraintSet& constraints) {
  if (!fc.floating || !ctx.project) return false;
  if (fc.floating->cancelling) {
    // Cancelled already: the cancel is finished, nothing applied.
    cancel_float(fc, ctx, renderer);
    return true;
  }
  if (fc.floating->applying) std::tie(fc.floating->transform, fc.floating->blend) = *fc.floating->applying;
  if (fc.floating->apply_job) return take_apply_job(fc, ctx, renderer, true);
  take_preview_job(*fc.floating, ctx, renderer, true);
  if (!fc.floating->mask_only && !ctx.project_mut()) {
    // Nothing could be written: the float, the selection and both histories stay as they are.
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return false;
  }
  if (preview_is_final(*fc.floating, ctx, constraints)) {
    // The preview already holds what would be written: only the undo step is worked out.
    const FloatState& f = *fc.floating;
    const auto region = float_region(*f.data, f.transform, f.source, ctx.project->width, ctx.project->depth);
    core::Losses losses;
    std::optional<core::TiledPatch> patch = core::float_apply_patch(*ctx.project, *f.backup, cell_rect(*region), losses);
    commit_kept(fc, ctx, renderer, std::move(patch), losses);
    return true;
  }
  {
    // The terrain is taken back to what it was before the float and written once more below, so
    // an outdated preview is not brought up to date first: only the selection follows.
    FloatState& f = *fc.floating;
    if (!f.previewed || !same_transform(f.previewed->first, f.transform) || f.previewed->second != f.blend) {
      select_footprint(f, f.transform, ctx, renderer);
      f.previewed = std::pair{f.transform, f.blend};
    }
  }
  restore_float_backup(*fc.floating, ctx, renderer);
  FloatState f = std::move(*fc.floating);
  fc.floating.reset();
  if (f.mask_only) return true;
  core::TerrainProject& p = *ctx.project_mut();
  const auto region = float_region(*f.data, f.transform, f.source, p.width, p.depth);
  if (!region) {
    ctx.set_status("Paste out of bounds");
  } else {
    const auto [x0, x1, z0, z1] = *region;
    const auto allowed = float_allowed(f, p, constraints);
    if (!ctx.undo.capturing()) ctx.undo.begin_tiles();
    ctx.undo.capture_tiles_rect(p, static_cast<uint64_t>(x0), static_cast<uint64_t>(z0), static_cast<uint64_t>(x1),
                                static_cast<uint64_t>(z1));
    if (f.source) core::ClipboardData::lift(*f.data, p, f.source->first, f.source->second);
    core::ClipboardData::apply(*f.data, p, f.transform, f.blend, allowed ? &*allowed : nullptr);
    ctx.undo.record_rect(static_cast<uint64_t>(x0), static_cast<uint64_t>(z0), static_cast<uint64_t>(x1),
                         static_cast<uint64_t>(z1));
    const core::Losses losses = ctx.undo.end_stroke(p);
    finish_commit(f, ctx, renderer, region, losses);
    return true;
  }
  finish_commit(f, ctx, renderer, region, {});
  return true;
}

bool apply_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                 const core::brush::ConstraintSet& constraints) {
  if (!fc.floating || !ctx.project) return false;
  FloatState& f = *fc.floating;
  if (f.applying) return true;
  if (f.cancelling) return false;
  const auto region = f.mask_only ? std::nullopt : float_region(*f.data, f.transform, f.source, ctx.project->width, ctx.project->depth);
  const bool big = region && static_cast<uint64_t>((*region)[1] - (*region)[0] + 1) *
                                     static_cast<uint64_t>((*region)[3] - (*region)[2] + 1) > fc.worker_cells;
  // Only the float's own preview worker may hold the project; another job refuses the apply.
  const bool writable = f.preview_job || ctx.project_mut();
  if (!big || !writable || (!f.source && !constraints.constraints.empty()) || ctx.undo.capturing()) {
    return commit_float(fc, ctx, renderer, constraints);
  }
  f.applying = std::pair{f.transform, f.blend};
  update_float_preview(fc, ctx, renderer, constraints);
  return true;
}

void cancel_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer) {
  if (!fc.floating) return;
  if (fc.floating->applying && ctx.project) {
    // Apply was asked for: it is finished rather than lost. Only unfiltered floats get here.
    commit_float(fc, ctx, renderer, {});
    return;
  }
  if (ctx.project) {
    if (!fc.floating->cancelling) fc.floating->cancelling.emplace();
    step_cancel(fc, ctx, renderer, true);
    return;
  }
  core::brush::SelectionCells previous = std::move(fc.floating->previous_selection);
  fc.floating.reset();
  set_selection(ctx, renderer, std::move(previous));
}

}  // namespace selection
}  // namespace quarrend::app
