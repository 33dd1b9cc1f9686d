// The agent's compact graph list ("nodes_list" without arguments) of a 2,000-node graph beside
// writing the same graph's JSON form alone: the list walks every node's frame and incoming wires,
// so it must stay of the order of the serializer and not grow with nodes × wires.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/quarrend_app.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

struct Setup {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  test::HeadlessGui gui;
  test::FakeHost host{gui.textures()};
  std::unique_ptr<app::QuarrendApp> app =
      app::QuarrendApp::make(app::CreationContext{host, std::make_shared<test::FakeServices>(), {"quarrend"}, std::nullopt, nullptr});
};

// Chains of ten nodes (a constant, eight blurs, a height sink), each chain in a frame of its own,
// every fifth frame nested in the one before.
core::NodeGraph graph_of(size_t nodes) {
  core::NodeGraph g;
  std::vector<uint32_t> chain;
  for (size_t i = 0; i < nodes; ++i) {
    const size_t at = i % 10;
    core::Node n;
    n.kind = core::new_node_kind(at == 0   ? core::NodeKindIndex::Constant
                                 : at == 9 ? core::NodeKindIndex::ApplyHeight
                                           : core::NodeKindIndex::Blur);
    const uint32_t id = g.add_node_copy(n, {static_cast<float>(300 * at), static_cast<float>(i / 10 * 200)}).value();
    if (at > 0) g.connections.push_back(core::Connection{chain.back(), 0, id, 0});
    chain.push_back(id);
    if (at == 9) {
      const std::optional<uint32_t> parent =
          g.frames.empty() || g.frames.size() % 5 != 0 ? std::nullopt : std::optional<uint32_t>(g.frames.back().id);
      (void)g.add_frame("Chain", {0, 0}, {1, 1}, chain, parent);
      chain.clear();
    }
  }
  return g;
}

void BM_NodesListCompact(benchmark::State& state) {
  Setup s;
  s.app->node_graph = graph_of(static_cast<size_t>(state.range(0)));
  const core::json::Value args{core::json::Object{}};
  for (auto _ : state) benchmark::DoNotOptimize(s.app->exec_mcp_tool("nodes_list", args));
}
BENCHMARK(BM_NodesListCompact)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_GraphJsonAlone(benchmark::State& state) {
  const core::NodeGraph g = graph_of(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(g.serialize());
}
BENCHMARK(BM_GraphJsonAlone)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
