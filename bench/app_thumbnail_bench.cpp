// The save's 512 × 512 thumbnail of a 4096² project on the software renderer (EGL surfaceless),
// streaming included (the renderer starts from a reset each time), beside one empty 512 × 512
// offscreen pass with read-back: their ratio is the cost of streaming and drawing the terrain.
#include <benchmark/benchmark.h>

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
  Setup() {
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(4096, 4096).value());
    for (uint64_t z = 0; z < 4096; ++z) {
      for (uint64_t x = 0; x < 4096; ++x) {
        p->set_height_at(x + z * 4096, 64.0f + 40.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f));
      }
    }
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
