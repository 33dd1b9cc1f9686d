// What frames and the layout cost, each beside its floor: one canvas pass's frame work (growth
// twice, the drawing records, the capture preview of a dragged frame) over 50 nested frames and
// 500 nodes beside one pass over the nodes' boxes; arranging 500 wired nodes in frames beside a
// topological sort of the same wires; the free spot of a new node among 500 others.
#include <benchmark/benchmark.h>

#include <random>

#include "app/panels/nodes_panel/editing/arrange.hpp"
#include "app/panels/nodes_panel/frames/frames_geometry.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

core::NodeGraph framed_graph(size_t nodes, size_t frames) {
  std::mt19937 rng(5);
  auto rnd = [&](float hi) { return std::uniform_real_distribution<float>(0, hi)(rng); };
  core::NodeGraph g;
  for (size_t i = 0; i < nodes; ++i) (void)append_node(g, core::new_node_kind(K::Invert), {rnd(10000), rnd(10000)});
  for (size_t i = 0; i < frames; ++i) {
    std::optional<uint32_t> parent;
    if (i > 0 && rng() % 2) parent = g.frames[rng() % g.frames.size()].id;
    (void)g.add_frame("f", {rnd(10000), rnd(10000)}, {600, 400}, {}, parent);
    if (rng() % 8 == 0) g.frames.back().collapsed = true;
  }
  for (const core::Node& n : g.nodes) {
    if (rng() % 3) g.set_node_frame(n.id, g.frames[rng() % g.frames.size()].id);
  }
  for (size_t i = 1; i < nodes; ++i) (void)g.connect(g.nodes[rng() % i].id, 0, g.nodes[i].id, 0);
  return g;
}

FrameMetrics metrics() { return plain_frame_metrics(); }

void BM_FramePassWork(benchmark::State& state) {
  const core::NodeGraph start = framed_graph(500, 50);
  const FrameMetrics m = metrics();
  NodesUiState idle, dragging;
  dragging.dragged_frame = std::pair{start.frames[0].id, std::array<float, 2>{0, 0}};
  for (auto _ : state) {
    core::NodeGraph g = start;
    sync_frame_bounds(g, idle, m);
    std::vector<FrameLayout> l = frame_layouts(g, m, 1.0f);
    PendingCapture pc = pending_capture(g, dragging, m);
    sync_frame_bounds(g, idle, m);
    benchmark::DoNotOptimize(l);
    benchmark::DoNotOptimize(pc);
  }
}
BENCHMARK(BM_FramePassWork)->Unit(benchmark::kMicrosecond);

void BM_FramePassFloorNodeBoxes(benchmark::State& state) {
  const core::NodeGraph start = framed_graph(500, 50);
  const FrameMetrics m = metrics();
  for (auto _ : state) {
    core::NodeGraph g = start;
    float sum = 0.0f;
    for (const core::Node& n : g.nodes) sum += m.node_size(g, n)[0] + n.pos[0];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FramePassFloorNodeBoxes)->Unit(benchmark::kMicrosecond);

void BM_Arrange500(benchmark::State& state) {
  const core::NodeGraph start = framed_graph(500, 50);
  for (auto _ : state) {
    core::NodeGraph g = start;
    arrange::auto_arrange_nodes(g);
    benchmark::DoNotOptimize(g.nodes.data());
  }
}
BENCHMARK(BM_Arrange500)->Unit(benchmark::kMillisecond);

// Kahn's sort over the same wires: the least any column layout must do.
void BM_ArrangeFloorTopologicalSort(benchmark::State& state) {
  const core::NodeGraph start = framed_graph(500, 50);
  for (auto _ : state) {
    core::NodeGraph g = start;
    std::unordered_map<uint32_t, size_t> index;
    for (size_t i = 0; i < g.nodes.size(); ++i) index.emplace(g.nodes[i].id, i);
    std::vector<std::vector<size_t>> out(g.nodes.size());
    std::vector<size_t> indegree(g.nodes.size(), 0);
    for (const core::Connection& c : g.connections) {
      out[index.at(c.from)].push_back(index.at(c.to));
      ++indegree[index.at(c.to)];
    }
    std::vector<size_t> queue;
    for (size_t i = 0; i < indegree.size(); ++i) {
      if (indegree[i] == 0) queue.push_back(i);
    }
    for (size_t h = 0; h < queue.size(); ++h) {
      for (size_t t : out[queue[h]]) {
        if (--indegree[t] == 0) queue.push_back(t);
      }
    }
    benchmark::DoNotOptimize(queue.data());
  }
}
BENCHMARK(BM_ArrangeFloorTopologicalSort)->Unit(benchmark::kMillisecond);

void BM_FreeSpotAmong500(benchmark::State& state) {
  core::NodeGraph g = framed_graph(500, 50);
  const uint32_t n = *append_node(g, core::new_node_kind(K::Invert), {0, 0});
  (void)g.connect(g.nodes[10].id, 0, n, 0);
  const arrange::UnitSizes sizes = arrange::unit_sizes(g);
  for (auto _ : state) benchmark::DoNotOptimize(arrange::free_spot(g, n, sizes));
}
BENCHMARK(BM_FreeSpotAmong500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarrend::app::nodes_panel
