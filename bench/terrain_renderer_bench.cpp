// Costs of the terrain renderer's CPU side:
// - building the uploads of one full page with a fine slot (about 22 MiB at level 0), dense and
//   paged with every tile resident, on the workers and on one thread (its processor time), with
//   and without smoothed materials, beside a plain loop copying the same five planes of 1024²
//   cells into five buffers;
// - marking a 10 × 10 edit on a grid of thousands of pages beside the same on a one-page grid
//   (the cost follows the pages touched, not the grid);
// - a terrain pick at the widest orbit beside as many plain height_at reads as it takes samples;
// - a 3D frame of a still camera once streaming is done, beside building its eight colour tables;
// - the billboard selection over 250,000 billboards (at most 200,000 kept, by a linear partial
//   selection) beside a std::sort of the same squared distances.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <tbb/task_arena.h>

#include "core/platform/allocator_arenas.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/slot_file.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/page_uploads.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace {

using quarrend::core::DensePlanes;
using quarrend::core::PlaneStorage;
using quarrend::core::TerrainProject;
using quarrend::core::TileStore;
namespace render = quarrend::render;

constexpr uint64_t kSide = 1024;

TerrainProject build(bool paged) {
  TerrainProject p = TerrainProject::new_flat(kSide, kSide).value();
  DensePlanes& d = *p.planes.dense();
  for (uint64_t z = 0; z < kSide; ++z) {
    for (uint64_t x = 0; x < kSide; ++x) {
      const uint64_t i = x + z * kSide;
      d.heights[i] = 64.0f + 30.0f * std::sin(static_cast<float>(x) * 0.01f) * std::cos(static_cast<float>(z) * 0.013f);
      d.surface[i] = static_cast<uint8_t>((x / 37 + z / 53) % 6);
    }
  }
  if (!paged) return p;
  const uint64_t tiles = (kSide / 512) * (kSide / 512);
  p.planes = PlaneStorage(TileStore::new_scratch_planes(d, kSide, kSide, quarrend::core::planes::fresh_scratch_path(),
                                                        (tiles + 1) * TileStore::kTileBytes)
                              .value());
  for (uint64_t z = 0; z < kSide; z += 512) {
    for (uint64_t x = 0; x < kSide; x += 512) (void)p.height_at(x + z * kSide);
  }
  return p;
}

TerrainProject& project(bool paged) {
  static std::map<bool, std::unique_ptr<TerrainProject>> made;
  auto& slot = made[paged];
  if (!slot) slot = std::make_unique<TerrainProject>(build(paged));
  return *slot;
}

template <bool Paged>
void BM_PageUploads(benchmark::State& state) {
  const TerrainProject& p = project(Paged);
  const render::PageTarget target{0, 0, 0, 0};
  for (auto _ : state) {
    std::vector<render::terrain3d::Upload> out;
    render::build_page_uploads(p, target, render::CellRect{0, 0, kSide - 1, kSide - 1}, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSide * kSide * 22);
}
BENCHMARK(BM_PageUploads<false>)->Name("PageUploads/dense")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageUploads<true>)->Name("PageUploads/paged_resident")->Unit(benchmark::kMillisecond);

