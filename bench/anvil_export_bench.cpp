// Whole-world export of a 2048 x 2048 project (rolling terrain, two materials, water in the
// hollows; 16,384 chunks): the driver with one thread and with every thread, into a temporary
// folder and as a dry run, beside zlib alone on the same chunks' NBT bytes; and the same dry run
// with every post-processing pass on (caves, ores, vegetation, animals), whose ratio to the dry
// run without passes is what the passes cost. items/s are chunks per second.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "export_bench_world.hpp"
#include "io/anvil/chunk_encoder.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "io/anvil/export_anvil.hpp"
#include "core/worldgen/height_range.hpp"
#include "core/worldgen/world_config.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::io::anvil;
using namespace quarrend::core::worldgen;
namespace fs = std::filesystem;

constexpr uint64_t kSide = 2048;
constexpr int64_t kChunks = (kSide / 16) * (kSide / 16);
constexpr TargetVersion kTarget = TargetVersion::V1_19;  // zlib, as the comparison below

struct World {
  bench::Scratch scratch{"quarrend_export_bench"};
  core::TerrainProject project = bench::rolling_project(kSide);
  WorldConfig config = WorldConfig::from_project_steps(project, core::ExportSteps{}, kTarget).value();
  WorldConfig config_all_passes = WorldConfig::from_project_steps(project, bench::every_pass(), kTarget).value();
};

World& world() {
  static World w;
  return w;
}

void run_export(benchmark::State& state, bool single, bool dry_run, bool passes = false) {
  World& w = world();
  const WorldConfig& config = passes ? w.config_all_passes : w.config;
  std::optional<tbb::global_control> limit;
  if (single) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
  int round = 0;
  for (auto _ : state) {
    const fs::path dest = w.scratch.root / ("world" + std::to_string(round++));
    auto summary = export_anvil(w.project, config, ExportSink(dest), "Bench", nullptr, dry_run,
                                WorldGenerator{WorldGenerator::Void{}}, 0);
    if (!summary) {
      state.SkipWithError(summary.error().to_string().c_str());
      return;
    }
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(dest, ec);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kChunks);
}

void BM_ExportWorldOneThread(benchmark::State& state) { run_export(state, true, false); }
void BM_ExportWorldAllThreads(benchmark::State& state) { run_export(state, false, false); }
void BM_ExportDryRunOneThread(benchmark::State& state) { run_export(state, true, true); }
void BM_ExportDryRunAllThreads(benchmark::State& state) { run_export(state, false, true); }
void BM_ExportDryRunEveryPassOneThread(benchmark::State& state) { run_export(state, true, true, true); }
void BM_ExportDryRunEveryPassAllThreads(benchmark::State& state) { run_export(state, false, true, true); }

// The uncompressed NBT of every chunk of one region (1,024 chunks), as the exporter builds it.
const std::vector<Bytes>& region_nbt() {
  static const std::vector<Bytes> nbt = [] {
    World& w = world();
    const std::vector<Bytes> entries = build_palette_entries(w.config.palette).value();
    std::vector<std::string> biome_names;
    for (const auto& b : w.project.biome_defs) biome_names.push_back(b.id);
    const WorldRange range = clamp_height_range(w.project.min_height, w.project.max_height);
    std::vector<Bytes> out(1024);
    tbb::parallel_for(size_t{0}, out.size(), [&](size_t i) {
      const int32_t cx = static_cast<int32_t>(i % 32);
      const int32_t cz = static_cast<int32_t>(i / 32);
      ChunkBlocks blocks;
      ColumnTops tops{};
      fill_chunk(cx, cz, w.project, w.config, blocks, tops);
      BiomeGrid biomes{};
      if (!write_chunk_nbt(
              out[i], {cx, cz, blocks, biomes, {}},
              {entries, biome_names, section_of(w.config.min_y), kTarget.data_version(), range.bottom, range.height})) {
        std::abort();
      }
    });
    return out;
  }();
  return nbt;
}

// zlib at the exporter's level on the same chunk bytes: the floor of the encode stage.
void zlib_alone(benchmark::State& state, bool single) {
  const std::vector<Bytes>& nbt = region_nbt();
  std::optional<tbb::global_control> limit;
  if (single) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
  int64_t bytes = 0;
  for (const Bytes& b : nbt) bytes += static_cast<int64_t>(b.size());
  for (auto _ : state) {
    tbb::parallel_for(size_t{0}, nbt.size(), [&](size_t i) {
      Bytes out(compressBound(static_cast<uLong>(nbt[i].size())));
      uLongf n = static_cast<uLongf>(out.size());
      compress2(out.data(), &n, nbt[i].data(), static_cast<uLong>(nbt[i].size()), 1);
      benchmark::DoNotOptimize(out.data());
    });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nbt.size()));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["nbt_bytes_per_chunk"] = static_cast<double>(bytes) / static_cast<double>(nbt.size());
}

void BM_ZlibAloneOneThread(benchmark::State& state) { zlib_alone(state, true); }
void BM_ZlibAloneAllThreads(benchmark::State& state) { zlib_alone(state, false); }

BENCHMARK(BM_ExportWorldOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportWorldAllThreads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ExportDryRunOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportDryRunAllThreads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ExportDryRunEveryPassOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportDryRunEveryPassAllThreads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ZlibAloneOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibAloneAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
