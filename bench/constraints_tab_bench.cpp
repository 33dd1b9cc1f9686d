// The Tool constraints tab's per-frame build (every category's picker list with its none entry,
// and the Near rows' list with "<category> — <layer>" labels) for a project holding 256 materials,
// 256 biomes and 255 layers of every stacked kind, against copying the same names into the same
// number of strings in the same run: the floor any build of those lists pays.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/panels/constraints_panel/constraint_rows.hpp"
#include "core/project/terrain_project.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app::constraints_panel;

const core::localization::Locale& english() {
  static const core::localization::Locale loc = core::localization::Locale::from_lang("en");
  return loc;
}

template <class Def>
void fill(std::vector<Def>& defs, size_t count, std::string_view stem) {
  defs.resize(count);
  for (size_t i = 0; i < count; ++i) defs[i].name = std::string(stem) + " " + std::to_string(i);
}

const core::TerrainProject& full_project() {
  static const core::TerrainProject p = [] {
    core::TerrainProject made = core::TerrainProject::new_flat(16, 16).value();
    fill(made.materials, 256, "Material");
    fill(made.biome_defs, 256, "Biome");
    fill(made.ground_covers, 255, "Cover");
    fill(made.object_layers, 255, "Objects");
    fill(made.resource_layers, 255, "Resource");
    fill(made.feature_layers, 255, "Feature");
    fill(made.combined_layers, 255, "Combined");
    return made;
  }();
  return p;
}

void BM_ConstraintsTabFrameValues(benchmark::State& state) {
  const core::TerrainProject& p = full_project();
  const Strings strings = Strings::from(english());
  size_t entries = 0;
  for (auto _ : state) {
    FrameValues v = FrameValues::build(&p, strings, strings.set_none);
    entries = v.near_choices.size();
    benchmark::DoNotOptimize(v.near_choices.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ConstraintsTabFrameValues);

// Every name copied twice (a picker entry and a Near entry), as the build copies it.
void BM_CopyTheSameNames(benchmark::State& state) {
  const core::TerrainProject& p = full_project();
  std::vector<const std::string*> names;
  const auto add = [&](const auto& defs) {
    for (const auto& d : defs) names.push_back(&d.name);
  };
  add(p.materials);
  add(p.biome_defs);
  add(p.ground_covers);
  add(p.object_layers);
  add(p.resource_layers);
  add(p.feature_layers);
  add(p.combined_layers);
  for (auto _ : state) {
    std::vector<std::string> pickers, near;
    for (const std::string* n : names) pickers.push_back(*n);
    for (const std::string* n : names) near.push_back(*n);
    benchmark::DoNotOptimize(pickers.data());
    benchmark::DoNotOptimize(near.data());
  }
  state.counters["entries"] = static_cast<double>(names.size());
}
BENCHMARK(BM_CopyTheSameNames);

}  // namespace
