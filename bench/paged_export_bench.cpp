// The world export of a 2048 x 2048 project (rolling terrain, two materials, water in the hollows;
// 16,384 chunks) from whole-map planes and from the same planes paged to a scratch file under a
// budget of 4 of its 16 tiles, as a dry run on every thread. The paged run's time over the dense
// one's is what reading the map tile by tile costs a map that does not fit in memory. items/s are
// chunks per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/project/terrain_project.hpp"
#include "core/store/tile_store.hpp"
#include "core/worldgen/world_config.hpp"
#include "export_bench_world.hpp"
#include "io/anvil/export_anvil.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::core::worldgen;

constexpr uint64_t kSide = 2048;
constexpr int64_t kChunks = (kSide / 16) * (kSide / 16);
constexpr uint64_t kPagedBudget = 4 * core::TileStore::kTileBytes;

struct Worlds {
  bench::Scratch scratch{"quarrend_paged_export_bench"};
  core::TerrainProject dense = bench::rolling_project(kSide);
  core::TerrainProject paged = paged_copy(dense);
  WorldConfig config = WorldConfig::from_project_steps(dense, core::ExportSteps{}, TargetVersion::V1_19).value();

  static core::TerrainProject paged_copy(const core::TerrainProject& source) {
    core::TerrainProject copy = source.clone().value();
    if (std::optional<std::string> warning = copy.maybe_enable_paging(kPagedBudget)) std::abort();
    return copy;
  }
};

Worlds& worlds() {
  static Worlds w;
  return w;
}

void run_dry_export(benchmark::State& state, const core::TerrainProject& project) {
  Worlds& w = worlds();
  for (auto _ : state) {
    auto summary = io::anvil::export_anvil(project, w.config, io::anvil::ExportSink(w.scratch.root / "world"), "Bench",
                                           nullptr, true, WorldGenerator{WorldGenerator::Void{}}, 0);
    if (!summary) {
      state.SkipWithError(summary.error().to_string().c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kChunks);
}

void BM_ExportDryRunDensePlanes(benchmark::State& state) { run_dry_export(state, worlds().dense); }
void BM_ExportDryRunPagedPlanes(benchmark::State& state) {
  if (!worlds().paged.is_paged()) {
    state.SkipWithError("the copy was not paged");
    return;
  }
  run_dry_export(state, worlds().paged);
}

}  // namespace

BENCHMARK(BM_ExportDryRunDensePlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportDryRunPagedPlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
