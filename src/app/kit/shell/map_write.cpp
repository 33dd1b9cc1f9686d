// The whole-map writes made a share per frame.
#include "app/kit/shell/map_write.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace quarrend::app {

namespace {

void show(AppContext& ctx, const MapWriteJob& job) {
  const auto [done, total] = job.progress ? job.progress() : std::pair<uint64_t, uint64_t>{0, 1};
  ctx.status_progress_done = done;
  ctx.status_progress_total = std::max<uint64_t>(total, 1);
  ctx.status_progress_label = job.label;
}

}  // namespace

void start_map_write(AppContext& ctx, MapWriteJob job) {
  assert(!ctx.jobs.map_write && "a second whole-map write started");
  assert(ctx.project_mut() && "a whole-map write started on a shared project");
  job.project = ctx.project;
  show(ctx, job);
  ctx.jobs.map_write = std::move(job);
}

bool step_map_write(AppContext& ctx, std::chrono::nanoseconds budget) {
  if (!ctx.jobs.map_write) return false;
  MapWriteJob& running = *ctx.jobs.map_write;
  if (!running.write(*running.project, budget)) {
    show(ctx, running);
    return false;
  }
  MapWriteJob job = std::move(running);
  ctx.jobs.map_write.reset();
  ctx.status_progress_total = 0;
  // The hold goes before `done`, which takes the project for its own bookkeeping; a project that
  // was replaced meanwhile (nothing replaces it while the write runs) is kept alive through it.
  std::shared_ptr<core::TerrainProject> into = std::exchange(job.project, nullptr);
  core::TerrainProject& written = *into;
  if (into == ctx.project) into.reset();
  if (job.done) job.done(written);
  return true;
}

void finish_map_write(AppContext& ctx) {
  while (ctx.jobs.map_write && !step_map_write(ctx, std::chrono::nanoseconds::max())) {
  }
}

MapWriteJob packed_map_write(std::shared_ptr<const void> owner, std::optional<core::PackedWrite>& write,
                             std::function<void(core::TerrainProject&)> done) {
  MapWriteJob job;
  std::optional<core::PackedWrite>* running = &write;
  job.write = [owner, running](core::TerrainProject& into, std::chrono::nanoseconds budget) {
    return (*running)->step(into, budget);
  };
  job.progress = [owner, running] {
    return std::pair<uint64_t, uint64_t>{(*running)->tiles_written(), (*running)->tiles_total()};
  };
  job.done = std::move(done);
  return job;
}

}  // namespace quarrend::app
