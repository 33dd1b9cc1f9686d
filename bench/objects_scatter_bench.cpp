// The object scatter on a 2048² map painted with three object layers and a combined layer that
// holds one of them: placements with all workers and with one (the two must agree, checked once
// per run), and the candidate collection alone.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <memory>

#include "core/objects/project_scatter.hpp"
#include "core/objects/scatter_fixtures.hpp"  // from tests/: the fixtures the scatter tests use
#include "core/schematic/schematic.hpp"

namespace quarrend::core::objects {
namespace {

using testing::entry;
using testing::solid_box;

// A larger tree than the tests': a four-block trunk under three full 5 × 5 layers of leaves.
std::shared_ptr<const Schematic> tree() {
  auto s = std::make_shared<Schematic>();
  s->palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:oak_leaves"};
  s->air_mask = schematic::compute_air_mask(s->palette);
  s->size = {5, 7, 5};
  s->origin = {2, 0, 2};
  s->blocks.assign(175, 0);
  for (size_t y = 0; y < 4; ++y) s->blocks[s->index(2, y, 2)] = 1;
  for (size_t y = 4; y < 7; ++y) {
    for (size_t i = 0; i < 25; ++i) s->blocks[y * 25 + i] = 2;
  }
  return s;
}

const TerrainProject& project_2048() {
  static TerrainProject p = [] {
    TerrainProject q = TerrainProject::new_flat(2048, 2048).value();
    ObjectLayer trees, rocks, flowers;
    trees.density = 0.8f;
    trees.random_rotation = true;
    trees.schematics = {entry(tree(), 3.0f, true), entry(solid_box(3, 5, 3, {1, 0, 1}), 1.0f, false)};
    rocks.density = 0.5f;
    rocks.random_rotation = true;
    rocks.schematics = {entry(solid_box(2, 2, 3, {0, 0, 1}), 1.0f, false)};
    flowers.density = 1.0f;
    flowers.schematics = {entry(solid_box(1, 1, 1, {0, 0, 0}), 1.0f, false)};
    q.object_layers = {trees, rocks, flowers};
    CombinedLayer forest;
    forest.name = "forest";
    forest.components = {combined_ref::Stack{LayerKind::Object, 1}};
    q.combined_layers = {forest};
    StackGrid& objects = q.stack_grid_mut(LayerKind::Object);
    StackGrid& combined = q.stack_grid_mut(LayerKind::Combined);
    for (uint32_t i = 0; i < 2048u * 2048u; ++i) {
      const uint32_t h = cell_hash(12345, i, 0);
      q.set_height_at(i, static_cast<float>(60 + h % 9));
      if (h % 3 == 0) objects.add_layer(i, 1 + (h >> 8) % 3, static_cast<uint8_t>(128 + (h >> 16) % 128));
      if ((h >> 4) % 11 == 0) combined.add_layer(i, 1, 255);
    }
    return q;
  }();
  return p;
}

void BM_PlacementsAllThreads(benchmark::State& state) {
  const TerrainProject& p = project_2048();
  for (auto _ : state) benchmark::DoNotOptimize(placements_with_slots(p));
}
BENCHMARK(BM_PlacementsAllThreads)->Unit(benchmark::kMillisecond);

void BM_PlacementsOneThread(benchmark::State& state) {
  const TerrainProject& p = project_2048();
  tbb::task_arena arena(1);
  PlacementResult one;
  for (auto _ : state) arena.execute([&] { one = placements_with_slots(p); });
  const PlacementResult all = placements_with_slots(p);
  if (one.placements != all.placements || one.free_slots != all.free_slots) {
    state.SkipWithError("placements differ between one worker and all workers");
  }
  state.counters["placements"] = static_cast<double>(all.placements.size());
}
BENCHMARK(BM_PlacementsOneThread)->Unit(benchmark::kMillisecond);

void BM_CollectCandidates(benchmark::State& state) {
  const TerrainProject& p = project_2048();
  const auto layers = prepare_layers(p.object_layers);
  const auto heights = [&p](uint64_t i) { return p.height_at(i); };
  const ScatterInput in{p.width, p.depth, p.object_layers, HeightReader(heights), p.stacks[index_of(LayerKind::Object)]};
  for (auto _ : state) benchmark::DoNotOptimize(collect_cands(in, layers));
}
BENCHMARK(BM_CollectCandidates)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarrend::core::objects
