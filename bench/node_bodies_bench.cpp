// A canvas frame's node bodies: 100 visible bodies of the kinds with rows, each call preparing
// its own labels, layer categories and all-layers list as the body editor does, beside the same
// 100 bodies drawn from values prepared once for the frame. The ratio is what the per-call
// rebuild costs. Both run in the tests' headless GUI on a project with 40 layers per category.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "app/panels/nodes_panel/body/body.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "support/gui_harness.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app;
using K = core::NodeKindIndex;

constexpr int kBodies = 100;

struct Bodies {
  test::HeadlessGui gui{1.0f, "dark", ImVec2(2200, 1400)};
  AppContext ctx;
  NodesUiState ui;
  std::vector<uint32_t> ids;
  nodes_panel::LayerLists lists;
  Bodies() {
    ctx.locale = core::localization::Locale::from_lang("en");
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 64).value());
    for (int i = 0; i < 40; ++i) {
      const std::string n = "Layer " + std::to_string(i);
      p->materials.emplace_back().name = n;
      p->biome_defs.emplace_back().name = n;
      p->ground_covers.emplace_back().name = n;
      p->object_layers.emplace_back().name = n;
      p->resource_layers.emplace_back().name = n;
      p->feature_layers.emplace_back().name = n;
      p->combined_layers.emplace_back().name = n;
    }
    ctx.project = std::move(p);
    const K kinds[] = {K::Altitude, K::NearLayer, K::NoiseField, K::Math, K::Erosion, K::MaterialZone, K::Remove,
                       K::Remap, K::Water, K::Constant};
    for (int i = 0; i < kBodies; ++i) {
      core::Node n;
      n.kind = core::new_node_kind(kinds[i % 10]);
      ids.push_back(*ctx.node_graph.add_node_copy(n, {0, 0}));
    }
    lists = nodes_panel::build_layer_lists(ctx.project.get());
  }
  template <class Body>
  void frame(Body&& body) {
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("bodies", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    nodes_panel::BodyDeps d{.ctx = ctx, .ui = ui};
    for (int i = 0; i < kBodies; ++i) {
      const ImVec2 min(10.0f + static_cast<float>(i % 10) * 210.0f, 10.0f + static_cast<float>(i / 10) * 135.0f);
      body(d, min, ImVec2(min.x + 200.0f, min.y + 130.0f), ids[static_cast<size_t>(i)]);
    }
    ImGui::End();
    gui.end_frame();
  }
};

void BM_BodiesPreparedPerCall(benchmark::State& state) {
  Bodies b;
  for (auto _ : state) {
    b.frame([&](nodes_panel::BodyDeps& d, ImVec2 min, ImVec2 max, uint32_t id) {
      benchmark::DoNotOptimize(nodes_panel::edit_node_body(d, min, max, id, 1.0f, b.lists));
    });
  }
}
BENCHMARK(BM_BodiesPreparedPerCall)->Unit(benchmark::kMicrosecond);

void BM_BodiesPreparedOncePerFrame(benchmark::State& state) {
  Bodies b;
  for (auto _ : state) {
    const nodes_panel::BodyValues v = nodes_panel::prepare_body_values(b.ctx, b.ui, b.ids.front());
    b.frame([&](nodes_panel::BodyDeps& d, ImVec2 min, ImVec2 max, uint32_t id) {
      benchmark::DoNotOptimize(nodes_panel::run_node_body(d, min, max, id, 1.0f, b.lists, v));
    });
  }
}
BENCHMARK(BM_BodiesPreparedOncePerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
