// One frame of the Layers tab with every kind full (255 layers of each stacked kind with
// definitions, 256 materials and 256 biomes), in list view and in grid view, beside an empty frame
// of the same headless GUI and the Unicode lower-casing of the same names that the filter does.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "app/panels/layers_panel/tab/layers_tab.hpp"
#include "app/map_tools/tools/tool_and_layer.hpp"
#include "core/text/case.hpp"
#include "support/gui_harness.hpp"
#include "support/small_map.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app;

template <class T>
void fill(std::vector<T>& defs, std::vector<uint64_t>& order, size_t n, const T& model, std::string_view stem) {
  defs.assign(n, model);
  order.resize(n);
  for (size_t i = 0; i < n; ++i) {
    defs[i].name = std::string(stem) + " " + std::to_string(i);
    order[i] = i;
  }
}

std::shared_ptr<core::TerrainProject> full_project() {
  auto p = test::flat_project(8, 8, 64.0f);
  fill(p->materials, p->material_order, 256, core::Material::solid("m", {90, 90, 90}, "minecraft:stone"), "Material");
  fill(p->biome_defs, p->biome_order, 256, core::BiomeDef{"b", "minecraft:plains", {1, 2, 3}}, "Biome");
  core::GroundCover cover;
  cover.blocks.push_back({"minecraft:grass", 1.0f, {}});
  fill(p->ground_covers, p->cover_order, 255, cover, "Cover");
  fill(p->object_layers, p->object_order, 255, core::ObjectLayer{}, "Objects");
  fill(p->resource_layers, p->resource_order, 255, core::ResourceLayer::make("r", {4, 5, 6}, "minecraft:iron_ore"),
       "Ore");
  fill(p->feature_layers, p->feature_order, 255, core::FeatureLayer::make("f", {7, 8, 9}, 1), "Feature");
  fill(p->combined_layers, p->combined_order, 255, core::CombinedLayer{}, "Combined");
  return p;
}

struct Bench {
  test::HeadlessGui gui{1.0f, "dark", ImVec2(420, 1000)};
  AppContext ctx;
  LayersPanelState panel;
  ToolAndLayer tools;
  LayerEditors editors;
  std::optional<std::vector<ActiveLayer>> pending_delete;
  std::optional<LayerClearRequest> pending_clear;
  std::optional<std::vector<ActiveLayer>> layer_export;
  layers_panel::LayersTab tab{ctx, panel, tools, editors, pending_delete, pending_clear, layer_export};

  explicit Bench(bool grid) {
    ctx.project = full_project();
    ctx.locale = core::localization::Locale::from_lang("en");
    panel.layer_cat_shown.fill(true);
    panel.layer_view_grid = grid;
    tab.textures = &gui.textures();
  }
  void frame(bool with_tab) {
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(420, 1000));
    ImGui::Begin("tab");
    if (with_tab) layers_panel::draw_layers_panel(tab);
    ImGui::End();
    gui.end_frame();
  }
};

void BM_LayersTabFrame(benchmark::State& state) {
  Bench b(state.range(0) != 0);
  b.frame(true);
  for (auto _ : state) b.frame(true);
  state.SetLabel(state.range(0) != 0 ? "grid" : "list");
}
BENCHMARK(BM_LayersTabFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EmptyFrame(benchmark::State& state) {
  Bench b(false);
  for (auto _ : state) b.frame(false);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// What the filter costs at most per frame: every name of the full project lower-cased once.
void BM_LowerCaseAllNames(benchmark::State& state) {
  const auto p = full_project();
  std::vector<std::string> names;
  for (const auto& m : p->materials) names.push_back(m.name);
  for (const auto& m : p->biome_defs) names.push_back(m.name);
  for (const auto& m : p->ground_covers) names.push_back(m.name);
  for (const auto& m : p->object_layers) names.push_back(m.name);
  for (const auto& m : p->resource_layers) names.push_back(m.name);
  for (const auto& m : p->feature_layers) names.push_back(m.name);
  for (const auto& m : p->combined_layers) names.push_back(m.name);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& n : names) total += core::to_lower_unicode(n).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_LowerCaseAllNames)->Unit(benchmark::kMicrosecond);

}  // namespace
