// Costs of the ground-cover instance build at a 400-cell radius (about 500,000 cells, one cover
// each) on one thread and on all threads, beside a plain loop of height_at over the same cells.
#include <benchmark/benchmark.h>

#include <tbb/task_arena.h>

#include "core/project/terrain_project.hpp"
#include "render/terrain/renderer_covers.hpp"

namespace {

namespace core = quarrend::core;
namespace render = quarrend::render;

constexpr uint64_t kSide = 1024;
constexpr float kRadius = 400.0f;

struct World {
  core::TerrainProject project = core::TerrainProject::new_flat(kSide, kSide).value();
  std::vector<uint32_t> bases{0};
  std::vector<render::PaletteEntry> entries{{0, 0}, {0, 2}};
  render::LayerVisibility visibility;
  render::Vec3 eye{512.0f, 100.0f, 512.0f};

  World() {
    core::GroundCover c;
    c.name = "grass";
    c.blocks = {{"short_grass", 3.0f, {}}, {"fern", 1.0f, {}}};
    project.ground_covers = {c};
    for (uint32_t cell = 0; cell < project.cells(); ++cell) {
      project.set_height_at(cell, 64.0f + static_cast<float>(cell % 7));
      project.stack_grid_mut(core::LayerKind::GroundCover).add_layer(cell, 1, 255);
    }
  }
};

World& world() {
  static World w;
  return w;
}

void BM_CoverInstances(benchmark::State& state) {
  World& w = world();
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    arena.execute([&] {
      benchmark::DoNotOptimize(render::renderer_covers::build_instances(w.project, w.eye, kRadius, w.visibility, w.bases, w.entries));
    });
  }
}
BENCHMARK(BM_CoverInstances)->Arg(1)->Arg(tbb::task_arena::automatic)->Unit(benchmark::kMillisecond);

void BM_HeightLoopSameCells(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    float sum = 0.0f;
    for (uint64_t z = 512 - 400; z <= 512 + 400; ++z) {
      for (uint64_t x = 512 - 400; x <= 512 + 400; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - w.eye[0], dz = static_cast<float>(z) + 0.5f - w.eye[2];
        if (dx * dx + dz * dz <= kRadius * kRadius) sum += w.project.height_at(z * kSide + x);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_HeightLoopSameCells)->Unit(benchmark::kMillisecond);

}  // namespace
