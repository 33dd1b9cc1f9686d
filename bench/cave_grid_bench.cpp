// Cost of one cave batch over one chunk: sampling its coarse grid (5 × 27 × 5 points for a
// 100-block range) and testing every block of the 16 × 16 × 100 box against it; and of the whole
// cave pass over a strip of chunks.
#include <benchmark/benchmark.h>

#include "core/features/feature_grid.hpp"
#include "core/layers/cave_layers.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "core/worldgen/chunk_job.hpp"
#include "core/worldgen/passes/cave_pass.hpp"
#include "core/worldgen/world_config.hpp"
#include "export_bench_world.hpp"

namespace {

using quarrend::core::FeatureBatch;
using quarrend::core::FeatureGrid;

const FeatureBatch& vanilla_batch(int64_t i) {
  static const auto layer = quarrend::core::cave_layers::vanilla_cave_layer();
  return layer.batches[static_cast<size_t>(i)];  // 0 and 1 noodle, 2 cheese
}

constexpr int32_t kLo = -40;
constexpr int32_t kRange = 100;

void BM_SampleChunkGrid(benchmark::State& state) {
  const FeatureBatch& batch = vanilla_batch(state.range(0));
  int32_t cx = 0;
  for (auto _ : state) {
    FeatureGrid g = FeatureGrid::sample(batch, batch.seed, cx * 16, kLo, 0, 5, kRange / 4 + 2, 5);
    benchmark::DoNotOptimize(g.a.data());
    ++cx;
  }
  state.SetItemsProcessed(state.iterations() * 5 * (kRange / 4 + 2) * 5);
}
BENCHMARK(BM_SampleChunkGrid)->Arg(0)->Arg(2);

void BM_CarveChunkBox(benchmark::State& state) {
  const FeatureBatch& batch = vanilla_batch(state.range(0));
  const FeatureGrid g = FeatureGrid::sample(batch, batch.seed, 0, kLo, 0, 5, kRange / 4 + 2, 5);
  for (auto _ : state) {
    int carved = 0;
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) {
        for (int32_t y = kLo; y < kLo + kRange; ++y) {
          carved += g.carved(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1.0f) ? 1 : 0;
        }
      }
    }
    benchmark::DoNotOptimize(carved);
  }
  state.SetItemsProcessed(state.iterations() * 16 * 16 * kRange);
}
BENCHMARK(BM_CarveChunkBox)->Arg(0)->Arg(2);

}  // namespace

// The cave pass alone (vanilla caves, glow lichen and springs) over a strip of chunks of the
// export benchmarks' rolling terrain, on one thread, chunks in row order as a region runs them.
// The filled chunks are copied into the working buffer first, the same cost on either side of a
// change.
namespace cave_pass_bench {

using namespace quarrend;
using namespace quarrend::core::worldgen;

constexpr int32_t kAcross = 16;  // chunks per row
constexpr int32_t kRows = 4;

struct World {
  core::TerrainProject project = bench::rolling_project(1024);
  WorldConfig config = WorldConfig::from_project_steps(project, cave_steps(), TargetVersion::V1_19).value();
  std::vector<ChunkBlocks> filled;
  std::vector<ColumnTops> tops;

  static core::ExportSteps cave_steps() {
    core::ExportSteps s;
    s.vanilla_caves = true;
    return s;
  }

  World() {
    for (int32_t cz = 0; cz < kRows; ++cz) {
      for (int32_t cx = 0; cx < kAcross; ++cx) {
        ChunkBlocks blocks;
        ColumnTops t{};
        fill_chunk(cx + 20, cz + 20, project, config, blocks, t);
        filled.push_back(std::move(blocks));
        tops.push_back(t);
      }
    }
  }
};

void BM_CavePassChunks(benchmark::State& state) {
  static const World w;
  PerfAccum perf;
  size_t ticks = 0;
  for (auto _ : state) {
    for (int32_t n = 0; n < kAcross * kRows; ++n) {
      ChunkJob job{n % kAcross + 20, n / kAcross + 20, w.filled[static_cast<size_t>(n)],
                   w.tops[static_cast<size_t>(n)], w.config, w.project, perf};
      ticks += apply_feature_layers(job).size();
      benchmark::DoNotOptimize(job.blocks.data());
    }
  }
  benchmark::DoNotOptimize(ticks);
  state.SetItemsProcessed(state.iterations() * kAcross * kRows);
}
BENCHMARK(BM_CavePassChunks)->Unit(benchmark::kMillisecond);

}  // namespace cave_pass_bench
