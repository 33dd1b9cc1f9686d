// The save's 512 × 512 thumbnail of a 4096² project on the software renderer (EGL surfaceless),
// streaming included (the renderer starts from a reset each time), beside one empty 512 × 512
// offscreen pass with read-back: their ratio is the cost of streaming and drawing the terrain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "bench_device.hpp"
#include "app/quarrend_app.hpp"
#include "app/views/thumbnail.hpp"
#include "render/terrain/offscreen.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;
namespace gpu = render::gpu;

using quarrend::bench::open_device;

struct Setup {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  test::HeadlessGui gui;
  test::FakeHost host{gui.textures()};
  gpu::Device device = open_device();
  std::unique_ptr<app::QuarrendApp> app = app::QuarrendApp::make(app::CreationContext{
      host, std::make_shared<test::FakeServices>(), {"quarrend"}, render::render_state_of(device), nullptr});
  // With a budget the map is paged within it, as a big map opens: its tiles are read back from the
  // scratch file as they are needed.
  explicit Setup(uint64_t paging_budget = 0) {
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(4096, 4096).value());
    for (uint64_t z = 0; z < 4096; ++z) {
      for (uint64_t x = 0; x < 4096; ++x) {
        p->set_height_at(x + z * 4096, 64.0f + 40.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f));
      }
    }
    if (paging_budget > 0 && p->maybe_enable_paging(paging_budget)) std::abort();
    app->adopt_new_project(std::move(p));
  }
};

void BM_Thumbnail4096(benchmark::State& state) {
  Setup s;
  const render::Camera3D camera = app::thumbnail::camera(*s.app->project);
  for (auto _ : state) {
    state.PauseTiming();
    s.app->renderer.reset(*s.app->project);
    state.ResumeTiming();
    Result<Bytes> png = s.app->render_3d_png(camera, 512, 512, false);
    if (!png) state.SkipWithError(png.error().to_string().c_str());
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_Thumbnail4096)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest of the shares the save's picture is drawn in over the frames after Save, from a
// renderer reset as after an edit of the whole map: each share is part of a frame, so the longest
// is how long the window stands still for the picture. The shares' count goes beside it. Paged,
// every page the picture sees reads its tiles back to build even its coarse levels.
void BM_ThumbnailLongestShare4096(benchmark::State& state) {
  Setup s(state.range(0) != 0 ? uint64_t{32} << 20 : 0);
  int shares = 0;
  for (auto _ : state) {
    s.app->renderer.reset(*s.app->project);
    app::ThumbnailSteps steps = s.app->save_thumbnail();
    if (!steps) {
      state.SkipWithError("no picture to draw");
      break;
    }
    std::chrono::duration<double> longest{0};
    shares = 0;
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      const bool done = steps(false).has_value();
      longest = std::max<std::chrono::duration<double>>(longest, std::chrono::steady_clock::now() - start);
      ++shares;
      if (done) break;
      s.app->renderer.begin_frame();
    }
    state.SetIterationTime(longest.count());
  }
  state.counters["shares"] = shares;
}
BENCHMARK(BM_ThumbnailLongestShare4096)->ArgName("paged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_EmptyPass512(benchmark::State& state) {
  const gpu::Device device = open_device();
  gpu::Queue queue = device.queue();
  const render::DrawStep empty = [](gpu::CommandEncoder& e, const gpu::RenderPassDescriptor& d) {
    e.begin_render_pass(d).end();
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(render::render_pass_to_rgba(device, queue, 512, 512, gpu::TextureFormat::Rgba8Unorm, empty));
  }
}
BENCHMARK(BM_EmptyPass512)->Unit(benchmark::kMillisecond);

}  // namespace
