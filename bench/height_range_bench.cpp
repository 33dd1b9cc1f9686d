// The height-range refresh after an edit (`TerrainProject::min_max` with the cache stale) on a
// dense 16384² map, beside a plain parallel min/max of the same floats: the refresh should cost
// no more than the scan itself. The map's planes take about 2.4 GB. Items are cells.
#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "core/project/terrain_project.hpp"

namespace {

using namespace quarrend;

constexpr uint64_t kSide = 16384;

// Heights varying between 0 and 199, made once for both benchmarks.
core::TerrainProject& dense_project() {
  static core::TerrainProject p = [] {
    core::TerrainProject t = core::TerrainProject::new_flat(kSide, kSide).value();
    auto& heights = t.planes.dense()->heights;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, heights.size()), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) heights[i] = static_cast<float>((i * 2654435761u) % 200);
    });
    return t;
  }();
  return p;
}

void BM_HeightRangeRefresh(benchmark::State& state) {
  core::TerrainProject& p = dense_project();
  for (auto _ : state) {
    p.range_dirty = true;
    benchmark::DoNotOptimize(p.min_max());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_HeightRangeRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainParallelMinMax(benchmark::State& state) {
  const auto& heights = dense_project().planes.dense()->heights;
  using Range = std::pair<float, float>;
  const Range empty{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (auto _ : state) {
    const Range r = tbb::parallel_reduce(
        tbb::blocked_range<size_t>(0, heights.size()), empty,
        [&](const tbb::blocked_range<size_t>& part, Range acc) {
          const auto [lo, hi] = std::minmax_element(heights.begin() + part.begin(), heights.begin() + part.end());
          return Range{std::min(acc.first, *lo), std::max(acc.second, *hi)};
        },
        [](Range a, const Range& b) { return Range{std::min(a.first, b.first), std::max(a.second, b.second)}; });
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_PlainParallelMinMax)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
