// One 3D frame's reading of stale water blocks on a paged map whose tiles come from its scratch
// file (room for four tiles in memory), after every block went stale (a whole-map paint): the
// view's cell share read by cells alone, beside the same share cut by the frame's time budget.
// The counter `blocks_read` is the blocks one call read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "core/project/terrain_project.hpp"
#include "core/store/slot_file.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "render/terrain/water_blocks.hpp"

namespace {

namespace core = quarrend::core;
namespace render = quarrend::render;

constexpr uint64_t kSide = 4096;

std::optional<core::TerrainProject> paged_map() {
  auto made = core::TerrainProject::new_flat(kSide, kSide);
  if (!made) return std::nullopt;
  core::TerrainProject p = std::move(*made);
  core::DensePlanes& d = *p.planes.dense();
  for (uint64_t z = 0; z < kSide; ++z) {
    for (uint64_t x = 0; x < kSide; ++x) {
      d.heights[x + z * kSide] =
          64.0f + 30.0f * std::sin(static_cast<float>(x) * 0.01f) * std::cos(static_cast<float>(z) * 0.013f);
    }
  }
  auto store = core::TileStore::new_scratch_planes(d, kSide, kSide, core::planes::fresh_scratch_path(),
                                                   4 * core::TileStore::kTileBytes);
  if (!store) return std::nullopt;
  p.planes = core::PlaneStorage(std::move(*store));
  return p;
}

void BM_StaleWaterFrame(benchmark::State& state) {
  static std::optional<core::TerrainProject> p = paged_map();
  if (!p) {
    state.SkipWithError("no paged project (scratch file)");
    return;
  }
  const bool timed = state.range(0) != 0;
  const render::terrain3d::Instance whole{{0.0f, 0.0f}, static_cast<float>(kSide) / render::terrain3d::kPatchQuads, 6};
  const render::WaterShown shown{62.0f, true, true};
  render::WaterBlocks w;
  w.reset(kSide, kSide);
  uint64_t blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.invalidate_all();
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.wet_patches(*p, std::span(&whole, 1), shown, render::TerrainRenderer::kWaterCellsPerFrame,
                                           timed ? std::chrono::nanoseconds(render::TerrainRenderer::kWaterBudget)
                                                 : std::chrono::nanoseconds::max()));
    state.PauseTiming();
    for (uint64_t bz = 0; bz < w.blocks_z(); ++bz) {
      for (uint64_t bx = 0; bx < w.blocks_x(); ++bx) blocks += w.block(bx, bz).fresh;
    }
    state.ResumeTiming();
  }
  state.counters["blocks_read"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StaleWaterFrame)->ArgName("time_budget")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
