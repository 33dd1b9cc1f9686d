// The node editor on a 300-node graph with a wire into each node: the idle part of a panel frame
// (the start-of-pass copy and the history step's change detection) beside a plain copy of the
// nodes and wires, and a canvas pass with 100 of the nodes in view beside drawing 100 boxes with
// their titles straight into ImGui's draw list, both in the tests' headless GUI.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cfloat>
#include <string>

#include "app/panels/nodes_panel/canvas/canvas.hpp"
#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "app/kit/theme/theme.hpp"
#include "support/gui_harness.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app;

constexpr int kNodes = 300;
constexpr int kColumns = 30;  // ten rows of thirty; a 990 × 700 canvas shows ten columns
constexpr float kStepX = 100.0f, kStepY = 70.0f;
const ImVec2 kCanvas(990.0f, 700.0f);

core::NodeGraph big_graph() {
  core::NodeGraph g;
  const std::vector<nodes_panel::CatalogueEntry> all = nodes_panel::all_node_defaults();
  for (int i = 0; i < kNodes; ++i) {
    core::Node n;
    n.kind = all[static_cast<size_t>(i) % all.size()].kind;
    g.add_node_copy(n, {static_cast<float>(i % kColumns) * kStepX, static_cast<float>(i / kColumns) * kStepY});
  }
  for (size_t i = 1; i < g.nodes.size(); ++i) g.connect(g.nodes[i - 1].id, 0, g.nodes[i].id, 0);
  return g;
}

struct Panel {
  test::HeadlessGui gui{1.0f, "dark", ImVec2(1000, 720)};
  AppContext ctx;
  NodesUiState ui;
  InputFrame input;
  Panel() {
    ctx.locale = core::localization::Locale::from_lang("en");
    ctx.node_graph = big_graph();
  }
  template <class Draw>
  void frame(Draw&& draw) {
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(kCanvas);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("canvas_host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    draw();
    ImGui::End();
    ImGui::PopStyleVar();
    gui.end_frame();
  }
};

void BM_IdlePanelStep(benchmark::State& state) {
  Panel p;
  double now = 0.0;
  nodes_panel::record_node_history(p.ctx, p.ui, p.ctx.node_graph, now, false);
  for (auto _ : state) {
    const core::NodeGraph start = p.ctx.node_graph;
    now += 1.0 / 60.0;
    nodes_panel::record_node_history(p.ctx, p.ui, start, now, false);
    benchmark::DoNotOptimize(start.nodes.data());
  }
  state.counters["connections"] = static_cast<double>(p.ctx.node_graph.connections.size());
}
BENCHMARK(BM_IdlePanelStep);

void BM_PlainCopyOfNodesAndWires(benchmark::State& state) {
  const core::NodeGraph g = big_graph();
  for (auto _ : state) {
    std::vector<core::Node> nodes = g.nodes;
    std::vector<core::Connection> wires = g.connections;
    benchmark::DoNotOptimize(nodes.data());
    benchmark::DoNotOptimize(wires.data());
  }
}
BENCHMARK(BM_PlainCopyOfNodesAndWires);

void BM_CanvasPass300Nodes100Visible(benchmark::State& state) {
  Panel p;
  nodes_panel::NodeCanvasDeps deps{.ctx = p.ctx,
                                   .ui = p.ui,
                                   .input = p.input,
                                   .fonts = &p.gui.theme().fonts,
                                   .request_repaint = {},
                                   .spawn_bake = {},
                                   .copy_graph_capture = {},
                                   .set_clipboard_text = {},
                                   .body_sources = {}};
  // The first frames ask for the title font and bake it.
  for (int i = 0; i < 3; ++i) p.frame([&] { nodes_panel::draw_node_canvas(deps); });
  for (auto _ : state) p.frame([&] { nodes_panel::draw_node_canvas(deps); });
  state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_CanvasPass300Nodes100Visible)->Unit(benchmark::kMicrosecond);

// The least a canvas could do for the same view: 100 boxes with a header band and a title.
void BM_DrawList100BoxesAndTitles(benchmark::State& state) {
  Panel p;
  const theme::ThemeTokens tk = theme::tk();
  std::vector<std::string> titles;
  for (int i = 0; i < 100; ++i) titles.push_back(p.ctx.locale.get(p.ctx.node_graph.nodes[static_cast<size_t>(i)].kind.loc_key()).str());
  auto draw = [&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    for (int i = 0; i < 100; ++i) {
      const ImVec2 a(static_cast<float>(i % 10) * kStepX, static_cast<float>(i / 10) * kStepY);
      const ImVec2 b(a.x + 184.0f, a.y + 60.0f);
      dl->AddRectFilled(a, b, tk.bg_raised.u32(), 5.0f);
      dl->AddRect(a, b, tk.border_strong.u32(), 5.0f, 0, 1.0f);
      dl->AddRectFilled(a, ImVec2(b.x, a.y + 24.0f), tk.hue_blue.u32(), 5.0f, ImDrawFlags_RoundCornersTop);
      dl->AddText(font, 13.0f, ImVec2(a.x + 28.0f, a.y + 5.0f), IM_COL32_WHITE, titles[static_cast<size_t>(i)].c_str());
    }
  };
  for (auto _ : state) p.frame(draw);
}
BENCHMARK(BM_DrawList100BoxesAndTitles)->Unit(benchmark::kMicrosecond);

}  // namespace
