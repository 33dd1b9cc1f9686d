// Applying a river path to a 4096² map through the river tool (memory check, the before copy, the
// carve, the whole-project difference pushed as the undo step, the path consumed) beside carving
// the same river with `apply_river` alone on a copy. The river runs about 570 cells at width 7,
// some 4,000 cells of bed; the counters say how many cells each changed.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/map_tools/paths/path_tool.hpp"
#include "core/river/carve.hpp"
#include "support/path_point.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

constexpr uint64_t kSide = 4096;

std::shared_ptr<core::TerrainProject> flat_map() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
  for (uint64_t c = 0; c < kSide * kSide; ++c) p->set_height_at(c, 64.0f);
  return p;
}

std::vector<core::PathBranch> river() {
  return {{std::nullopt,
           {test::path_point(1800, 2000), test::path_point(2000, 2080), test::path_point(2200, 2010),
            test::path_point(2360, 2060)}}};
}

// Cells of the rectangle whose height differs between the two projects.
uint64_t changed_cells(const core::TerrainProject& a, const core::TerrainProject& b, const core::CellRect& r) {
  uint64_t n = 0;
  for (uint64_t z = r.z0; z <= r.z1; ++z) {
    for (uint64_t x = r.x0; x <= r.x1; ++x) n += a.get(x, z) != b.get(x, z) ? 1 : 0;
  }
  return n;
}

void BM_RiverToolApply4096(benchmark::State& state) {
  quarrend::test::TempDir dir;
  quarrend::test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  app::AppContext ctx;
  quarrend::test::english_context(ctx, flat_map());
  app::paths::PathsState paths;
  for (auto _ : state) {
    state.PauseTiming();
    paths.river.branches = river();
    state.ResumeTiming();
    app::paths::apply_path_tool(paths, false, ctx, {});
    state.PauseTiming();
    if (!paths.river.branches.empty() || !ctx.undo.undo(*ctx.project_mut())) state.SkipWithError("not applied");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RiverToolApply4096)->Unit(benchmark::kMillisecond);

void BM_ApplyRiverAlone4096(benchmark::State& state) {
  const std::shared_ptr<core::TerrainProject> original = flat_map();
  const std::vector<core::PathBranch> branches = river();
  const std::vector<std::span<const core::PathPoint>> spans{branches[0].points};
  const core::PathDefaults defaults;
  uint64_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    core::TerrainProject p = original->clone().value();
    state.ResumeTiming();
    const std::optional<core::CellRect> r = core::river::apply_river(p, spans, defaults);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    if (r && cells == 0) cells = changed_cells(p, *original, *r);
    state.ResumeTiming();
  }
  state.counters["changed_cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_ApplyRiverAlone4096)->Unit(benchmark::kMillisecond);

}  // namespace
