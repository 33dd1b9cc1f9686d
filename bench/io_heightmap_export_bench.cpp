// The heightmap export of a 4096 × 4096 project against the PNG encoding of the same 16-bit grey
// buffer alone, in the same run: the difference is what gathering the heights (and the water
// surfaces) and mapping them to grey costs on top of the codec. And the export as the program
// writes it, a band at a time into a file, whose peak memory is a band's, not the picture's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "core/project/terrain_project.hpp"
#include "io/export/heightmap.hpp"
#include "io/image/png.hpp"

namespace {

using quarrend::core::TerrainProject;
namespace heightmap = quarrend::io::heightmap;

constexpr uint64_t kSide = 4096;

// Smooth hills with a lake of local water, so the PNG filters see terrain-like rows.
const TerrainProject& project() {
  static const TerrainProject p = [] {
    TerrainProject t = TerrainProject::new_flat(kSide, kSide).value();
    for (uint64_t z = 0; z < kSide; ++z) {
      for (uint64_t x = 0; x < kSide; ++x) {
        const uint64_t i = x + z * kSide;
        t.set_height_at(i, 64.0f + 40.0f * std::sin(static_cast<float>(x) * 0.01f) *
                                        std::cos(static_cast<float>(z) * 0.013f));
        if (x < 512 && z < 512) t.set_tile_water_at(i, 90);
      }
    }
    return t;
  }();
  return p;
}

void BM_EncodeProjectHeightmap(benchmark::State& state) {
  const heightmap::HeightmapOptions options{.water_as_elevation = state.range(0) != 0, .normalize = true};
  for (auto _ : state) {
    auto encoded = heightmap::encode_project_heightmap(project(), options);
    if (!encoded) state.SkipWithError(encoded.error().to_string().c_str());
    benchmark::DoNotOptimize(encoded);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide * kSide));
}
BENCHMARK(BM_EncodeProjectHeightmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeGrey16PngAlone(benchmark::State& state) {
  auto samples = heightmap::project_heightmap_samples(project(), {.water_as_elevation = false, .normalize = true});
  if (!samples) {
    state.SkipWithError(samples.error().to_string().c_str());
    return;
  }
  for (auto _ : state) {
    auto png = quarrend::io::image::encode_png_grey16(samples->image);
    benchmark::DoNotOptimize(png);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide * kSide));
}
BENCHMARK(BM_EncodeGrey16PngAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteProjectHeightmapInBands(benchmark::State& state) {
  const heightmap::HeightmapOptions options{.water_as_elevation = state.range(0) != 0, .normalize = true};
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_heightmap_bands.png";
  for (auto _ : state) {
    auto written = heightmap::write_project_heightmap(project(), options, path);
    if (!written) state.SkipWithError(written.error().to_string().c_str());
    benchmark::DoNotOptimize(written);
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide * kSide));
}
BENCHMARK(BM_WriteProjectHeightmapInBands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
