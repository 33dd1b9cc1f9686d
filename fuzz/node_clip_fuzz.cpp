// Feeds arbitrary text to the node clipboard's reader; whatever it accepts is pasted into a small
// graph, which must keep the graph's invariants: every wire between existing ports, one wire per
// input, no node in two frames, members and parents naming existing nodes and frames, and no
// frame among its own ancestors.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "app/panels/nodes_panel/editing/clipboard.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"

using namespace quarrend;
using namespace quarrend::app::nodes_panel;

namespace {

void check(const core::NodeGraph& g) {
  std::set<uint32_t> ids;
  for (const core::Node& n : g.nodes) ids.insert(n.id);
  std::set<std::pair<uint32_t, uint8_t>> inputs;
  for (const core::Connection& c : g.connections) {
    const auto node = [&](uint32_t id) -> const core::Node* {
      for (const core::Node& n : g.nodes) {
        if (n.id == id) return &n;
      }
      return nullptr;
    };
    const core::Node* a = node(c.from);
    const core::Node* b = node(c.to);
    if (!a || !b || c.from_port >= a->kind.output_count() || c.to_port >= b->kind.input_count()) std::abort();
    if (!inputs.insert({c.to, c.to_port}).second) std::abort();
  }
  std::set<uint32_t> frames, members;
  for (const core::Frame& f : g.frames) frames.insert(f.id);
  for (const core::Frame& f : g.frames) {
    for (uint32_t m : f.members) {
      if (!ids.contains(m) || !members.insert(m).second) std::abort();
    }
    if (f.parent && !frames.contains(*f.parent)) std::abort();
    for (uint32_t up : g.frame_ancestors(f.id)) {
      if (up == f.id) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<NodeClip> clip = read_pasted_nodes(text);
  if (!clip.has_value()) return 0;
  core::NodeGraph g;
  const uint32_t a = *append_node(g, core::new_node_kind(core::NodeKindIndex::Everywhere), {0, 0});
  const uint32_t r = *append_node(g, core::new_node_kind(core::NodeKindIndex::Reroute), {50, 0});
  (void)g.connect(a, 0, r, 0);
  (void)g.add_frame("f", {0, 0}, {100, 100}, {a}, std::nullopt);
  app::NodesUiState ui;
  (void)paste_clip(g, ui, clip.value(), PasteAnchor{std::array<float, 2>{10, 10}});
  check(g);
  return 0;
}
