// Reading a new map's tiles, as the 3D view's page build reads them (all five planes of each row
// of a 1024 × 1024-cell page through with_row_cells), on a paged 8192² map under a budget of 4
// tiles: a new map whose tiles were never written, against the same map after every tile was
// written once (each page then loads its tiles from the scratch file), against a plain copy of
// the same 9 bytes per cell from memory (the floor). items/s are cells per second.
//   blank/floor   what a page of never-written tiles costs over copying its bytes
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/project/batched_access.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/tile_store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

constexpr uint64_t kSide = 8192;
constexpr uint64_t kPage = 1024;
constexpr uint64_t kBudget = 4 * core::TileStore::kTileBytes;

struct Maps {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  core::TerrainProject blank = core::TerrainProject::new_flat_auto(kSide, kSide, kBudget).value().project;
  core::TerrainProject written = stored(core::TerrainProject::new_flat_auto(kSide, kSide, kBudget).value().project);

  static core::TerrainProject stored(core::TerrainProject p) {
    core::TileStore& s = *p.planes.store();
    // One cell per tile changed: each tile is then real, stored when evicted, loaded when read.
    (void)s.for_each_tile_write([](core::Tile& t) { t.surface[0] = 1; });
    return p;
  }
};

Maps& maps() {
  static Maps m;
  return m;
}

// Every page of the map once, row by row: the sum of what was read keeps the reads alive.
uint64_t read_pages(const core::TerrainProject& p) {
  std::vector<uint64_t> xs(kPage);
  uint64_t sum = 0;
  for (uint64_t pz = 0; pz < kSide; pz += kPage) {
    for (uint64_t px = 0; px < kSide; px += kPage) {
      std::iota(xs.begin(), xs.end(), px);
      for (uint64_t z = pz; z < pz + kPage; ++z) {
        (void)core::with_row_cells(p, z, xs, [&](size_t, uint8_t s, int16_t w, uint8_t f, uint8_t b, float h) {
          sum += s + static_cast<uint16_t>(w) + f + b + static_cast<uint64_t>(h);
        });
      }
    }
  }
  return sum;
}

void BM_NeverWrittenTiles(benchmark::State& state) {
  const core::TerrainProject& p = maps().blank;
  for (auto _ : state) benchmark::DoNotOptimize(read_pages(p));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_NeverWrittenTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WrittenTilesLoadedFromScratch(benchmark::State& state) {
  const core::TerrainProject& p = maps().written;
  for (auto _ : state) benchmark::DoNotOptimize(read_pages(p));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_WrittenTilesLoadedFromScratch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same rows' bytes copied out of plane arrays already in memory, one page at a time.
void BM_FloorCopyOfThePlaneBytes(benchmark::State& state) {
  std::vector<uint8_t> planes(kPage * kPage * 9, 1);
  std::vector<uint8_t> out(kPage * 9);
  for (auto _ : state) {
    for (uint64_t page = 0; page < (kSide / kPage) * (kSide / kPage); ++page) {
      for (uint64_t z = 0; z < kPage; ++z) {
        std::memcpy(out.data(), planes.data() + z * kPage * 9, out.size());
        benchmark::DoNotOptimize(out.data());
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_FloorCopyOfThePlaneBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
