// Floating content: region and snapping, the frame, and the float's life (begin, preview, commit,
// cancel).
#include "app/map_tools/select_tool/float_content.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "app/kit/shell/map_write.hpp"
#include "app/map_tools/select_tool/select_tool.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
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
  f.retired.push_back(std::make_shared<const FloatPreview>(std::move(in.preview)));
  f.installing.reset();
  return true;
}

// Takes in the preview worker's result once it is done (with `wait`, waiting for it first and
// writing it in whole). A result that cannot be written (the worker failed, or another job holds
// the project) is dropped and the transform asked for again later.
void take_preview_job(FloatState& f, AppContext& ctx, render::TerrainRenderer* renderer, bool wait) {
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
  step_install(f, ctx, renderer, wait ? std::nullopt : std::optional<std::chrono::nanoseconds>(kMapWriteShare));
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
  return fc.floating && (fc.floating->preview_job || fc.floating->installing);
}

void finish_float_preview(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer) {
  if (fc.floating && ctx.project) take_preview_job(*fc.floating, ctx, renderer, true);
}

void update_float_preview(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                          const core::brush::ConstraintSet& constraints) {
  if (!fc.floating || !ctx.project) return;
  FloatState& f = *fc.floating;
  take_preview_job(f, ctx, renderer, false);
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
  take_preview_job(*fc.floating, ctx, renderer, true);
  if (!fc.floating->mask_only && !ctx.project_mut()) {
    // Nothing could be written: the float, the selection and both histories stay as they are.
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return false;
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
  return true;
}

void cancel_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer) {
  if (!fc.floating) return;
  if (ctx.project) take_preview_job(*fc.floating, ctx, renderer, true);
  restore_float_backup(*fc.floating, ctx, renderer);
  if (core::TerrainProject* p = ctx.project_mut()) refresh_height_range(ctx, *p);
  core::brush::SelectionCells previous = std::move(fc.floating->previous_selection);
  fc.floating.reset();
  set_selection(ctx, renderer, std::move(previous));
}

}  // namespace selection
}  // namespace quarrend::app
