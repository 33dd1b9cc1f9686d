#include "app/map_tools/erosion/erosion_job.hpp"

#include <algorithm>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "app/map_tools/tools/brush_stroke.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/store/tile.hpp"

namespace quarrend::app::erosion {

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// A changed height in the comparison's record: a cell index and the two values, four bytes each,
// with a byte of room for what compression may add.
constexpr uint64_t kDiffBytesPerCell = 13;
// A tile being compared holds both projects' cells, its changes (in lists that grow by doubling),
// their encoded copy, the record and the compressed frame: measured about 70 bytes a cell.
constexpr uint64_t kDiffCopiesInFlight = 8;
constexpr uint64_t kStacksAndBookkeeping = uint64_t{16} << 20;

}  // namespace

core::erosion::ErosionParams erosion_params(const Options& options, const core::TerrainProject& project) {
  core::erosion::ErosionParams params;
  params.strength = options.erosion_strength;
  params.smoothing = options.erosion_smoothing;
  params.concavity = options.erosion_concavity;
  params.deposition = options.erosion_deposition;
  params.water_level = static_cast<float>(project.water_level);
  params.cell_size = 1.0f;
  return params;
}

uint64_t job_peak_bytes(uint64_t width, uint64_t depth, const core::erosion::ErosionParams& params) {
  uint64_t cells = 0;
  uint64_t heights = 0;
  if (__builtin_mul_overflow(width, depth, &cells) || __builtin_mul_overflow(cells, sizeof(float), &heights)) {
    return UINT64_MAX;
  }
  // The simulation runs on the handed-over heights before anything is copied: its peak is all
  // the job holds then.
  const uint64_t simulation = core::erosion::peak_bytes(width, depth, params);
  // Then the copy takes the constrained write-back of the eroded heights.
  const uint64_t copy = core::planes::plane_bytes(cells);
  const uint64_t writing = saturating_add(copy, heights);
  // And the copy is compared with the project: every changed height a record of a cell index
  // and two values, compressed tile by tile (never larger than the plain record by more than a
  // few bytes a tile), with the plain records of the tiles in flight.
  uint64_t records = 0;
  if (__builtin_mul_overflow(cells, kDiffBytesPerCell, &records)) return UINT64_MAX;
  const uint64_t tiles = core::tiles_along(width) * core::tiles_along(depth);
  const uint64_t workers = std::min<uint64_t>(tiles, std::max(1u, std::thread::hardware_concurrency()));
  const uint64_t in_flight = kDiffCopiesInFlight * kDiffBytesPerCell * core::Tile::kSide * core::Tile::kSide * workers;
  const uint64_t comparing = saturating_add(saturating_add(copy, records), in_flight);
  // Beside the heap: the stacks of the worker and of the pool threads it wakes, and the
  // allocator's own bookkeeping, which a memory group counts too.
  return saturating_add(std::max({simulation, writing, comparing}), kStacksAndBookkeeping);
}

bool job_fits(uint64_t width, uint64_t depth, const core::erosion::ErosionParams& params,
              const std::optional<core::planes::MemFigures>& figures) {
  if (!figures) return true;
  const uint64_t need = job_peak_bytes(width, depth, params);
  return need != UINT64_MAX && need <= core::planes::usable_bytes(figures);
}

Result<std::shared_ptr<core::TerrainProject>> erode_project(const ErosionRequest& request,
                                                            std::atomic<uint64_t>* done) {
  const core::TerrainProject& project = *request.project;
  const uint64_t width = project.width;
  const uint64_t depth = project.depth;
  const uint64_t cells = width * depth;
  std::vector<float> heights(cells);
  for (uint64_t i = 0; i < cells; ++i) heights[i] = project.height_at(i);
  // The simulation takes the list over and frees its working lists before the copy is made, so
  // the copy and the simulation are never held at once. The shared project cannot change
  // meanwhile: the job's hold on it keeps every edit away.
  std::optional<std::vector<float>> eroded = core::erosion::erode_owned(std::move(heights), width, depth,
                                                                        request.params, done, request.cancel.get());
  if (!eroded) return std::shared_ptr<core::TerrainProject>{};
  Result<core::TerrainProject> cloned = project.clone();
  if (!cloned) return std::move(cloned).error();
  auto copy = std::make_shared<core::TerrainProject>(std::move(cloned).value());

  const float lo = static_cast<float>(copy->min_height);
  const float hi = static_cast<float>(copy->max_height);
  bool changed = false;
  // In index order on the copy itself: a constraint reading neighbour heights sees the cells
  // before this one already eroded.
  for (uint64_t i = 0; i < cells; ++i) {
    if (!core::brush::cell_passes(*copy, i % width, i / width, request.constraints)) continue;
    const float v = std::clamp((*eroded)[i], lo, hi);  // a NaN stays NaN
    const float now = copy->height_at(i);
    if (v == now) continue;  // a NaN on either side counts as a change
    copy->set_height_at(i, v);
    changed = true;
  }
  eroded.reset();
  if (!changed) return std::shared_ptr<core::TerrainProject>{};
  copy->range_dirty = true;
  return copy;
}

Result<std::shared_ptr<core::UndoDiff>> erosion_difference(const ErosionRequest& request, std::atomic<uint64_t>* done) {
  Result<std::shared_ptr<core::TerrainProject>> eroded = erode_project(request, done);
  if (!eroded) return std::move(eroded).error();
  if (!*eroded) return std::shared_ptr<core::UndoDiff>{};
  // Compared here rather than at the job's end, where the whole-map comparison held the window
  // for about a second on a 4096² map; the copy's planes are freed here too.
  std::optional<core::UndoDiff> diff = core::UndoDiff::compute(*request.project, **eroded);
  if (!diff) return std::shared_ptr<core::UndoDiff>{};
  return std::make_shared<core::UndoDiff>(std::move(*diff));
}

bool can_start(const AppContext& ctx) {
  return ctx.project && ctx.project->width > 0 && ctx.project->depth > 0 && !ctx.jobs.erosion && !ctx.jobs.bake;
}

void spawn_erosion_job(AppContext& ctx, ConstraintsState& tools) {
  if (!can_start(ctx)) return;
  if (!ctx.can_copy_project() || !ctx.before_project_job()) return;
  const core::erosion::ErosionParams params = erosion_params(ctx.options, *ctx.project);
  if (!job_fits(ctx.project->width, ctx.project->depth, params, ctx.services->ram_status())) {
    ctx.message = Message{ctx.locale.get("dialog.ram_low_title").str(), ctx.locale.get("dialog.ram_low_body").str()};
    return;
  }
  // Fresh masks for every Near row: a row no dab has cached yet must still filter the job.
  tools::ensure_near_field(tools, ctx, true);
  ErosionJob job;
  ErosionRequest request{tools::build_constraints(tools, ctx), ctx.project, params, job.cancel};
  job.started_from = ctx.project;
  auto ran = std::make_shared<std::atomic<bool>>(false);
  job.job = Job<std::shared_ptr<core::UndoDiff>>::start(
      [request = std::move(request), ran](io::Progress& progress) {
        ran->store(true);
        progress.start(core::erosion::kPasses);
        return erosion_difference(request, &progress.done);
      },
      job.cancel);
  // A worker that has finished without ever running is a thread the system refused.
  if (job.job.finished() && !ran->load()) {
    ctx.set_status(ctx.locale.get("status.erosion_failed").str());
    return;
  }
  job.job.progress().total.store(core::erosion::kPasses);
  ctx.jobs.erosion = std::move(job);
  ctx.set_status(ctx.locale.get("dialog_erosion.applying").str());
}

}  // namespace quarrend::app::erosion