// The same page built on one thread: its time is the processor time the page costs all the
// workers together, which on a busy machine is taken from everything else running. The smoothed
// project's materials all smooth their tops, so every height texel takes the step correction.
template <bool Paged, bool Smoothed>
void BM_PageUploadsOneThread(benchmark::State& state) {
  TerrainProject& p = project(Paged);
  const std::vector<quarrend::core::Material> kept = p.materials;
  if (Smoothed) {
    for (size_t m = 0; m < p.materials.size(); ++m) {
      p.materials[m].smooth = true;
      p.materials[m].smooth_steps = static_cast<uint8_t>(4 + 2 * m);
    }
  }
  // As the program's main sets it: every large buffer is a mapping of its own, so that each page's
  // buffers are fresh memory, faulted in as they are written and given back when freed.
  quarrend::core::arenas::return_freed_memory_promptly();
  tbb::task_arena one(1);
  const render::PageTarget target{0, 0, 0, 0};
  for (auto _ : state) {
    std::vector<render::terrain3d::Upload> out;
    one.execute([&] { render::build_page_uploads(p, target, render::CellRect{0, 0, kSide - 1, kSide - 1}, out); });
    benchmark::DoNotOptimize(out.data());
  }
  p.materials = kept;
  state.SetBytesProcessed(state.iterations() * kSide * kSide * 22);
}
BENCHMARK(BM_PageUploadsOneThread<false, false>)->Name("PageUploads/dense_one_thread")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageUploadsOneThread<false, true>)
    ->Name("PageUploads/dense_smoothed_one_thread")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageUploadsOneThread<true, false>)
    ->Name("PageUploads/paged_resident_one_thread")
    ->Unit(benchmark::kMillisecond);

// The floor: the five planes of one page copied into five fresh buffers at their texel sizes.
void BM_PlainPlaneCopy(benchmark::State& state) {
  const DensePlanes& d = *project(false).planes.dense();
  const size_t n = kSide * kSide;
  for (auto _ : state) {
    std::vector<uint8_t> heights(2 * n), surface(n), water(2 * n), overlay(16 * n), fluid(n);
    for (size_t i = 0; i < n; ++i) {
      const int16_t h = static_cast<int16_t>(std::lround(d.heights[i]) * 16);
      std::memcpy(&heights[2 * i], &h, 2);
      surface[i] = d.surface[i];
      std::memcpy(&water[2 * i], &d.water[i], 2);
      overlay[16 * i + 14] = d.biome[i];
      fluid[i] = d.fluid[i];
    }
    benchmark::DoNotOptimize(overlay.data());
  }
  state.SetBytesProcessed(state.iterations() * n * 22);
}
BENCHMARK(BM_PlainPlaneCopy)->Unit(benchmark::kMillisecond);

// A renderer over a side × side map whose page maps start clean, so only the edits' pages count.
// The project is paged over blank tiles that nobody reads: only its size matters here.
std::optional<render::TerrainRenderer> clean_renderer(uint64_t side) {
  auto made = TerrainProject::new_flat_auto(side, side, 1);
  if (!made || !made->project.is_paged()) return std::nullopt;
  render::TerrainRenderer r = render::TerrainRenderer::make(made->project);
  r.dirty_pages.clear();
  r.selection_dirty_pages.clear();
  return r;
}

void BM_MarkDirtyRect(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  std::optional<render::TerrainRenderer> made = clean_renderer(side);
  if (!made) {
    state.SkipWithError("no paged project (scratch file)");
    return;
  }
  render::TerrainRenderer& r = *made;
  uint64_t k = 0;
  for (auto _ : state) {
    const uint64_t x = (k * 7919) % (side - 10), z = (k * 104729) % (side - 10);
    r.mark_dirty_rect(x, z, x + 9, z + 9);
    if (++k % 1024 == 0) r.dirty_pages.clear();  // keep the map at a few hundred pages
  }
  state.counters["pages"] = static_cast<double>(r.pages_x * r.pages_z);
}
// A one-page grid, and 64 × 64 = 4,096 pages.
BENCHMARK(BM_MarkDirtyRect)->Arg(1024)->Arg(65536);

void BM_PickTerrainWidestOrbit(benchmark::State& state) {
  const TerrainProject& p = project(false);
  const render::Camera3D cam{0.7f, 0.3f, 6.0f * kSide, {kSide / 2.0f, 64.0f, kSide / 2.0f}};
  const render::ScreenRect rect{0, 0, 1280, 800};
  uint64_t k = 0;
  for (auto _ : state) {
    const render::Ray ray = cam.ray_through(rect, {static_cast<float>(k % 1280), static_cast<float>((k * 7) % 800)});
    ++k;
    benchmark::DoNotOptimize(render::camera::pick_terrain(p, ray.origin, ray.dir, 6.0f * cam.distance));
  }
}
BENCHMARK(BM_PickTerrainWidestOrbit);

