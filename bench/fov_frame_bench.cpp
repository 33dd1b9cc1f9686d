// Frames of the first-person view on the software renderer (EGL surfaceless), on the painted
// island at 16384²: the eye standing on the ground at the map's centre, the view 824 × 496 pixels
// as the window's FOV tab shows it, the request made as the view makes it with the default options
// at medium quality. The pages stream in first; each timed frame then turns the eye a little (0)
// or walks it half a block forward (1), and is prepared (the patch walk, page claims, drains and
// ground covers), handed to the GPU side and drawn offscreen with read-back, which waits for the
// software renderer to finish. Counters: the median and longest frame, the patches drawn, the
// patches of the water pass and the ground-cover models. The software renderer works on threads
// of its own (LP_NUM_THREADS), so the times are wall-clock times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

void BM_FovFrame16384(benchmark::State& state) {
  const gpu::Device device = quarrend::bench::open_device();
  gpu::Queue queue = device.queue();
  const core::TerrainProject& p = island();
  render::TerrainRenderer r = render::TerrainRenderer::make(p);
  render::terrain3d::TerrainGpu t = render::terrain3d::TerrainGpu::make(device, gpu::TextureFormat::Rgba8Unorm);
  render::FpsCamera camera;
  fov::recenter(camera, p);
  quarrend::app::Options options;
  options.lod_quality = core::LodQuality::Medium;
  const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
  size_t patches = 0, water = 0, covers = 0;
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
}
BENCHMARK(BM_FovFrame16384)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(16)->UseRealTime();

}  // namespace
