// The image-overlay and placement tools' heavy moments, each beside the work it cannot avoid:
// - the first frame of an 8192 × 8192 overlay under a 2048-pixel texture side (the reduction
//   and the upload into a texture store without a GPU), beside the triangle-filter resize alone;
// - a press in the 3D view among 10,000 placed objects (every column projected and measured),
//   beside projecting the same columns' ends alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/map_tools/place_object/place_object.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "core/image/resize_triangle.hpp"
#include "render/terrain/camera.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app;

constexpr uint32_t kSide = 8192;
constexpr uint32_t kTextureSide = 2048;

const core::image::Rgba8Image& big_picture() {
  static const core::image::Rgba8Image image = [] {
    core::image::Rgba8Image p{kSide, kSide, std::vector<uint8_t>(size_t{kSide} * kSide * 4)};
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return p;
  }();
  return image;
}

void BM_OverlayFirstFrame8192Under2048(benchmark::State& state) {
  const std::unique_ptr<render::UiTextureStore> store = render::make_null_texture_store();
  for (auto _ : state) {
    Result<render::UiTexture> t = overlay::upload(*store, "overlay:#1", big_picture(), kTextureSide);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_OverlayFirstFrame8192Under2048)->Unit(benchmark::kMillisecond);

void BM_ResizeAlone8192To2048(benchmark::State& state) {
  for (auto _ : state) {
    core::image::Rgba8Image small = core::image::resize_triangle(big_picture(), kTextureSide, kTextureSide);
    benchmark::DoNotOptimize(small.pixels.data());
  }
}
BENCHMARK(BM_ResizeAlone8192To2048)->Unit(benchmark::kMillisecond);

// 10,000 objects over a 1024² map seen from above its south edge.
struct PickScene {
  AppContext ctx;
  render::math::Mat4 vp{};
  ImVec2 min{0, 0}, max{1280, 800};
  PickScene() {
    ctx.project = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(1024, 1024).value());
    ctx.project->placed_schematics.resize(1);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> cell(0, 1023);
    for (int i = 0; i < 10000; ++i) ctx.project->placed_objects.push_back({0, cell(rng), cell(rng), 0, 0});
    const render::Camera3D camera = render::Camera3D::framing(1024, 1024, 62.0f);
    vp = camera.view_proj(max.x / max.y);
  }
};

void BM_PlacePick3dAmong10000(benchmark::State& state) {
  PickScene scene;
  place_object::PlacePointer in;
  in.pressed = in.primary_down = in.hovered = true;
  in.pointer = ImVec2(640, 400);
  for (auto _ : state) {
    PlaceState s;
    place_object::input_3d(s, scene.ctx, in, scene.vp, scene.min, scene.max);
    benchmark::DoNotOptimize(s.placed_selected);
  }
}
BENCHMARK(BM_PlacePick3dAmong10000)->Unit(benchmark::kMicrosecond);

void BM_ProjectColumnsAlone10000(benchmark::State& state) {
  PickScene scene;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const core::PlacedObject& o : scene.ctx.project->placed_objects) {
      const place_object::Column c = place_object::column(o, *scene.ctx.project);
      const float x = static_cast<float>(o.x) + 0.5f, z = static_cast<float>(o.z) + 0.5f;
      const auto a = viewport_helpers::project_to_screen(scene.vp, scene.min, scene.max, x, static_cast<float>(c.y0), z);
      const auto b = viewport_helpers::project_to_screen(scene.vp, scene.min, scene.max, x, static_cast<float>(c.y1), z);
      if (a && b) sum += a->x + b->y;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ProjectColumnsAlone10000)->Unit(benchmark::kMicrosecond);

}  // namespace
