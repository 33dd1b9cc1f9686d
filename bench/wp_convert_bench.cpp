// Converting a walked WorldPainter world of 64 × 64 tiles (8,192² cells) into a new project,
// beside a plain loop writing the same four planes (height, surface, water, biome) of a dense
// project tile by tile: the conversion should cost little more than the writes themselves. The
// world takes about 560 MB and the project about 600 MB. Items are cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

#include "core/project/terrain_project.hpp"
#include "io/import/worldpainter/convert.hpp"
#include "io/import/worldpainter/layerdata.hpp"

namespace {

using namespace quarrend;
namespace wp = io::worldpainter;

constexpr int32_t kTiles = 64;
constexpr uint64_t kSide = kTiles * 128;

const wp::WpWorld& generated_world() {
  static const wp::WpWorld w = [] {
    wp::WpWorld out;
    out.name = "Bench";
    auto& d = out.dimension;
    d.max_tile_x = d.max_tile_z = kTiles - 1;
    for (int32_t z = 0; z < kTiles; ++z) {
      for (int32_t x = 0; x < kTiles; ++x) {
        wp::WpTile t;
        t.x = x;
        t.z = z;
        t.heights.resize(wp::kTileCells);
        t.terrain.resize(wp::kTileCells);
        t.biomes.emplace(wp::kTileCells);
        t.water.emplace(wp::kTileCells);
        for (size_t i = 0; i < wp::kTileCells; ++i) {
          t.heights[i] = static_cast<float>(50 + (i * 2654435761u + static_cast<size_t>(x * 31 + z)) % 40);
          t.terrain[i] = static_cast<uint8_t>((i / 300 + static_cast<size_t>(x)) % 8);
          (*t.biomes)[i] = static_cast<uint8_t>((i / 500 + static_cast<size_t>(z)) % 6);
          (*t.water)[i] = i % 7 == 0 ? 70 : 62;
        }
        d.tiles.push_back(std::move(t));
      }
    }
    return out;
  }();
  return w;
}

wp::WpWorld copy_of(const wp::WpWorld& w) {
  wp::WpWorld out;
  out.name = w.name;
  out.dimension = w.dimension;
  return out;
}

void BM_WpConvert(benchmark::State& state) {
  const wp::WpWorld& world = generated_world();
  wp::ConvertSettings settings;
  settings.paging_budget = uint64_t{1} << 40;  // dense, as the plain loop
  wp::WpImportOptions options;
  options.objects = false;  // nothing to save to the library
  for (auto _ : state) {
    state.PauseTiming();
    wp::WpWorld w = copy_of(world);
    wp::ProgressInner progress;
    state.ResumeTiming();
    std::optional<Result<wp::WpImportResult>> r;
    r.emplace(wp::convert(std::move(w), options, progress, settings));
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    r.reset();  // the project is released outside the timing
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_WpConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainFourPlaneWrites(benchmark::State& state) {
  const wp::WpWorld& world = generated_world();
  for (auto _ : state) {
    state.PauseTiming();
    core::TerrainProject p = core::TerrainProject::new_flat(kSide, kSide).value();
    state.ResumeTiming();
    for (const wp::WpTile& t : world.dimension.tiles) {
      const uint64_t x0 = static_cast<uint64_t>(t.x) * 128, z0 = static_cast<uint64_t>(t.z) * 128;
      for (uint64_t r = 0; r < 128; ++r) {
        for (uint64_t c = 0; c < 128; ++c) {
          const size_t i = r * 128 + c;
          const uint64_t cell = (z0 + r) * kSide + x0 + c;
          p.set_height_at(cell, std::clamp(t.heights[i], -64.0f, 320.0f));
          p.set_surface_at(cell, t.terrain[i]);
          if ((*t.water)[i] != 62) p.set_tile_water_at(cell, static_cast<int16_t>((*t.water)[i]));
          p.set_biome_at(cell, (*t.biomes)[i]);
        }
      }
    }
    benchmark::DoNotOptimize(p.height_at(12345));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(BM_PlainFourPlaneWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
