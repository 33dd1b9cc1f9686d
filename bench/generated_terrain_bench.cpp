// The default terrain of a new project (1024², ten octaves of simplex noise a cell) beside its
// floor, the same noise sampled one point at a time into a plain array: every window and every
// test that builds the editor makes this map first. Items are cells.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "core/noise.hpp"
#include "core/project/generated_project.hpp"

namespace {

using namespace quarrend;

constexpr uint64_t kSide = 1024;
constexpr core::TerrainOffsets kOffsets = {12.5f, 200.25f, 3.0f, 77.75f};

void BM_DefaultTerrain(benchmark::State& state) {
  for (auto _ : state) {
    auto made = core::new_sinusoidal_with_offsets(kSide, kSide, -64, 320, std::nullopt, kOffsets, nullptr);
    benchmark::DoNotOptimize(made);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_DefaultTerrain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ten noise samples of each cell taken one call at a time, as the generator took them before
// it sampled rows: seven octaves of the large field and three of the detail, into a plain array.
float octaves_point_by_point(float x, float z, int octaves) {
  constexpr std::array<float, 7> shift = {0.0f, 137.31f, 274.62f, 411.93f, 549.24f, 686.55f, 823.86f};
  float sum = 0.0f;
  float scale = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    const float c = shift[static_cast<size_t>(i)];
    sum += (2.0f * core::noise::simplex_seeded(0, scale * x + c, scale * z + c) - 1.0f) / scale;
    scale *= 2.0f;
  }
  return sum;
}

void BM_DefaultTerrainNoisePointByPoint(benchmark::State& state) {
  std::vector<float> out(kSide * kSide);
  for (auto _ : state) {
    for (uint64_t z = 0; z < kSide; ++z) {
      const float fz = static_cast<float>(z);
      for (uint64_t x = 0; x < kSide; ++x) {
        const float fx = static_cast<float>(x);
        const float large = octaves_point_by_point(fx * 0.0010416667f + kOffsets[0], fz * 0.0010416667f + kOffsets[1], 7);
        const float detail = octaves_point_by_point(fx * 0.0026041667f + kOffsets[2], fz * 0.0026041667f + kOffsets[3], 3);
        out[x + z * kSide] = large + detail;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_DefaultTerrainNoisePointByPoint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
