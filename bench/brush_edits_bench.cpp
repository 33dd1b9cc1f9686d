// Costs of brush edits, each beside a plain loop over the same cells so the ratio shows:
// raise and smooth dabs of radius 64 and 256 on an 8192² project, dense and paged with the dab's
// tiles resident, beside a loop adding to the same cells of a dense array; the smoothing box mean
// with k = 1 and k = 48 (its per-cell cost should not grow with k); a whole-map paint scan on all
// threads beside a sequential read of the surface plane; a flood over a 4096² basin beside a
// breadth-first walk of a byte grid, with the bytes of the flood's marks reported; radius 2000
// raise dabs on a 16384² project, listed and walked, beside a plain loop, and followed by the
// map's height range from the dab's tiles or from the whole map. Items are cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "core/edit/brush_ops.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/edit/global_ops.hpp"
#include "core/edit/water_ops.hpp"
#include "core/project/terrain_project.hpp"

namespace {

using namespace quarrend::core;

constexpr uint64_t kSide = 8192;
// Far below the planes of an 8192² project (about 600 MB), far above the four tiles a dab meets.
constexpr uint64_t kPagedBudget = uint64_t{256} << 20;

// One flat project of each side, dense or paged within `budget`, for the whole run (building
// them costs seconds).
TerrainProject& shared_project(uint64_t side, uint64_t budget, bool paged) {
  static std::map<std::pair<uint64_t, bool>, std::unique_ptr<TerrainProject>> projects;
  std::unique_ptr<TerrainProject>& p = projects[{side, paged}];
  if (!p) {
    p = std::make_unique<TerrainProject>(TerrainProject::new_flat(side, side).value());
    if (paged) (void)p->maybe_enable_paging(budget);
  }
  return *p;
}

TerrainProject& big_project(bool paged) { return shared_project(kSide, kPagedBudget, paged); }

const brush::Brush& soft_circle() {
  static const brush::Brush b = brush::default_brushes()[1];
  return b;
}

std::vector<CellWeight> dab_cells(const TerrainProject& p, uint64_t radius) {
  std::vector<CellWeight> cells;
  brush_ops::brush_cells(p, cells, 4000, 4000, radius, soft_circle(), {}, 0.0f);
  return cells;
}

// Args: radius, paged (0/1).
void BM_RaiseDab(benchmark::State& state) {
  TerrainProject& p = big_project(state.range(1) != 0);
  const std::vector<CellWeight> cells = dab_cells(p, static_cast<uint64_t>(state.range(0)));
  float delta = 0.5f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(brush_ops::raise_scratch(p, cells, delta));
    delta = -delta;  // up and down again, so the heights stay inside the bounds
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells.size()));
}
BENCHMARK(BM_RaiseDab)->Args({64, 0})->Args({64, 1})->Args({256, 0})->Args({256, 1})->Unit(benchmark::kMicrosecond);

void BM_SmoothDab(benchmark::State& state) {
  TerrainProject& p = big_project(state.range(1) != 0);
  const std::vector<CellWeight> cells = dab_cells(p, static_cast<uint64_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(brush_ops::smooth_scratch(p, cells, 8.0f));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells.size()));
}
BENCHMARK(BM_SmoothDab)->Args({64, 0})->Args({64, 1})->Args({256, 0})->Args({256, 1})->Unit(benchmark::kMicrosecond);

// The plain counterpart of a dab: add weight × delta to the same cells of a dense float array.
void BM_PlainDabLoop(benchmark::State& state) {
  const std::vector<CellWeight> cells = dab_cells(big_project(false), static_cast<uint64_t>(state.range(0)));
  std::vector<float> heights(kSide * kSide, 64.0f);
  for (auto _ : state) {
    for (const CellWeight& c : cells) heights[c.x + c.z * kSide] += c.weight * 0.5f;
    benchmark::DoNotOptimize(heights.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells.size()));
}
BENCHMARK(BM_PlainDabLoop)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// Big dabs: radius 2000 on a 16384² project (a 4001² square, about 12.6 M cells under the soft
// circle), dense and paged with the dab's tiles resident: the gather into a kept list and the
// raise of the list (a held stroke in the window), the walked raise (the agent's), and the plain
// loop raising the same cells of a dense float array on one thread (the floor).
constexpr uint64_t kBigSide = 16384;
constexpr uint64_t kBigRadius = 2000;
constexpr int64_t kBigCentre = 6000;
// Far below the planes of a 16384² project (about 2.4 GB), above the 81 tiles the dab meets.
constexpr uint64_t kBigPagedBudget = uint64_t{768} << 20;

