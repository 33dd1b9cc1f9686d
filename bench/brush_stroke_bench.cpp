// The cost of a held raise stroke through the whole pipeline (symmetry fan-out, undo capture,
// renderer and save marking, the closing undo step) beside the raise operation alone at the same
// cells: 100 dabs of radius 64 with 8 rotational copies on a paged 8192² project, against the same
// 800 gathers and raises. Items are dabs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/edit/brush_ops.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/project/terrain_project.hpp"

namespace {

using namespace quarrend;

constexpr uint64_t kSide = 8192;
// Far below the planes of an 8192² project (about 600 MB), far above the tiles a stroke meets.
constexpr uint64_t kPagedBudget = uint64_t{256} << 20;
constexpr int kDabs = 100;
constexpr uint32_t kCopies = 8;

std::shared_ptr<core::TerrainProject> paged_project() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
  (void)p->maybe_enable_paging(kPagedBudget);
  return p;
}

// The stroke's path: a short drag 600 cells right of the symmetry centre.
std::pair<int64_t, int64_t> dab_cell(int i) { return {4700 + 2 * i, 4096}; }

void BM_HeldRaiseStroke(benchmark::State& state) {
  app::AppContext ctx;
  ctx.project = paged_project();
  ctx.options.brush_radius = 64;
  ctx.options.brush_intensity = 100.0f;
  app::ToolsState tools;
  tools.tool = app::Tool::Raise;
  tools.brush_groups = {core::brush::BrushGroup{"Built-in", core::brush::default_brushes()}};
  tools.symmetry.centre = std::pair{4096, 4096};
  tools.symmetry.copies = kCopies;
  render::TerrainRenderer renderer;
  const app::tools::DabDeps deps{renderer, std::nullopt};
  bool lower = false;
  for (auto _ : state) {
    tools.stroke.active = true;
    for (int i = 0; i < kDabs; ++i) {
      const auto [x, z] = dab_cell(i);
      app::tools::apply_brush_stroke(tools, ctx, deps, x, z, lower);
    }
    tools.stroke.active = false;
    app::tools::finish_stroke(tools, ctx);
    lower = !lower;  // up and down again, so the heights stay inside the bounds
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDabs * kCopies);
}
BENCHMARK(BM_HeldRaiseStroke)->Unit(benchmark::kMillisecond);

void BM_RaiseCallsAlone(benchmark::State& state) {
  std::shared_ptr<core::TerrainProject> p = paged_project();
  const core::brush::Brush brush = core::brush::default_brushes()[1];
  app::SymmetryState symmetry;
  symmetry.centre = std::pair{4096, 4096};
  symmetry.copies = kCopies;
  std::vector<app::SymmetryImage> images;
  for (int i = 0; i < kDabs; ++i) {
    const auto [x, z] = dab_cell(i);
    for (const app::SymmetryImage& m : symmetry.images(x, z, 0.0f)) images.push_back(m);
  }
  std::vector<core::CellWeight> cells;
  float delta = 3.2f;
  for (auto _ : state) {
    for (const app::SymmetryImage& m : images) {
      core::brush_ops::brush_cells(*p, cells, m.x, m.z, 64, brush, {}, m.rotation * 0.017453292f);
      benchmark::DoNotOptimize(core::brush_ops::raise_scratch(*p, cells, delta));
    }
    delta = -delta;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * images.size()));
}
BENCHMARK(BM_RaiseCallsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
