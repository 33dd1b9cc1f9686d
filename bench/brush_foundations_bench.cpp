// Costs of the brush foundations, each beside a plain loop over the same data so the ratio shows:
// near-layer masks at 1024² and 4096² beside a pass writing one flag per cell (the per-cell ratio
// staying flat shows the distance transform is linear); k-means of a 1024² picture of many colours
// beside a plain histogram pass; reach_factor on a cache hit beside a miss. Items are cells,
// pixels or calls.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "core/edit/brushes/brush.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/posterize/posterize.hpp"
#include "core/project/terrain_project.hpp"

namespace {

using namespace quarrend::core;

TerrainProject project_with_scattered_cover(uint64_t side) {
  TerrainProject p = TerrainProject::new_flat(side, side).value();
  std::mt19937 rng(3);
  for (uint64_t i = 0; i < side * side / 4096; ++i) {
    p.stack_grid_mut(LayerKind::GroundCover).add_layer(static_cast<uint32_t>(rng() % (side * side)), 1, 255);
  }
  return p;
}

void BM_NearLayerMask(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  const TerrainProject p = project_with_scattered_cover(side);
  for (auto _ : state) benchmark::DoNotOptimize(brush::near_layer_mask(p, LayerRef::Cover(1), 8));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * side * side));
}
BENCHMARK(BM_NearLayerMask)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_PlainFlagPass(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  const TerrainProject p = project_with_scattered_cover(side);
  for (auto _ : state) {
    std::vector<uint8_t> flags(side * side);
    for (uint64_t i = 0; i < side * side; ++i) flags[i] = !p.stack_at(LayerKind::GroundCover, static_cast<uint32_t>(i)).empty();
    benchmark::DoNotOptimize(flags.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * side * side));
}
BENCHMARK(BM_PlainFlagPass)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

std::vector<posterize::Color> many_colour_picture() {
  std::mt19937 rng(5);
  std::vector<posterize::Color> px(1024 * 1024);
  for (auto& c : px) c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng() & 0x3F)};
  return px;
}

void BM_Kmeans(benchmark::State& state) {
  const std::vector<posterize::Color> px = many_colour_picture();
  for (auto _ : state) benchmark::DoNotOptimize(posterize::kmeans(px, 8, 1));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * px.size()));
}
BENCHMARK(BM_Kmeans)->Unit(benchmark::kMillisecond);

void BM_PlainHistogram(benchmark::State& state) {
  const std::vector<posterize::Color> px = many_colour_picture();
  for (auto _ : state) {
    std::unordered_map<uint32_t, uint32_t> counts;
    counts.reserve(0x8000);
    for (const auto& c : px) ++counts[(uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]];
    benchmark::DoNotOptimize(counts.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * px.size()));
}
BENCHMARK(BM_PlainHistogram)->Unit(benchmark::kMillisecond);

void BM_ReachFactorHit(benchmark::State& state) {
  const std::vector<brush::Brush> brushes = brush::default_brushes();
  float angle = 0.0f;
  for (auto _ : state) benchmark::DoNotOptimize(brushes[0].reach_factor(angle += 0.01f));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReachFactorHit);

void BM_ReachFactorMiss(benchmark::State& state) {
  const std::vector<brush::Brush> brushes = brush::default_brushes();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(brushes[i++ & 1].reach_factor(0.3f));  // alternating evicts
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReachFactorMiss);

}  // namespace
