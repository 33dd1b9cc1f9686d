// Frames of the first-person view on the software renderer (EGL surfaceless), on the painted
// island at 16384²: the eye standing on the ground at the map's centre or in ground cover, the view 824 × 496 pixels
// as the window's FOV tab shows it, the request made as the view makes it with the default options
// at medium quality. The pages stream in first; each timed frame then turns the eye a little (0)
// or walks it half a block forward (1), and is prepared (the patch walk, page claims, drains and
// ground covers), handed to the GPU side and drawn offscreen with read-back, which waits for the
// software renderer to finish. Counters: the median and longest frame, the patches drawn, the
// patches of the water pass, the ground-cover models and those of them the frustum lets through.
// The software renderer works on threads of its own (LP_NUM_THREADS), so the times are wall-clock
// times.
//
// The first frames after the switch: a renderer that has only drawn the whole map in the 2D view
// (as the window has before the user first opens the FOV tab) draws FOV frames with the eye still
// until it owes no more work;
// counters: the frames, the longest and median of them, the first, and how much the resident size
// grew over them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/kit/settings/options.hpp"
#include "app/views/fov/fov_physics.hpp"
#include "app/views/fov/fov_view.hpp"
#include "bench_device.hpp"
#include "painted_island.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace {

namespace core = quarrend::core;
namespace render = quarrend::render;
namespace gpu = quarrend::render::gpu;
namespace fov = quarrend::app::fov;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 824, kHeight = 496;

const core::TerrainProject& island() {
  static const core::TerrainProject p = quarrend::bench::island_project(16384);
  return p;
}

const core::TerrainProject& small_island() {
  static const core::TerrainProject p = quarrend::bench::island_project(4096);
  return p;
}

// The eye moved from the map's centre to the nearest place, on a 64-cell grid, where most of the
// cells around it hold ground cover, standing on the ground and looking along +x.
void place_in_covers(render::FpsCamera& camera, const core::TerrainProject& p) {
  const int64_t w = static_cast<int64_t>(p.width), d = static_cast<int64_t>(p.depth);
  auto covered = [&](int64_t cx, int64_t cz) {
    int hits = 0;
    for (int64_t z = cz - 32; z < cz + 32; z += 4) {
      for (int64_t x = cx - 32; x < cx + 32; x += 4) {
        if (x >= 0 && z >= 0 && x < w && z < d &&
            !p.stack_at(core::LayerKind::GroundCover, static_cast<uint32_t>(x + z * w)).empty()) {
          ++hits;
        }
      }
    }
    return hits >= 200;
  };
  for (int64_t ring = 0; ring < std::max(w, d) / 64; ++ring) {
    for (int64_t dz = -ring; dz <= ring; ++dz) {
      for (int64_t dx = -ring; dx <= ring; ++dx) {
        if (std::max(std::abs(dx), std::abs(dz)) != ring) continue;
        const int64_t x = w / 2 + dx * 64, z = d / 2 + dz * 64;
        if (x < 0 || z < 0 || x >= w || z >= d || !covered(x, z)) continue;
        const float h = std::round(p.height_at(static_cast<uint64_t>(x + z * w)));
        camera.position = {static_cast<float>(x) + 0.5f, h + 1.62f, static_cast<float>(z) + 0.5f};
        camera.yaw = 0.0f;
        camera.pitch = 0.0f;
        return;
      }
    }
  }
}

// The whole map in the 2D view, as the window shows it before the user switches to the FOV tab,
// drawn until it owes nothing.
void settle_map_view(render::TerrainRenderer& r, render::terrain3d::TerrainGpu& t, const gpu::Device& device,
                     gpu::Queue& queue, const core::TerrainProject& p) {
  render::MapFrameRequest request;
  const float hw = static_cast<float>(p.width) / 2.0f, hh = static_cast<float>(p.depth) / 2.0f;
  request.view_proj = {1 / hw, 0, 0, 0, 0, 0, 0, 0, 0, -1 / hh, 0, 0, -1.0f, 1.0f, 0.5f, 1};
  request.lod_2d = std::log2(static_cast<float>(p.width) / static_cast<float>(kWidth));
  for (int round = 0; round < 2000; ++round) {
    r.begin_frame();
    const bool more = r.prepare_map(p, request);
    r.pump_gpu(t, device, queue, render::kViewMap);
    auto picture =
        r.render_offscreen(t, device, queue, render::kViewMap, kWidth, kHeight, gpu::TextureFormat::Rgba8Unorm);
    if (picture) benchmark::DoNotOptimize(picture->data());
    if (!more) return;
  }
}

// The resident size of this process in MiB.
double resident_mib() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0.0;
  long pages = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0) : 0.0;
}

