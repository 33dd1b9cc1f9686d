// Copying an 8192 × 8192 project: the paged copy reads every tile back from the scratch file into
// whole-map arrays (the form background jobs receive); the dense copy is there for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/project/terrain_project.hpp"

namespace {

using quarrend::core::Tile;
using quarrend::core::TerrainProject;
using quarrend::core::TileStore;

constexpr uint64_t kSide = 8192;

// A tile of smooth hills; every tile of the paged map is stored from it (shifted in height), so
// each load decodes real data instead of empty slots.
Tile hills(float lift) {
  Tile t = Tile::blank(512, 512);
  for (uint64_t z = 0; z < 512; ++z) {
    for (uint64_t x = 0; x < 512; ++x) {
      t.heights[Tile::index(x, z)] =
          64.0f + lift + 30.0f * std::sin(static_cast<float>(x) * 0.02f) * std::cos(static_cast<float>(z) * 0.017f);
      t.surface[Tile::index(x, z)] = static_cast<uint8_t>((x / 37 + z / 53) % 6);
    }
  }
  t.minmax = t.compute_minmax();
  return t;
}

TerrainProject& paged() {
  static std::unique_ptr<TerrainProject> p = [] {
    // A quarter of the map may be resident, so the copy also evicts as it goes.
    const uint64_t budget = (kSide / 512) * (kSide / 512) / 4 * TileStore::kTileBytes;
    auto made = std::make_unique<TerrainProject>(TerrainProject::new_flat_auto(kSide, kSide, budget).value().project);
    TileStore& store = *made->planes.store();
    for (uint64_t t = 0; t < store.tile_count(); ++t) {
      const Tile tile = hills(static_cast<float>(t % 7));
      if (!store.write_backing_blobs(t, tile.encode_dense_all().value())) std::abort();
      store.set_sidecar_minmax(t, tile.minmax.min, tile.minmax.max);
    }
    return made;
  }();
  return *p;
}

TerrainProject& dense() {
  static std::unique_ptr<TerrainProject> p =
      std::make_unique<TerrainProject>(TerrainProject::new_flat(kSide, kSide).value());
  return *p;
}

void BM_ClonePaged8192(benchmark::State& state) {
  TerrainProject& p = paged();
  for (auto _ : state) {
    auto copy = p.clone();
    if (!copy) state.SkipWithError("copy failed");
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide * kSide));
}

void BM_CloneDense8192(benchmark::State& state) {
  TerrainProject& p = dense();
  for (auto _ : state) {
    auto copy = p.clone();
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide * kSide));
}

BENCHMARK(BM_ClonePaged8192)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CloneDense8192)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
