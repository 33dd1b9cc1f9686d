// Costs of the terrain renderer's GPU side on the software renderer (EGL surfaceless):
// - the colour map of a 4096² project (four 2,048² tiles) in cells per second, beside the offscreen
//   pass with read-back of the same four tiles with an empty draw step;
// - the same map written as a PNG in bands of 2,048 rows (a 24 MiB budget), with the largest band
//   and the process's resident growth over the runs (the allocator's thresholds fixed as the
//   program's start fixes them, so that freed blocks leave the resident size);
// - the steady-state frame upload of a still map view once streaming is done, beside a plain
//   41,200-byte buffer write;
// - the frames of the first view at full detail of an 8192 × 1024 map (eight fine slots, some
//   250 MB the software renderer clears), from its first fine slot until its pages have streamed
//   in, the fine set made beside the frames (0) or in the frame that needs it (1): the longest
//   frame's GPU upload, and the frames.
// The software renderer works on threads of its own, so times and rates are wall-clock times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_device.hpp"
#include "core/platform/allocator_arenas.hpp"
#include "io/image/png.hpp"
#include "render/terrain/offscreen.hpp"
#include "render/terrain/project_map.hpp"
#include "render/terrain/project_region.hpp"
#include "support/resident_memory.hpp"
#include "support/temp_dir.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace {

namespace core = quarrend::core;
namespace render = quarrend::render;
namespace gpu = quarrend::render::gpu;

using quarrend::bench::open_device;

