// The layers library's costs at 2,000 layers: one frame's filtering and grouping of the listing
// beside copying the names alone; `library_slot` in a library of 2,000 files beside the scan it
// starts with; importing a project of 50 new layers into that library beside loading the
// project's layers alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/windows/layer_library_window/library_model.hpp"
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/windows/layer_library_window/signatures.hpp"
#include "io/project_file/layer_library.hpp"
#include "io/project_file/project_layers.hpp"
#include "io/project_file/project_save.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app;
namespace fs = std::filesystem;
namespace llw = app::layer_library_window;

core::ExportedLayer rock(size_t i) {
  return core::ExportedLayer{core::Material::solid("Rock " + std::to_string(i), {uint8_t(i), 2, 3}, "minecraft:stone")};
}

llw::LayerLibraryState listing(size_t n) {
  llw::LayerLibraryState s;
  for (size_t i = 0; i < n; ++i) {
    io::LayerHeader h;
    h.kind = static_cast<io::LayerTag>(i % 7);
    h.name = (i % 3 == 0 ? "Ore " : "Stone ") + std::to_string(i);
    s.layers.push_back({fs::path("/lib") / (h.name + ".quarrendl"), std::move(h)});
  }
  return s;
}

void BM_FilterAndGroup2000(benchmark::State& state) {
  const llw::LayerLibraryState s = listing(2000);
  for (auto _ : state) {
    const std::string search = llw::lower("ORE");
    benchmark::DoNotOptimize(llw::filtered_library_layers(s, search));
  }
}
BENCHMARK(BM_FilterAndGroup2000);

void BM_CopyNames2000(benchmark::State& state) {
  const llw::LayerLibraryState s = listing(2000);
  for (auto _ : state) {
    std::vector<std::string> names;
    names.reserve(s.layers.size());
    for (const auto& e : s.layers) names.push_back(e.header.name);
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_CopyNames2000);

// A data folder whose library holds 2,000 material files.
struct Library {
  test::TempDir data;
  test::ScopedEnv env{"XDG_DATA_HOME", data.path().string()};
  Library() {
    for (size_t i = 0; i < 2000; ++i) (void)io::layer_library::save_entry_in("", rock(i));
  }
};

void BM_LibrarySlot2000Files(benchmark::State& state) {
  Library lib;
  const core::ExportedLayer probe = rock(1234);
  for (auto _ : state) benchmark::DoNotOptimize(llw::library_slot(probe));
}
BENCHMARK(BM_LibrarySlot2000Files)->Unit(benchmark::kMillisecond);

void BM_ScanAll2000Files(benchmark::State& state) {
  Library lib;
  for (auto _ : state) benchmark::DoNotOptimize(io::layer_library::scan_all());
}
BENCHMARK(BM_ScanAll2000Files)->Unit(benchmark::kMillisecond);

fs::path project_of_50(const fs::path& dir) {
  auto p = core::TerrainProject::new_flat(16, 16).value();
  for (size_t i = 0; i < 50; ++i) {
    p.materials.push_back(core::Material::solid("New " + std::to_string(i), {9, 9, uint8_t(i)}, "minecraft:dirt"));
    p.material_order.push_back(p.materials.size() - 1);
  }
  const fs::path path = dir / "fifty.quarrend";
  (void)io::save_project_atomic_with_progress(path, p, nullptr, std::nullopt);
  return path;
}

void BM_ImportProject50Into2000(benchmark::State& state) {
  Library lib;
  test::TempDir dir;
  const fs::path project = project_of_50(dir.path());
  AppContext ctx;
  llw::LayerLibraryState s;
  s.dir = "imported";
  LayerEditors editors;
  render::TerrainRenderer renderer;
  llw::LibraryDeps d{ctx, s, editors, renderer};
  for (auto _ : state) {
    llw::import_paths(d, {project});
    state.PauseTiming();
    fs::remove_all(*io::layer_library::root() / "imported");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportProject50Into2000)->Unit(benchmark::kMillisecond);

void BM_LoadProjectLayers50(benchmark::State& state) {
  test::TempDir dir;
  const fs::path project = project_of_50(dir.path());
  for (auto _ : state) benchmark::DoNotOptimize(io::load_project_layers(project));
}
BENCHMARK(BM_LoadProjectLayers50)->Unit(benchmark::kMillisecond);

}  // namespace
