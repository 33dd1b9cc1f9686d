// What the node editor's wire, search and clipboard passes cost, each beside its floor: the wire
// geometry of 1,000 wires fed through chains of Reroutes (types resolved through the relays)
// beside copying the wire list; the search list's per-frame match rebuild (Unicode lower-casing of
// 54 localized names) beside an ASCII substring filter over the same names; copy and paste of 200
// nodes with 300 wires beside the graph's own JSON writer and reader on the same nodes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>

#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "app/panels/nodes_panel/editing/clipboard.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/canvas/node_search.hpp"
#include "app/panels/nodes_panel/canvas/wires.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

// 250 chains: a Mask source, then three Reroutes, then an Invert: 1,000 wires.
core::NodeGraph reroute_chains() {
  core::NodeGraph g;
  for (int c = 0; c < 250; ++c) {
    uint32_t prev = *append_node(g, core::new_node_kind(K::Everywhere), {0, c * 80.0f});
    for (int r = 0; r < 3; ++r) {
      const uint32_t n = *append_node(g, core::new_node_kind(K::Reroute), {100.0f + r * 60, c * 80.0f});
      (void)g.connect(prev, 0, n, 0);
      prev = n;
    }
    const uint32_t inv = *append_node(g, core::new_node_kind(K::Invert), {400, c * 80.0f});
    (void)g.connect(prev, 0, inv, 0);
  }
  return g;
}

void BM_WireGeometryThroughReroutes(benchmark::State& state) {
  const core::NodeGraph g = reroute_chains();
  const NodesUiState ui;
  const WireLayout layout{.s = 1.0f, .node_size = [](const core::Node&) { return Vec2{184, 60}; }, .frame_rect = {}};
  for (auto _ : state) {
    std::vector<WireRecord> wires = wire_geometry(g, ui, layout);
    // The colour pass resolves each wire's type through its relays.
    uint32_t sum = 0;
    for (const WireRecord& w : wires) sum += static_cast<uint32_t>(g.resolved_output_type(w.c.from, w.c.from_port));
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(wires.data());
  }
  state.counters["wires"] = static_cast<double>(g.connections.size());
}
BENCHMARK(BM_WireGeometryThroughReroutes);

void BM_CopyWireList(benchmark::State& state) {
  const core::NodeGraph g = reroute_chains();
  for (auto _ : state) {
    std::vector<core::Connection> copy = g.connections;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyWireList);

void BM_SearchListRebuild(benchmark::State& state) {
  const core::localization::Locale l = core::localization::Locale::from_lang("en");
  for (auto _ : state) {
    std::vector<SearchMatch> m = search_matches(l, "zone", {});
    benchmark::DoNotOptimize(m.data());
  }
}
BENCHMARK(BM_SearchListRebuild);

void BM_AsciiFilterSameNames(benchmark::State& state) {
  const core::localization::Locale l = core::localization::Locale::from_lang("en");
  std::vector<std::string> names;
  for (const CatalogueEntry& e : all_node_defaults()) names.push_back(l.get(e.name_key).str());
  for (auto _ : state) {
    size_t kept = 0;
    for (const std::string& n : names) {
      std::string low = n;
      std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
      kept += low.find("zone") != std::string::npos;
    }
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_AsciiFilterSameNames);

// 200 nodes, 300 wires: Mask sources feeding Combines.
core::NodeGraph clip_graph() {
  core::NodeGraph g;
  for (int i = 0; i < 100; ++i) (void)append_node(g, core::new_node_kind(K::Everywhere), {0, i * 50.0f});
  for (int i = 0; i < 100; ++i) {
    const uint32_t c = *append_node(g, core::new_node_kind(K::Combine), {300, i * 50.0f});
    for (uint8_t k = 0; k < 3; ++k) (void)g.connect(static_cast<uint32_t>((i + k) % 100), 0, c, k);
  }
  return g;
}

void BM_CopyAndPaste200Nodes(benchmark::State& state) {
  const core::NodeGraph g = clip_graph();
  NodesUiState ui;
  for (const core::Node& n : g.nodes) ui.selected_nodes.insert(n.id);
  for (auto _ : state) {
    const std::string text = write_node_clip(*selection_clip(g, ui));
    core::NodeGraph target = g;
    NodesUiState sel;
    (void)paste_clip(target, sel, read_node_clip(text).value(), PasteAnchor{});
    benchmark::DoNotOptimize(target.nodes.data());
  }
  state.counters["wires"] = static_cast<double>(g.connections.size());
}
BENCHMARK(BM_CopyAndPaste200Nodes);

void BM_GraphJsonWriteAndRead200Nodes(benchmark::State& state) {
  const core::NodeGraph g = clip_graph();
  for (auto _ : state) {
    const std::string text = g.serialize();
    Result<core::NodeGraph> back = core::NodeGraph::deserialize(text);
    core::NodeGraph target = g;
    benchmark::DoNotOptimize(target.nodes.data());
    benchmark::DoNotOptimize(back.has_value());
  }
}
BENCHMARK(BM_GraphJsonWriteAndRead200Nodes);

}  // namespace
}  // namespace quarrend::app::nodes_panel
