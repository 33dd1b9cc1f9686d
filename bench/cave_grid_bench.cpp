// Cost of one cave batch over one chunk: sampling its coarse grid (5 × 27 × 5 points for a
// 100-block range) and testing every block of the 16 × 16 × 100 box against it.
#include <benchmark/benchmark.h>

#include "core/features/feature_grid.hpp"
#include "core/layers/cave_layers.hpp"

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