// As many reads as the widest orbit's march takes samples (up to t = 36,864 with growing steps).
void BM_PlainHeightReads(benchmark::State& state) {
  const TerrainProject& p = project(false);
  size_t samples = 0;
  for (float t = 0.5f; t < 6.0f * 6.0f * kSide; t += std::max(0.004f * t, 0.4f)) ++samples;
  uint64_t i = 0;
  for (auto _ : state) {
    float sum = 0.0f;
    for (size_t s = 0; s < samples; ++s) sum += p.height_at((i += 7919) % (kSide * kSide));
    benchmark::DoNotOptimize(sum);
  }
  state.counters["reads"] = static_cast<double>(samples);
}
BENCHMARK(BM_PlainHeightReads);

void BM_PrepareStillCamera(benchmark::State& state) {
  const TerrainProject& p = project(false);
  render::TerrainRenderer r = render::TerrainRenderer::make(p);
  const render::Camera3D cam = render::Camera3D::framing(p.width, p.depth, 62.0f);
  render::FrameRequest req;
  req.view_proj = cam.view_proj(1.6f);
  req.eye = cam.eye();
  req.blocky_distance = 2.0f;
  while (r.prepare(p, req)) {
  }
  for (auto _ : state) {
    r.begin_frame();
    benchmark::DoNotOptimize(r.prepare(p, req));
  }
}
BENCHMARK(BM_PrepareStillCamera)->Unit(benchmark::kMicrosecond);

void BM_ColourTablesAlone(benchmark::State& state) {
  const TerrainProject& p = project(false);
  const render::LayerVisibility visibility;
  auto u = std::make_unique<render::Uniforms>();
  for (auto _ : state) {
    u->set_colors(p, visibility);
    benchmark::DoNotOptimize(u.get());
  }
}
BENCHMARK(BM_ColourTablesAlone)->Unit(benchmark::kMicrosecond);

constexpr int kBillboards = 250'000;

// Billboards spread over a 1,000 × 1,000 square, every one within the selection distance.
std::vector<render::BillboardInstance> billboards() {
  std::vector<render::BillboardInstance> all(kBillboards);
  for (uint64_t i = 0; i < kBillboards; ++i) {
    all[i].anchor[0] = static_cast<float>((i * 7919) % 1000);
    all[i].anchor[2] = static_cast<float>((i * 104729) % 1000);
  }
  return all;
}

void BM_CullBillboards(benchmark::State& state) {
  render::TerrainRenderer r = render::TerrainRenderer::make(project(false));
  r.billboards_3d = billboards();
  float x = 500.0f;
  for (auto _ : state) {
    x += 2.0f;  // a new snapped eye each time, so the cache never answers
    benchmark::DoNotOptimize(r.cull_billboards(render::kViewOrbit, {x, 0.0f, 500.0f}, 2000.0f, true, false));
  }
  state.SetItemsProcessed(state.iterations() * kBillboards);
}
BENCHMARK(BM_CullBillboards)->Unit(benchmark::kMillisecond);

void BM_SortSquaredDistances(benchmark::State& state) {
  const std::vector<render::BillboardInstance> all = billboards();
  std::vector<float> d2(all.size());
  for (auto _ : state) {
    for (size_t i = 0; i < all.size(); ++i) {
      const float dx = all[i].anchor[0] - 500.0f, dz = all[i].anchor[2] - 500.0f;
      d2[i] = dx * dx + dz * dz;
    }
    std::sort(d2.begin(), d2.end());
    benchmark::DoNotOptimize(d2.data());
  }
  state.SetItemsProcessed(state.iterations() * kBillboards);
}
BENCHMARK(BM_SortSquaredDistances)->Unit(benchmark::kMillisecond);

}  // namespace
