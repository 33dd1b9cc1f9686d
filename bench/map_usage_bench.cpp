// Counting how a 16384² map is used (`objects::usage`: materials and biomes per cell, then every
// layer-stack grid block by block, a uniform block once for its 256 cells) beside one plain pass
// over the same map's surface and biome planes that counts them into two histograms: their ratio
// is the price of the cell accessors and of the stack walk over the bare plane scan.
// Arg: the threads (1: one thread, pin it; 0: the whole pool). Items are cells. The map's planes
// and stacks take about 2.5 GB.
#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <array>
#include <cstdint>

#include "core/objects/usage.hpp"
#include "core/project/terrain_project.hpp"

namespace {

using namespace quarrend;

constexpr uint64_t kSide = 16384;

// Writes `stack` into the cells of rows [z0, z1) whose index passes `every`, block rows in
// parallel (no two threads share a block).
template <class Every>
void paint(core::StackGrid& grid, uint32_t z0, uint32_t z1, core::StackSpan stack, Every every) {
  grid.allocate_blocks();
  tbb::combinable<int64_t> added([] { return int64_t{0}; });
  const uint32_t side = core::StackGrid::kBlockSide;
  tbb::parallel_for(tbb::blocked_range<uint32_t>(z0 / side, z1 / side), [&](const tbb::blocked_range<uint32_t>& rows) {
    for (uint32_t z = rows.begin() * side; z < rows.end() * side; ++z) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint32_t cell = z * static_cast<uint32_t>(kSide) + x;
        if (every(cell)) added.local() += grid.put(cell, stack);
      }
    }
  });
  grid.adjust_entries(added.combine([](int64_t a, int64_t b) { return a + b; }));
}

// Varied materials and biomes; a cover over the top half (uniform blocks), a two-cover stack on
// every fourth cell of the next quarter, and an object layer on every 64th cell of the last.
core::TerrainProject& project() {
  static core::TerrainProject p = [] {
    core::TerrainProject t = core::TerrainProject::new_flat(kSide, kSide).value();
    core::DensePlanes& planes = *t.planes.dense();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, planes.surface.size()), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) {
        planes.surface[i] = static_cast<uint8_t>(((i * 2654435761u) >> 9) % 12);
        planes.biome[i] = static_cast<uint8_t>((i / 4096 + i % 5) % 9);
      }
    });
    const core::LayerInst grass[] = {{1, 200}};
    const core::LayerInst mixed[] = {{2, 128}, {3, 60}};
    const core::LayerInst boulders[] = {{1, 255}};
    constexpr auto half = static_cast<uint32_t>(kSide / 2);
    constexpr auto three_quarters = static_cast<uint32_t>(kSide * 3 / 4);
    core::StackGrid& covers = t.stack_grid_mut(core::LayerKind::GroundCover);
    paint(covers, 0, half, grass, [](uint32_t) { return true; });
    paint(covers, half, three_quarters, mixed, [](uint32_t c) { return c % 4 == 0; });
    covers.compact_uniform();
    paint(t.stack_grid_mut(core::LayerKind::Object), three_quarters, static_cast<uint32_t>(kSide), boulders,
          [](uint32_t c) { return c % 64 == 0; });
    return t;
  }();
  return p;
}

int threads(const benchmark::State& state) {
  return state.range(0) == 0 ? tbb::task_arena::automatic : static_cast<int>(state.range(0));
}

void BM_Usage16384(benchmark::State& state) {
  const core::TerrainProject& p = project();
  tbb::task_arena arena(threads(state));
  core::objects::Usage used;
  for (auto _ : state) {
    arena.execute([&] { used = core::objects::usage(p); });
    benchmark::DoNotOptimize(used);
  }
  // The counts are checked once: every cell has one material, and the cover over half the map.
  uint64_t cells = 0;
  for (uint64_t n : used.materials) cells += n;
  if (cells != kSide * kSide || used.layers[core::index_of(core::LayerKind::GroundCover)][1] != kSide * kSide / 2) {
    state.SkipWithError("wrong counts");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_Usage16384)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layer counts alone, what an agent's project_info walks between frames: the stack grids only.
void BM_LayerUsage16384(benchmark::State& state) {
  const core::TerrainProject& p = project();
  tbb::task_arena arena(threads(state));
  core::objects::LayerCounts counts{};
  for (auto _ : state) {
    arena.execute([&] { counts = core::objects::layer_usage(p); });
    benchmark::DoNotOptimize(counts);
  }
  if (counts[core::index_of(core::LayerKind::GroundCover)][1] != kSide * kSide / 2) state.SkipWithError("wrong counts");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_LayerUsage16384)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Histograms {
  std::array<uint64_t, 256> surface{};
  std::array<uint64_t, 256> biome{};
};

void BM_PlainSurfaceBiomePass16384(benchmark::State& state) {
  const core::DensePlanes& planes = *project().planes.dense();
  tbb::task_arena arena(threads(state));
  for (auto _ : state) {
    tbb::combinable<Histograms> local;
    arena.execute([&] {
      tbb::parallel_for(tbb::blocked_range<size_t>(0, planes.surface.size(), kSide * 16),
                        [&](const tbb::blocked_range<size_t>& r) {
                          Histograms& mine = local.local();
                          for (size_t i = r.begin(); i != r.end(); ++i) {
                            ++mine.surface[planes.surface[i]];
                            ++mine.biome[planes.biome[i]];
                          }
                        });
    });
    Histograms total;
    local.combine_each([&](const Histograms& h) {
      for (size_t i = 0; i < 256; ++i) {
        total.surface[i] += h.surface[i];
        total.biome[i] += h.biome[i];
      }
    });
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_PlainSurfaceBiomePass16384)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