void BM_FovFirstFrames(benchmark::State& state) {
  const gpu::Device device = quarrend::bench::open_device();
  gpu::Queue queue = device.queue();
  const core::TerrainProject& p = state.range(0) == 4096 ? small_island() : island();
  quarrend::app::Options options;
  options.lod_quality = core::LodQuality::Medium;
  const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
  std::vector<double> times;
  double grown = 0.0;
  for (auto _ : state) {
    times.clear();
    render::TerrainRenderer r = render::TerrainRenderer::make(p);
    render::terrain3d::TerrainGpu t =
        render::terrain3d::TerrainGpu::make(device, gpu::TextureFormat::Rgba8Unorm);
    render::FpsCamera camera;
    fov::recenter(camera, p);
    if (state.range(1) == 1) place_in_covers(camera, p);
    settle_map_view(r, t, device, queue, p);
    const double before = resident_mib();
    bool more = true;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
      return std::chrono::duration<double, std::milli>(b - a).count();
    };
    while (more && times.size() < 2000) {
      const Clock::time_point start = Clock::now();
      r.begin_frame();
      render::FrameRequest request =
          fov::frame_request(fov::FrameInputs{&options}, camera, aspect, kHeight, fov::pick_range(p));
      more = r.prepare(p, request) || r.water_owed;
      const Clock::time_point prepared = Clock::now();
      r.pump_gpu(t, device, queue, render::kViewFirstPerson);
      const Clock::time_point pumped = Clock::now();
      auto picture = r.render_offscreen(t, device, queue, render::kViewFirstPerson, kWidth, kHeight,
                                        gpu::TextureFormat::Rgba8Unorm);
      if (picture) benchmark::DoNotOptimize(picture->data());
      const Clock::time_point drawn = Clock::now();
      if (times.empty()) {
        state.counters["first_prepare_ms"] = ms(start, prepared);
        state.counters["first_upload_ms"] = ms(prepared, pumped);
        state.counters["first_draw_ms"] = ms(pumped, drawn);
      }
      times.push_back(ms(start, drawn));
    }
    grown = resident_mib() - before;
  }
  state.counters["frames"] = static_cast<double>(times.size());
  state.counters["first_ms"] = times.empty() ? 0.0 : times.front();
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
  state.counters["longest_ms"] = times.empty() ? 0.0 : times.back();
  state.counters["resident_growth_mib"] = grown;
}
// Arguments: the island's side; the eye at the map's centre (0) or in a field of ground cover (1).
BENCHMARK(BM_FovFirstFrames)
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Args({16384, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_FovFrame16384(benchmark::State& state) {
  const gpu::Device device = quarrend::bench::open_device();
  gpu::Queue queue = device.queue();
  const core::TerrainProject& p = island();
  render::TerrainRenderer r = render::TerrainRenderer::make(p);
  render::terrain3d::TerrainGpu t = render::terrain3d::TerrainGpu::make(device, gpu::TextureFormat::Rgba8Unorm);
  render::FpsCamera camera;
  fov::recenter(camera, p);
  if (state.range(1) == 1) place_in_covers(camera, p);
  quarrend::app::Options options;
  options.lod_quality = core::LodQuality::Medium;
  const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
  size_t patches = 0, water = 0, covers = 0, covers_drawn = 0;
  auto frame = [&] {
    r.begin_frame();
    render::FrameRequest request = fov::frame_request(fov::FrameInputs{&options}, camera, aspect, kHeight, fov::pick_range(p));
    const bool more = r.prepare(p, request);
    {
      std::lock_guard lock(r.shared->mutex);
      const render::ViewFrame& f = r.shared->shared.views.at(render::kViewFirstPerson);
      patches = f.patches.size();
      water = f.water.size();
      covers = r.shared->shared.cover_instances.items.size();
    }
    r.pump_gpu(t, device, queue, render::kViewFirstPerson);
    auto picture = r.render_offscreen(t, device, queue, render::kViewFirstPerson, kWidth, kHeight,
                                      gpu::TextureFormat::Rgba8Unorm);
    if (picture) benchmark::DoNotOptimize(picture->data());
    covers_drawn = 0;
    if (const auto v = t.views.find(render::kViewFirstPerson); v != t.views.end()) {
      for (const auto& [mesh, first, end] :
           render::model_tiles::draws_in_view(t.cover_meshes.draws, t.cover_meshes.boxes, v->second.view_proj)) {
        covers_drawn += end - first;
      }
    }
    return more || r.water_owed;
  };
  int rounds = 0;
  while (rounds < 2000 && frame()) ++rounds;
  if (rounds >= 2000) return state.SkipWithError("the view did not finish streaming");
  std::vector<double> times;
  const bool walk = state.range(0) == 1;
  for (auto _ : state) {
    if (walk) {
      camera.position[0] += 0.5f * std::cos(camera.yaw);
      camera.position[2] += 0.5f * std::sin(camera.yaw);
    } else {
      camera.yaw += 0.02f;
    }
    const Clock::time_point start = Clock::now();
    frame();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["longest_ms"] = times.back();
  state.counters["patches"] = static_cast<double>(patches);
  state.counters["water_patches"] = static_cast<double>(water);
  state.counters["streaming_frames"] = rounds;
  state.counters["cover_instances"] = static_cast<double>(covers);
  state.counters["cover_instances_drawn"] = static_cast<double>(covers_drawn);
}
// Arguments: turning (0) or walking (1); the eye at the map's centre (0) or in a field of ground
// cover (1).
BENCHMARK(BM_FovFrame16384)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(16)
    ->UseRealTime();

}  // namespace
