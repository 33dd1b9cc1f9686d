// The world export of a 2048 x 2048 project (rolling terrain, two materials, water in the hollows;
// 16,384 chunks) from whole-map planes and from the same planes paged to a scratch file under a
// budget of 4 of its 16 tiles, as a dry run on every thread. The paged run's time over the dense
// one's is what reading the map tile by tile costs a map that does not fit in memory. items/s are
// chunks per second.
//
// Then the headless export as a user meets it, on the painted island saved to a project file:
// opened whole and exported, against opened paged in place under a budget of a quarter of its
// planes (the map is four times its budget) and exported, five rounds alternating, medians with
// their ranges (the 16384² row only with QUARREND_BENCH_LARGE set):
//   paged/dense        the paged export against the dense one (the export alone)
//   whole:paged/dense  opening and exporting together
//   peak_over_budget   what the paged open and export add to resident memory at their peak, less
//                      the budget, in MiB: the export's own buffers and the layer stacks
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/project/terrain_project.hpp"
#include "core/store/tile_store.hpp"
#include "core/worldgen/world_config.hpp"
#include "export_bench_world.hpp"
#include "io/anvil/export_anvil.hpp"
#include "io/export/world_input.hpp"
#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "painted_island.hpp"
#include "run_stats.hpp"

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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One headless export of the file: its open (paged under `budget` when given) and its export into
// a fresh folder, in milliseconds; aborts the benchmark on failure.
struct Timed {
  double open = 0;
  double exported = 0;
  bool paged = false;
};

std::optional<Timed> export_file(benchmark::State& state, const fs::path& file, const fs::path& world,
                                 std::optional<uint64_t> budget) {
  Timed t;
  Clock::time_point start = Clock::now();
  Result<io::LoadedProject> loaded =
      budget ? io::open_project_to_read(file, nullptr, budget) : io::load_project(file, nullptr);
  t.open = ms_since(start);
  if (!loaded) {
    state.SkipWithError(loaded.error().to_string().c_str());
    return std::nullopt;
  }
  t.paged = loaded->project.is_paged();
  Result<io::WorldInput> input =
      io::prepare_world_export(std::move(loaded->project), nullptr, core::ExportSteps{}, TargetVersion::V1_19);
  if (!input) {
    state.SkipWithError(input.error().to_string().c_str());
    return std::nullopt;
  }
  start = Clock::now();
  auto summary = io::anvil::export_anvil(*input->project, input->config, io::anvil::ExportSink(world), "Bench", nullptr,
                                         false, WorldGenerator{WorldGenerator::Void{}}, 0);
  t.exported = ms_since(start);
  std::error_code ec;
  fs::remove_all(world, ec);
  if (!summary) {
    state.SkipWithError(summary.error().to_string().c_str());
    return std::nullopt;
  }
  return t;
}

void BM_HeadlessExportPagedAgainstDense(benchmark::State& state) {
  const auto side = static_cast<uint64_t>(state.range(0));
  // The 16384² island takes minutes to build, save and export ten times, and 2.4 GB of planes.
  if (side > 8192 && std::getenv("QUARREND_BENCH_LARGE") == nullptr) {
    state.SkipWithError("set QUARREND_BENCH_LARGE=1 for the rows above 8192 x 8192");
    return;
  }
  bench::Scratch scratch("quarrend_paged_headless_bench");
  const fs::path file = scratch.root / "island.quarrend";
  {
    const core::TerrainProject island = bench::island_project(side);
    if (!io::save_project_atomic_with_progress(file, island, nullptr, std::nullopt)) std::abort();
  }
  const uint64_t budget = side * side * 9 / 4;
  bench::Stats dense_open, dense_export, paged_open, paged_export, ratio, whole, peak;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      const std::optional<Timed> dense = export_file(state, file, scratch.root / "dense", std::nullopt);
      const bench::Resident before = bench::resident();
      bench::reset_peak();
      const std::optional<Timed> paged = export_file(state, file, scratch.root / "paged", budget);
      const bench::Resident after = bench::resident();
      if (!dense || !paged) return;
      if (!paged->paged) {
        state.SkipWithError("the map was not paged");
        return;
      }
      dense_open.values.push_back(dense->open);
      dense_export.values.push_back(dense->exported);
      paged_open.values.push_back(paged->open);
      paged_export.values.push_back(paged->exported);
      ratio.values.push_back(paged->exported / dense->exported);
      whole.values.push_back((paged->open + paged->exported) / (dense->open + dense->exported));
      const double added = static_cast<double>(after.peak) - static_cast<double>(before.now);
      peak.values.push_back((added - static_cast<double>(budget)) / static_cast<double>(1u << 20));
    }
  }
  bench::put(state, "dense_open_ms", dense_open);
  bench::put(state, "dense_export_ms", dense_export);
  bench::put(state, "paged_open_ms", paged_open);
  bench::put(state, "paged_export_ms", paged_export);
  bench::put(state, "paged/dense", ratio);
  bench::put(state, "whole:paged/dense", whole);
  bench::put(state, "peak_over_budget_MiB", peak);
  state.counters["budget_MiB"] = static_cast<double>(budget >> 20);
}

}  // namespace

BENCHMARK(BM_HeadlessExportPagedAgainstDense)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportDryRunDensePlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportDryRunPagedPlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
