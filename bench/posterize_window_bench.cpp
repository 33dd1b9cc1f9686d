// The posterize window's costs beside what they are built on: the apply on an 8192² map beside a
// bare surface pass with an identity rule; a recomputation with k = 15 and a locked colour on a
// 1024² preview beside k-means alone; the 50 nearest of 3,000 block colours beside a plain partial
// sort of the same distances.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>

#include "app/windows/posterize/posterize_window.hpp"
#include "core/project/passes.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "support/fake_app_host.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app;

PosterPicture noise_picture(uint32_t w, uint32_t h) {
  PosterPicture p;
  p.image = {w, h, std::vector<uint8_t>(size_t{w} * h * 4, 255)};
  std::mt19937 rng(7);
  for (size_t i = 0; i < p.image.pixel_count(); ++i) {
    // Smooth gradients with a little noise: a few real colour groups, many distinct colours.
    const auto x = static_cast<uint32_t>(i % w), y = static_cast<uint32_t>(i / w);
    p.image.pixels[i * 4] = static_cast<uint8_t>(x * 255 / w + rng() % 8);
    p.image.pixels[i * 4 + 1] = static_cast<uint8_t>(y * 255 / h + rng() % 8);
    p.image.pixels[i * 4 + 2] = static_cast<uint8_t>((x + y) * 127 / (w + h) + rng() % 8);
  }
  return p;
}

void BM_ApplyOn8192(benchmark::State& state) {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  AppContext ctx;
  ctx.project = test::flat_project(8192, 8192, 64.0f);
  ctx.locale = core::localization::Locale::from_lang("en");
  ctx.services = std::make_shared<test::FakeServices>();
  render::TerrainRenderer renderer;
  render::LayerGroupState flags;
  PosterizeDialog d = PosterizeDialog::make(noise_picture(1024, 1024), 8);
  for (size_t g = 0; g < d.groups.size(); ++g) d.groups[g].material = g % ctx.project->materials.size();
  for (auto _ : state) {
    ctx.undo.clear();
    benchmark::DoNotOptimize(posterize::apply(d, {ctx, renderer, flags}));
  }
  state.SetItemsProcessed(state.iterations() * int64_t{8192} * 8192);
}

void BM_SurfacePassIdentityOn8192(benchmark::State& state) {
  auto p = test::flat_project(8192, 8192, 64.0f);
  // The identity through a table, so the compiler cannot drop the pass.
  std::array<uint8_t, 256> same{};
  for (size_t i = 0; i < same.size(); ++i) same[i] = static_cast<uint8_t>(i);
  benchmark::DoNotOptimize(same.data());
  for (auto _ : state) {
    const Status st = core::map_surface_par(*p, [&](uint64_t, uint8_t s) { return same[s]; });
    benchmark::DoNotOptimize(st);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{8192} * 8192);
}

void BM_RecomputeK15On1024(benchmark::State& state) {
  PosterizeDialog d = PosterizeDialog::make(noise_picture(1024, 1024), 15);
  d.groups[3].locked = true;
  for (auto _ : state) {
    d.seed = (d.seed + 1) % 1000000;
    d.recompute_keep_locks();
    benchmark::DoNotOptimize(d.groups.data());
  }
}

void BM_KmeansK15On1024(benchmark::State& state) {
  PosterizeDialog d = PosterizeDialog::make(noise_picture(1024, 1024), 15);
  const std::vector<PosterColor> locked{d.groups[3].color};
  uint64_t seed = 1;
  for (auto _ : state) {
    seed = (seed + 1) % 1000000;
    auto groups = core::posterize::kmeans(d.preview_pixels, 15, seed, locked);
    benchmark::DoNotOptimize(groups.data());
  }
}

std::vector<BlockColor> block_table(size_t n) {
  std::mt19937 rng(3);
  std::vector<BlockColor> table;
  for (size_t i = 0; i < n; ++i) {
    table.push_back({"minecraft:block_" + std::to_string(i),
                     core::color::srgb_to_lab(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()))});
  }
  return table;
}

void BM_NearestBlocks50Of3000(benchmark::State& state) {
  const std::vector<BlockColor> table = block_table(3000);
  uint8_t v = 0;
  for (auto _ : state) {
    auto ids = posterize_panel::nearest_blocks(table, {v, uint8_t(v * 3), uint8_t(v * 7)}, 50);
    benchmark::DoNotOptimize(ids.data());
    ++v;
  }
}

void BM_PartialSortOf3000Distances(benchmark::State& state) {
  const std::vector<BlockColor> table = block_table(3000);
  uint8_t v = 0;
  for (auto _ : state) {
    const core::color::Lab t = core::color::srgb_to_lab(v, uint8_t(v * 3), uint8_t(v * 7));
    std::vector<double> d(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
      const core::color::Lab& c = table[i].second;
      d[i] = (c.l - t.l) * (c.l - t.l) + (c.a - t.a) * (c.a - t.a) + (c.b - t.b) * (c.b - t.b);
    }
    std::partial_sort(d.begin(), d.begin() + 50, d.end());
    benchmark::DoNotOptimize(d.data());
    ++v;
  }
}

}  // namespace

BENCHMARK(BM_ApplyOn8192)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SurfacePassIdentityOn8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecomputeK15On1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmeansK15On1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestBlocks50Of3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartialSortOf3000Distances)->Unit(benchmark::kMicrosecond);
