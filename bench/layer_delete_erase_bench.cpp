// Deleting a layer and erasing a category on an 8192 × 8192 dense map. Deleting a material
// renumbers the surface plane; the plain pass that rewrites every cell of that plane is its floor.
// Erasing a category is a whole-project undo step (copy, clear, difference); the copy alone is
// what the step costs at least.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/edit/undo/undo_redo.hpp"
#include "core/project/layer_management.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/dense_planes.hpp"

namespace {

using quarrend::core::Plane;
using quarrend::core::TerrainProject;

constexpr uint64_t kSide = 8192;

// Six materials in bands, so a deletion moves most cells.
TerrainProject& banded() {
  static std::unique_ptr<TerrainProject> p = [] {
    auto made = std::make_unique<TerrainProject>(TerrainProject::new_flat(kSide, kSide).value());
    made->materials.resize(6);
    for (uint64_t c = 0; c < made->cells(); ++c) made->set_surface_at(c, static_cast<uint8_t>((c / 97) % 6));
    return made;
  }();
  return *p;
}

// Renumbers material 2 away (2 becomes 0, 3..5 become 2..4); the bands are painted again, untimed,
// before the next run.
void BM_DeleteMaterialRenumber8192(benchmark::State& state) {
  TerrainProject& p = banded();
  for (auto _ : state) {
    if (!quarrend::core::remove_material_index(p, 2)) state.SkipWithError("renumber failed");
    state.PauseTiming();
    for (uint64_t c = 0; c < p.cells(); ++c) p.set_surface_at(c, static_cast<uint8_t>((c / 97) % 6));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * p.cells()));
}
BENCHMARK(BM_DeleteMaterialRenumber8192)->Unit(benchmark::kMillisecond);

// The floor: one read and one write of every surface cell.
void BM_SurfacePlaneRewrite8192(benchmark::State& state) {
  TerrainProject& p = banded();
  for (auto _ : state) {
    for (uint64_t c = 0; c < p.cells(); ++c) {
      const uint8_t v = p.planes.get<Plane::Surface>(c);
      p.planes.set<Plane::Surface>(c, static_cast<uint8_t>(v ^ 1));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * p.cells()));
}
BENCHMARK(BM_SurfacePlaneRewrite8192)->Unit(benchmark::kMillisecond);

// The erase of the materials category as the application does it: copy, clear, one undo step.
void BM_EraseCategoryStep8192(benchmark::State& state) {
  TerrainProject& p = banded();
  for (auto _ : state) {
    quarrend::core::UndoRedo undo(100, uint64_t{1} << 34);
    auto before = p.clone();
    if (!before) state.SkipWithError("copy failed");
    if (!quarrend::core::clear_material_from_map(p, std::nullopt)) state.SkipWithError("erase failed");
    undo.push_diff(*before, p);
    state.PauseTiming();
    if (!undo.undo(p)) state.SkipWithError("undo failed");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EraseCategoryStep8192)->Unit(benchmark::kMillisecond);

void BM_EraseCategoryCopyOnly8192(benchmark::State& state) {
  TerrainProject& p = banded();
  for (auto _ : state) {
    auto before = p.clone();
    if (!before) state.SkipWithError("copy failed");
    benchmark::DoNotOptimize(before);
  }
}
BENCHMARK(BM_EraseCategoryCopyOnly8192)->Unit(benchmark::kMillisecond);

// The step's two other parts apart, to see where it spends beyond the copy: the clear of the
// surface plane (the bands painted again, untimed) and the difference of the two projects.
void BM_EraseCategoryClearOnly8192(benchmark::State& state) {
  TerrainProject& p = banded();
  for (auto _ : state) {
    if (!quarrend::core::clear_material_from_map(p, std::nullopt)) state.SkipWithError("erase failed");
    state.PauseTiming();
    for (uint64_t c = 0; c < p.cells(); ++c) p.set_surface_at(c, static_cast<uint8_t>((c / 97) % 6));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EraseCategoryClearOnly8192)->Unit(benchmark::kMillisecond);

void BM_EraseCategoryDiffOnly8192(benchmark::State& state) {
  TerrainProject& p = banded();
  auto erased = p.clone();
  if (!erased || !quarrend::core::clear_material_from_map(*erased, std::nullopt)) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    quarrend::core::UndoRedo undo(100, uint64_t{1} << 34);
    undo.push_diff(p, *erased);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EraseCategoryDiffOnly8192)->Unit(benchmark::kMillisecond);

}  // namespace