TerrainProject& big_side_project(bool paged) { return shared_project(kBigSide, kBigPagedBudget, paged); }

// Arg: paged (0/1).
void BM_BigRaiseDabListed(benchmark::State& state) {
  TerrainProject& p = big_side_project(state.range(0) != 0);
  std::vector<CellWeight> cells;
  float delta = 0.5f;
  for (auto _ : state) {
    brush_ops::brush_cells(p, cells, kBigCentre, kBigCentre, kBigRadius, soft_circle(), {}, 0.0f);
    benchmark::DoNotOptimize(brush_ops::raise_scratch(p, cells, delta));
    delta = -delta;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells.size()));
}
BENCHMARK(BM_BigRaiseDabListed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BigRaiseDabWalked(benchmark::State& state) {
  TerrainProject& p = big_side_project(state.range(0) != 0);
  std::vector<CellWeight> scratch;
  const brush_ops::DabSpot spot{kBigCentre, kBigCentre, kBigRadius, 0.0f};
  float delta = 0.5f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(brush_ops::raise_dab(p, scratch, spot, soft_circle(), {}, delta));
    delta = -delta;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * dab_cells(p, kBigRadius).size()));
}
BENCHMARK(BM_BigRaiseDabWalked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The walked raise followed by the map's height range, as every agent edit asks for it: from the
// 81 tiles the dab marked, or (whole = 1) by a rescan of the whole map. Args: paged (0/1), whole.
void BM_BigDabThenHeightRange(benchmark::State& state) {
  TerrainProject& p = big_side_project(state.range(0) != 0);
  const bool whole = state.range(1) != 0;
  std::vector<CellWeight> scratch;
  const brush_ops::DabSpot spot{kBigCentre, kBigCentre, kBigRadius, 0.0f};
  float delta = 0.5f;
  (void)p.min_max();
  for (auto _ : state) {
    benchmark::DoNotOptimize(brush_ops::raise_dab(p, scratch, spot, soft_circle(), {}, delta));
    if (whole) p.range_dirty = true;
    benchmark::DoNotOptimize(p.min_max());
    delta = -delta;
  }
}
BENCHMARK(BM_BigDabThenHeightRange)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: the dab's weights given, each cell raised and clamped in a plain loop over its rows.
void BM_BigPlainDabLoop(benchmark::State& state) {
  const int64_t h = static_cast<int64_t>(brush_ops::half_extent(soft_circle(), kBigRadius, 0.0f));
  const size_t side = static_cast<size_t>(2 * h + 1);
  std::vector<float> weights(side * side);
  uint64_t cells = 0;
  for (int64_t dz = -h; dz <= h; ++dz) {
    for (int64_t dx = -h; dx <= h; ++dx) {
      const float w = brush_ops::rotated_weight(soft_circle(), kBigRadius, 0.0f, dx, dz);
      weights[static_cast<size_t>((dz + h) * static_cast<int64_t>(side) + dx + h)] = w;
      cells += w > 0.0f;
    }
  }
  std::vector<float> heights(kBigSide * kBigSide, 64.0f);
  float delta = 0.5f;
  for (auto _ : state) {
    for (size_t r = 0; r < side; ++r) {
      float* row = heights.data() + (kBigCentre - h + static_cast<int64_t>(r)) * kBigSide + (kBigCentre - h);
      const float* w = weights.data() + r * side;
      for (size_t i = 0; i < side; ++i) {
        if (w[i] > 0.0f) row[i] = std::clamp(w[i] * delta + row[i], -64.0f, 320.0f);
      }
    }
    benchmark::DoNotOptimize(heights.data());
    delta = -delta;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells));
}
BENCHMARK(BM_BigPlainDabLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Smoothing's two box-mean passes over a 1024² rectangle: items per second should stay about the
// same from k = 1 to k = 48.
void BM_SmoothBoxMean(benchmark::State& state) {
  constexpr size_t kRect = 1024;
  const size_t k = static_cast<size_t>(state.range(0));
  std::vector<float> grid(kRect * kRect);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<float>(i % 97);
  for (auto _ : state) {
    const std::vector<float> once = brush_ops::mean_columns_transposed(grid, kRect, kRect, k);
    benchmark::DoNotOptimize(brush_ops::mean_columns_transposed(once, kRect, kRect, k));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRect * kRect));
}
BENCHMARK(BM_SmoothBoxMean)->Arg(1)->Arg(48)->Unit(benchmark::kMillisecond);

