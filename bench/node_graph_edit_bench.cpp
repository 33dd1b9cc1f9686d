// What a wire edit costs on a big graph: `connect` (with its cycle walk and the port resync it
// ends with) and `sync_variadic_ports` alone, beside one plain scan over the nodes and wires, the
// floor every such operation pays. These run after nearly every edit in the node editor.
#include <benchmark/benchmark.h>

#include "core/nodes/node_graph.hpp"

namespace quarrend::core {
namespace {

// 2,000 nodes: chains of Clip nodes fed by Constants, with a Combine and a Math every 50 nodes.
NodeGraph big_graph() {
  NodeGraph g;
  for (uint32_t i = 0; i < 2000; ++i) {
    Node n;
    if (i % 50 == 0) {
      n.kind = kinds::Constant{1.0f};
    } else if (i % 50 == 25) {
      n.kind = kinds::Math{MathOp::Add, 0, 0, 2, {}};
    } else if (i % 50 == 49) {
      n.kind = kinds::Combine{BoolOp::Union, 2};
    } else {
      n.kind = kinds::Clip{0, 1};
    }
    (void)g.add_node_copy(n, {0, 0});
  }
  for (uint32_t i = 1; i < 2000; ++i) {
    if (i % 50 != 0 && i % 50 != 49) (void)g.connect(i - 1, 0, i, 0);
  }
  return g;
}

void BM_ConnectAndResync(benchmark::State& state) {
  NodeGraph g = big_graph();
  for (auto _ : state) {
    // Re-wiring an existing input: the cycle walk, the replacement and the resync.
    benchmark::DoNotOptimize(g.connect(1023, 0, 1025, 1));
  }
}
BENCHMARK(BM_ConnectAndResync);

void BM_SyncVariadicPorts(benchmark::State& state) {
  NodeGraph g = big_graph();
  for (auto _ : state) {
    g.sync_variadic_ports();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SyncVariadicPorts);

void BM_PlainScan(benchmark::State& state) {
  const NodeGraph g = big_graph();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const Node& n : g.nodes) sum += n.id + n.kind.index();
    for (const Connection& c : g.connections) sum += c.from ^ c.to;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainScan);

}  // namespace
}  // namespace quarrend::core
