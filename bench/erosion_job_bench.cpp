// The whole-map erosion job's work (heights out, `erode`, copy, constrained write-back) at 2048²
// beside `erode` alone on the same heights: the difference is what the job adds around the
// simulation. The job's measured peak allocation per cell stands beside the figure its start
// check refuses with (`job_peak_bytes`), which must not be smaller. At 4096², the whole job up to
// its undo step: the peak resident memory a memory group would count, the peak allocation, the
// start check's figure and the bytes the undo step keeps.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "app/map_tools/erosion/erosion_job.hpp"
#include "core/erosion/erosion.hpp"
#include "core/noise.hpp"
#include "core/project/terrain_project.hpp"
#include "run_stats.hpp"
#include "support/peak_alloc.hpp"  // the one source of this binary that includes it

namespace {

using namespace quarrend;

std::shared_ptr<core::TerrainProject> hills(uint64_t side) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(side, side).value());
  for (uint64_t z = 0; z < side; ++z) {
    for (uint64_t x = 0; x < side; ++x) {
      const float fx = static_cast<float>(x), fz = static_cast<float>(z);
      p->set_height_at(x + z * side, 80.0f + 60.0f * core::noise::simplex_seeded(9, fx * 0.004f, fz * 0.004f) +
                                         20.0f * core::noise::simplex_seeded(10, fx * 0.02f, fz * 0.02f));
    }
  }
  return p;
}

core::erosion::ErosionParams params(const core::TerrainProject& p) {
  app::Options options;
  options.erosion_strength = 0.6f;
  options.erosion_smoothing = 0.2f;
  options.erosion_concavity = 0.5f;
  options.erosion_deposition = 0.3f;
  return app::erosion::erosion_params(options, p);
}

void BM_ErosionJobWork(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  const auto project = hills(side);
  const app::erosion::ErosionRequest request{{}, project, params(*project), std::make_shared<std::atomic<bool>>(false)};
  uint64_t peak = 0;
  for (auto _ : state) {
    std::atomic<uint64_t> done{0};
    peak_alloc::Scope scope;
    benchmark::DoNotOptimize(app::erosion::erode_project(request, &done));
    peak = scope.peak();
  }
  const double cells = static_cast<double>(side * side);
  state.counters["peak_measured_B_per_cell"] = static_cast<double>(peak) / cells;
  state.counters["start_check_B_per_cell"] =
      static_cast<double>(app::erosion::job_peak_bytes(side, side, request.params)) / cells;
}
BENCHMARK(BM_ErosionJobWork)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ErosionJobPeakResident(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  const auto project = hills(side);
  const app::erosion::ErosionRequest request{{}, project, params(*project), std::make_shared<std::atomic<bool>>(false)};
  uint64_t heap = 0, resident = 0, undo = 0;
  for (auto _ : state) {
    std::atomic<uint64_t> done{0};
    const uint64_t before = quarrend::bench::resident().now;
    quarrend::bench::reset_peak();
    peak_alloc::Scope scope;
    auto diff = app::erosion::erosion_difference(request, &done);
    heap = scope.peak();
    resident = quarrend::bench::resident().peak - before;
    undo = diff && *diff ? (*diff)->patch->bytes() : 0;
    benchmark::DoNotOptimize(diff);
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  state.counters["peak_resident_MiB"] = static_cast<double>(resident) / kMiB;
  state.counters["peak_alloc_MiB"] = static_cast<double>(heap) / kMiB;
  state.counters["start_check_MiB"] = static_cast<double>(app::erosion::job_peak_bytes(side, side, request.params)) / kMiB;
  state.counters["undo_step_MiB"] = static_cast<double>(undo) / kMiB;
}
BENCHMARK(BM_ErosionJobPeakResident)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ErodeAloneSameHeights(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  const auto project = hills(side);
  std::vector<float> heights(side * side);
  for (uint64_t i = 0; i < heights.size(); ++i) heights[i] = project->height_at(i);
  const core::erosion::ErosionParams p = params(*project);
  for (auto _ : state) benchmark::DoNotOptimize(core::erosion::erode(heights, side, side, p));
}
BENCHMARK(BM_ErodeAloneSameHeights)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