void BM_ProjectMap4096(benchmark::State& state) {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  const core::TerrainProject p = core::TerrainProject::new_flat(4096, 4096).value();
  for (auto _ : state) {
    auto image = render::render_project_map(p, {});
    if (!image) return state.SkipWithError(image.error().to_string().c_str());
    benchmark::DoNotOptimize(image->pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.cells()));
}
BENCHMARK(BM_ProjectMap4096)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_ProjectMapPngInBands4096(benchmark::State& state) {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  quarrend::core::arenas::return_freed_memory_promptly();
  const core::TerrainProject p = core::TerrainProject::new_flat(4096, 4096).value();
  const quarrend::test::TempDir tmp;
  const uint64_t budget = uint64_t{24} << 20;
  uint64_t largest = 0;
  const uint64_t resident_before = quarrend::test::resident_memory().now;
  for (auto _ : state) {
    quarrend::Result<quarrend::io::image::PngRgbStream> png = quarrend::io::image::PngRgbStream::create(tmp / "map.png", 4096, 4096);
    if (!png) return state.SkipWithError(png.error().to_string().c_str());
    const quarrend::Status drawn = render::render_project_bands(
        p, {},
        [&](uint64_t, const core::image::Rgb8Image& band) {
          largest = std::max<uint64_t>(largest, band.pixels.size());
          return png->write_rows(quarrend::ByteSpan(band.pixels));
        },
        [] { return gpu::Instance::surfaceless(); }, budget);
    if (!drawn) return state.SkipWithError(drawn.error().to_string().c_str());
    if (const quarrend::Status done = png->finish(); !done) return state.SkipWithError(done.error().to_string().c_str());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.cells()));
  state.counters["band_MiB"] = static_cast<double>(largest) / (1 << 20);
  state.counters["resident_growth_MiB"] =
      (static_cast<double>(quarrend::test::resident_memory().now) - static_cast<double>(resident_before)) / (1 << 20);
}
BENCHMARK(BM_ProjectMapPngInBands4096)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_EmptyPassesOfTheSameTiles(benchmark::State& state) {
  const gpu::Device device = open_device();
  gpu::Queue queue = device.queue();
  const render::DrawStep empty = [](gpu::CommandEncoder& e, const gpu::RenderPassDescriptor& d) { e.begin_render_pass(d).end(); };
  for (auto _ : state) {
    for (int tile = 0; tile < 4; ++tile) {
      auto rgba = render::render_pass_to_rgba(device, queue, 2048, 2048, gpu::TextureFormat::Rgba8UnormSrgb, empty);
      if (!rgba) return state.SkipWithError(rgba.error().to_string().c_str());
      benchmark::DoNotOptimize(rgba->data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}
BENCHMARK(BM_EmptyPassesOfTheSameTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuPrepareStillMap(benchmark::State& state) {
  const gpu::Device device = open_device();
  gpu::Queue queue = device.queue();
  const core::TerrainProject p = core::TerrainProject::new_flat(1024, 1024).value();
  render::TerrainRenderer r = render::TerrainRenderer::make(p);
  render::terrain3d::TerrainGpu t = render::terrain3d::TerrainGpu::make(device, gpu::TextureFormat::Rgba8Unorm);
  // The whole map in view at full detail, streamed in before the timing starts.
  render::MapFrameRequest req;
  req.view = render::kViewMap;
  req.view_proj = render::map_tile_matrix({0, 0, 1024, 1024});
  bool more = true;
  int rounds = 0;
  for (; rounds < 4096 && more; ++rounds) {
    r.begin_frame();
    more = r.prepare_map(p, req);
    r.pump_gpu(t, device, queue, render::kViewMap);
  }
  if (more) return state.SkipWithError("the map did not finish streaming");
  {
    std::lock_guard lock(r.shared->mutex);
    const std::vector<uint32_t>& table = r.shared->shared.page_table;
    if (table.empty() || table[0] == render::terrain3d::PAGE_ABSENT || !r.shared->shared.uploads.empty()) {
      return state.SkipWithError("the page in view is not resident");
    }
  }
  state.counters["warm_up_rounds"] = rounds;
  for (auto _ : state) {
    std::lock_guard lock(r.shared->mutex);
    t.prepare(device, queue, r.shared->shared, render::kViewMap);
  }
}
BENCHMARK(BM_GpuPrepareStillMap)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FirstFineFrames(benchmark::State& state) {
  using render::terrain3d::TerrainGpu;
  const TerrainGpu::FineSet fine = state.range(0) == 0 ? TerrainGpu::FineSet::Beside : TerrainGpu::FineSet::Wait;
  const gpu::Device device = open_device();
  gpu::Queue queue = device.queue();
  const core::TerrainProject p = core::TerrainProject::new_flat(8192, 1024).value();
  render::MapFrameRequest req;
  req.view = render::kViewMap;
  req.view_proj = render::map_tile_matrix({0, 0, 8192, 1024});
  double longest = 0.0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render::TerrainRenderer r = render::TerrainRenderer::make(p);
    TerrainGpu t = TerrainGpu::make(device, gpu::TextureFormat::Rgba8Unorm);
    // Streamed in from the coarse pyramid first, as a view from afar leaves it.
    auto frame = [&](float lod) {
      r.begin_frame();
      req.lod_2d = lod;
      const bool more = r.prepare_map(p, req);
      const auto start = std::chrono::steady_clock::now();
      {
        std::lock_guard lock(r.shared->mutex);
        t.prepare(device, queue, r.shared->shared, render::kViewMap, fine);
      }
      queue.submit(std::span<const gpu::CommandBuffer>());
      return std::pair{more || t.making_fine_pages(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
    };
    for (int round = 0; round < 4096 && frame(3.0f).first; ++round) {
    }
    state.ResumeTiming();
    bool more = true;
    for (int round = 0; round < 100000 && more; ++round) {
      const auto [owed, took] = frame(0.0f);
      more = owed;
      longest = std::max(longest, took);
      ++frames;
    }
    if (!t.fine_made) return state.SkipWithError("the fine set was not made");
  }
  state.counters["longest_frame_ms"] = 1000.0 * longest;
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstFineFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A new grid's first frames from afar, its coarse sets made beside the frames (0) or in the
// first frame (1): the longest frame upload from the grid's first frame until nothing is owed.
void BM_FirstFramesOfANewGrid(benchmark::State& state) {
  using render::terrain3d::TerrainGpu;
  const bool beside = state.range(0) == 0;
  const gpu::Device device = open_device();
  gpu::Queue queue = device.queue();
  const core::TerrainProject p = core::TerrainProject::new_flat(8192, 4096).value();
  render::MapFrameRequest req;
  req.view = render::kViewMap;
  req.view_proj = render::map_tile_matrix({0, 0, 8192, 4096});
  req.lod_2d = 3.0f;
  double longest = 0.0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render::TerrainRenderer r = render::TerrainRenderer::make(p);
    TerrainGpu t = TerrainGpu::make(device, gpu::TextureFormat::Rgba8Unorm);
    t.pages_beside_bytes = beside ? 0 : std::numeric_limits<uint64_t>::max();
    state.ResumeTiming();
    bool more = true;
    for (int round = 0; round < 100000 && more; ++round) {
      r.begin_frame();
      more = r.prepare_map(p, req);
      const auto start = std::chrono::steady_clock::now();
      {
        std::lock_guard lock(r.shared->mutex);
        t.prepare(device, queue, r.shared->shared, render::kViewMap);
      }
      queue.submit(std::span<const gpu::CommandBuffer>());
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      more = more || t.making_pages();
      ++frames;
    }
    if (!t.coarse_pages[render::terrain3d::kHeight]) return state.SkipWithError("the coarse sets were not made");
  }
  state.counters["longest_frame_ms"] = 1000.0 * longest;
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstFramesOfANewGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PlainUniformWrite(benchmark::State& state) {
  const gpu::Device device = open_device();
  gpu::Queue queue = device.queue();
  const gpu::Buffer buffer =
      device.create_buffer({"uniforms", sizeof(render::Uniforms), gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, false});
  const auto block = std::make_unique<render::Uniforms>();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(block.get()), sizeof(render::Uniforms));
  for (auto _ : state) queue.write_buffer(buffer, 0, bytes);
}
BENCHMARK(BM_PlainUniformWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