// A whole-map paint that finds every cell already painted: the scan alone, on all threads.
void BM_GlobalPaintScan(benchmark::State& state) {
  TerrainProject& p = big_project(false);
  (void)global_ops::apply_global_paint(p, 0, {});
  for (auto _ : state) benchmark::DoNotOptimize(global_ops::apply_global_paint(p, 0, {}));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_GlobalPaintScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSurfaceRead(benchmark::State& state) {
  const TerrainProject& p = big_project(false);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint64_t i = 0; i < kSide * kSide; ++i) sum += p.surface_at(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_PlainSurfaceRead)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint64_t kBasin = 4096;

// A 4096² map whose ground lies below the flood level everywhere but a one-cell rim.
TerrainProject basin_project() {
  TerrainProject p = TerrainProject::new_flat(kBasin, kBasin).value();
  for (uint64_t z = 0; z < kBasin; ++z)
    for (uint64_t x = 0; x < kBasin; ++x) {
      const bool rim = x == 0 || z == 0 || x + 1 == kBasin || z + 1 == kBasin;
      p.set_height_at(x + z * kBasin, rim ? 90.0f : 40.0f);
    }
  return p;
}

void BM_FloodBasin(benchmark::State& state) {
  TerrainProject p = basin_project();
  size_t cells = 0;
  int16_t level = 50;
  for (auto _ : state) {
    const WaterResult r = water_ops::flood_fill_journaled(p, kBasin / 2, kBasin / 2, level, 0);
    cells = r.journal ? r.journal->cells.size() : 0;
    level = level == 50 ? 51 : 50;  // every cell changes on every flood
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells));
  state.counters["mark_bytes"] = static_cast<double>((kBasin * kBasin + 63) / 64 * 8);
}
BENCHMARK(BM_FloodBasin)->Unit(benchmark::kMillisecond);

// The plain counterpart: breadth-first over a byte grid of the same size, one byte of marks a cell.
void BM_PlainByteGridWalk(benchmark::State& state) {
  std::vector<uint8_t> ground(kBasin * kBasin, 0);
  for (uint64_t i = 0; i < kBasin; ++i) {
    ground[i] = ground[i * kBasin] = ground[i * kBasin + kBasin - 1] = ground[(kBasin - 1) * kBasin + i] = 1;
  }
  size_t cells = 0;
  for (auto _ : state) {
    std::vector<uint8_t> marks(kBasin * kBasin, 0);
    std::deque<uint64_t> queue{kBasin / 2 * kBasin + kBasin / 2};
    marks[queue.front()] = 1;
    cells = 0;
    while (!queue.empty()) {
      const uint64_t i = queue.front();
      queue.pop_front();
      ++cells;
      for (uint64_t n : {i - 1, i + 1, i - kBasin, i + kBasin}) {
        if (ground[n] == 0 && marks[n] == 0) {
          marks[n] = 1;
          queue.push_back(n);
        }
      }
    }
    benchmark::DoNotOptimize(cells);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells));
  state.counters["mark_bytes"] = static_cast<double>(kBasin * kBasin);
}
BENCHMARK(BM_PlainByteGridWalk)->Unit(benchmark::kMillisecond);

}  // namespace
