// The layer preview scenes: the feature scene of the vanilla caves over the game's 384-block range
// beside a plain fill of the same 256 × 384 × 256 grid (the floor: allocation and one write per
// cell), and the small material and resource scenes.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/layers/cave_layers.hpp"
#include "core/preview/scene_builders.hpp"

namespace {

namespace preview = quarrend::core::preview;

constexpr int32_t kMin = -64;
constexpr int32_t kMax = 320;

void BM_FeatureSceneVanilla384(benchmark::State& state) {
  const auto layer = quarrend::core::cave_layers::vanilla_cave_layer();
  for (auto _ : state) {
    preview::PreviewScene s = preview::feature_scene(layer, {}, kMin, kMax);
    benchmark::DoNotOptimize(s.voxels.data());
  }
  state.SetItemsProcessed(state.iterations() * 256 * 256 * (kMax - kMin));
}
BENCHMARK(BM_FeatureSceneVanilla384)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFillOfTheSameGrid(benchmark::State& state) {
  for (auto _ : state) {
    preview::SceneGrid grid(256, kMax - kMin, 256);
    std::fill(grid.cells.begin(), grid.cells.end(), uint16_t{3});
    benchmark::DoNotOptimize(grid.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * 256 * 256 * (kMax - kMin));
}
BENCHMARK(BM_PlainFillOfTheSameGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MaterialScene(benchmark::State& state) {
  quarrend::core::Material m = quarrend::core::Material::solid("m", {1, 2, 3}, "minecraft:stone");
  m.blocks.push_back({"minecraft:andesite", 1.0f, {}});
  m.smooth = true;
  for (auto _ : state) benchmark::DoNotOptimize(preview::material_scene(m).voxels.data());
}
BENCHMARK(BM_MaterialScene)->Unit(benchmark::kMicrosecond);

void BM_ResourceScene384(benchmark::State& state) {
  const std::vector<quarrend::core::ResourceBlock> entries{quarrend::core::ResourceBlock::make("minecraft:iron_ore"),
                                                           quarrend::core::ResourceBlock::make("minecraft:gold_ore")};
  for (auto _ : state) {
    benchmark::DoNotOptimize(preview::resource_scene(entries, {}, kMin, kMax, kMax).voxels.data());
  }
}
BENCHMARK(BM_ResourceScene384)->Unit(benchmark::kMicrosecond);

}  // namespace
