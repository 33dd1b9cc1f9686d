// Costs of the block-object renderers on the software renderer (EGL surfaceless):
// - render_thumbnail of a 64³ stone schematic (one draw, 262,144 instances, 128 × 128 read-back)
//   beside render_pass_to_rgba of an empty 128 × 128 pass, the floor of any read-back;
// - instances_for of a 256³ schematic (16.8 million blocks) beside one plain pass over its block
//   array counting the solid blocks, and beside a fresh list of as many instances written once
//   (the cost of first touching its 500 MB, which no way of filling it avoids).
// The software renderer works on threads of its own, so GPU times are wall-clock times.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_device.hpp"
#include "render/billboard_snapshot.hpp"
#include "render/object_preview.hpp"
#include "render/terrain/offscreen.hpp"

namespace {

namespace core = quarrend::core;
namespace render = quarrend::render;
namespace gpu = quarrend::render::gpu;

using quarrend::bench::open_device;

core::Schematic stone_cube(uint16_t side) {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:stone", "minecraft:dirt"};
  s.air_mask = {true, false, false};
  s.size = {side, side, side};
  s.blocks.resize(size_t{side} * side * side);
  for (size_t i = 0; i < s.blocks.size(); ++i) s.blocks[i] = static_cast<uint16_t>(i % 7 == 0 ? 0 : 1 + i % 2);
  return s;
}

void BM_RenderThumbnail64Cube(benchmark::State& state) {
  const gpu::Device device = open_device();
  gpu::Queue queue = device.queue();
  const render::BillboardSnapshotJob job = render::billboard::snapshot_job(stone_cube(64));
  render::SnapshotRenderer renderer = render::SnapshotRenderer::make(device);
  for (auto _ : state) {
    auto shot = renderer.render_thumbnail(device, queue, job);
    if (!shot) return state.SkipWithError(shot.error().to_string().c_str());
    benchmark::DoNotOptimize(shot->rgba.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(job.instances.size()));
}
BENCHMARK(BM_RenderThumbnail64Cube)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyPass128(benchmark::State& state) {
  const gpu::Device device = open_device();
  gpu::Queue queue = device.queue();
  const render::DrawStep empty = [](gpu::CommandEncoder& e, const gpu::RenderPassDescriptor& d) { e.begin_render_pass(d).end(); };
  for (auto _ : state) {
    auto rgba = render::render_pass_to_rgba(device, queue, 128, 128, gpu::TextureFormat::Rgba8UnormSrgb, empty);
    if (!rgba) return state.SkipWithError(rgba.error().to_string().c_str());
    benchmark::DoNotOptimize(rgba->data());
  }
}
BENCHMARK(BM_EmptyPass128)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<render::PaletteEntry> kEntries = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};

void BM_InstancesFor256Cube(benchmark::State& state) {
  const core::Schematic s = stone_cube(256);
  for (auto _ : state) {
    auto made = render::object_preview::instances_for(s, kEntries);
    benchmark::DoNotOptimize(made.instances.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.blocks.size()));
}
BENCHMARK(BM_InstancesFor256Cube)->Unit(benchmark::kMillisecond);

void BM_PlainPassOver256Cube(benchmark::State& state) {
  const core::Schematic s = stone_cube(256);
  for (auto _ : state) {
    uint64_t solid = 0;
    for (const uint16_t b : s.blocks) solid += s.is_solid_index(b) ? 1 : 0;
    benchmark::DoNotOptimize(solid);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.blocks.size()));
}
BENCHMARK(BM_PlainPassOver256Cube)->Unit(benchmark::kMillisecond);

// The floor of any list of that many instances: a fresh vector of the same count written once.
// Its first touch of half a gigabyte is most of instances_for's time.
void BM_FreshListOfTheSameCount(benchmark::State& state) {
  const core::Schematic s = stone_cube(256);
  uint64_t solid = 0;
  for (const uint16_t b : s.blocks) solid += s.is_solid_index(b) ? 1 : 0;
  for (auto _ : state) {
    std::vector<render::VoxelInstance> list(static_cast<size_t>(solid));
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.blocks.size()));
}
BENCHMARK(BM_FreshListOfTheSameCount)->Unit(benchmark::kMillisecond);

}  // namespace
