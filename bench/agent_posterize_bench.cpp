// The agent's posterize "apply" on an 8192² project beside resizing its picture to the map's size
// alone: the ratio is the cost of mapping every cell to its shade, writing the surface and taking
// the undo copy.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "app/quarrend_app.hpp"
#include "core/codec/json_parser.hpp"
#include "core/image/resize_triangle.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

constexpr uint32_t kSide = 8192;

// Smooth gradients with a little noise: a few real colour groups, many distinct colours.
core::image::Rgba8Image noise_picture(uint32_t w, uint32_t h) {
  core::image::Rgba8Image img{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 255)};
  std::mt19937 rng(7);
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    const auto x = static_cast<uint32_t>(i % w), y = static_cast<uint32_t>(i / w);
    img.pixels[i * 4] = static_cast<uint8_t>(x * 255 / w + rng() % 8);
    img.pixels[i * 4 + 1] = static_cast<uint8_t>(y * 255 / h + rng() % 8);
    img.pixels[i * 4 + 2] = static_cast<uint8_t>((x + y) * 127 / (w + h) + rng() % 8);
  }
  return img;
}

struct Setup {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  test::HeadlessGui gui;
  test::FakeHost host{gui.textures()};
  std::unique_ptr<app::QuarrendApp> app =
      app::QuarrendApp::make(app::CreationContext{host, std::make_shared<test::FakeServices>(), {"quarrend"}, std::nullopt, nullptr});
  core::image::Rgba8Image picture = noise_picture(1024, 1024);

  Setup() {
    app->replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value()));
    app->undo.clear();
    app::McpPosterize s{picture, "noise.png", core::posterize::quantize(picture, 8, 1), 8, 1};
    const size_t materials = app->project->materials.size();
    for (size_t g = 0; g < s.groups.size(); ++g) s.groups[g].material = g % materials;
    app->mcp_posterize.session = std::move(s);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_PosterizeApplyOn8192(benchmark::State& state) {
  Setup& s = setup();
  const core::json::Value apply = core::json::parse(R"({"action": "apply"})").value();
  for (auto _ : state) {
    app::McpOutcome out = s.app->exec_mcp_tool("posterize", apply);
    // A refusal (low memory, a busy project) would time nothing worth reading.
    const auto* reply = std::get_if<app::McpReply>(&out);
    if (!reply || std::holds_alternative<std::string>(*reply)) state.SkipWithError("the apply was refused");
    s.app->undo.clear();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_PosterizeApplyOn8192)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResizePictureTo8192Alone(benchmark::State& state) {
  const core::image::Rgb8Image rgb = core::posterize::drop_alpha(setup().picture);
  for (auto _ : state) {
    core::image::Rgb8Image resized = core::image::resize_triangle(rgb, kSide, kSide);
    benchmark::DoNotOptimize(resized.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ResizePictureTo8192Alone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
