// Sections: insert · rebinding.
#include "app/panels/nodes_panel/frames/group_insert.hpp"

#include <algorithm>
#include <unordered_map>

namespace quarrend::app::nodes_panel {

// ---- insert -------------------------------------------------------------------------------------

namespace {

// Links followed from the frame through the group's own frames; the first link out of the group
// counts and ends the walk, and a loop ends it after as many steps as the group has frames.
size_t depth_in_group(const std::vector<core::Frame>& frames, const core::Frame& f) {
  size_t depth = 0;
  const core::Frame* cur = &f;
  while (cur->parent && depth <= frames.size()) {
    ++depth;
    const uint32_t p = *cur->parent;
    const auto it = std::find_if(frames.begin(), frames.end(), [&](const core::Frame& x) { return x.id == p; });
    if (it == frames.end()) break;
    cur = &*it;
  }
  return depth;
}

}  // namespace

std::vector<uint32_t> insert_group(core::NodeGraph& g, NodesUiState& ui, const core::NodeGroup& group,
                                   std::array<float, 2> at) {
  std::vector<uint32_t> created;
  if (group.nodes.empty() && group.frames.empty()) return created;
  ui.selected_nodes.clear();
  ui.selected_frames.clear();
  ui.selected_wires.clear();
  std::unordered_map<uint32_t, uint32_t> node_map;
  for (const core::Node& n : group.nodes) {
    const std::optional<uint32_t> id = g.add_node_copy(n, {n.pos[0] + at[0], n.pos[1] + at[1]});
    if (!id) break;
    node_map.emplace(n.id, *id);  // a repeated saved id keeps its first copy
    created.push_back(*id);
    ui.selected_nodes.insert(*id);
  }
  g.sync_variadic_ports();
  for (const core::Connection& c : group.connections) {
    const auto a = node_map.find(c.from), b = node_map.find(c.to);
    if (a == node_map.end() || b == node_map.end()) continue;
    (void)g.connect(a->second, c.from_port, b->second, c.to_port);  // a refused wire is left out
  }
  std::vector<std::pair<size_t, size_t>> order;  // (depth, index in the group)
  for (size_t i = 0; i < group.frames.size(); ++i) order.emplace_back(depth_in_group(group.frames, group.frames[i]), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::unordered_map<uint32_t, uint32_t> frame_map;
  for (const auto& [depth, i] : order) {
    const core::Frame& f = group.frames[i];
    std::vector<uint32_t> members;
    for (uint32_t m : f.members) {
      if (const auto it = node_map.find(m); it != node_map.end()) members.push_back(it->second);
    }
    std::optional<uint32_t> parent;
    if (f.parent) {
      if (const auto it = frame_map.find(*f.parent); it != frame_map.end()) parent = it->second;
    }
    const std::optional<uint32_t> id =
        g.add_frame(f.title, {f.pos[0] + at[0], f.pos[1] + at[1]}, f.size, std::move(members), parent);
    if (!id) break;
    frame_map.emplace(f.id, *id);
    core::Frame& made = g.frames.back();
    made.color = f.color;
    made.collapsed = f.collapsed;
    made.disabled = f.disabled;
    made.solo = f.solo;
    if (!parent) ui.selected_frames.insert(*id);
  }
  ui.selected_node.reset();
  if (!created.empty()) ui.selected_node = created.front();
  return created;
}

// ---- rebinding ----------------------------------------------------------------------------------

void set_node_layer_ref(std::vector<core::Node>& nodes, uint32_t node, core::LayerRef r) {
  const auto it = std::find_if(nodes.begin(), nodes.end(), [&](const core::Node& n) { return n.id == node; });
  if (it == nodes.end()) return;
  namespace k = core::kinds;
  using C = core::LayerCat;
  std::visit(
      [&](auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, k::NearLayer>) {
          p.target = r;
          p.water = false;
        } else if constexpr (std::is_same_v<T, k::LayerInput>) {
          p.target = r;
        } else if constexpr (std::is_same_v<T, k::Remove>) {
          p.target = core::remove_target::Layer{r};
        } else if constexpr (std::is_same_v<T, k::MaterialZone> || std::is_same_v<T, k::ApplyMaterial> ||
                             std::is_same_v<T, k::ConstantMaterial>) {
          if (r.cat == C::Material) p.id = r.index;
        } else if constexpr (std::is_same_v<T, k::BiomeZone> || std::is_same_v<T, k::ApplyBiome>) {
          if (r.cat == C::Biome) p.id = r.index;
        } else if constexpr (std::is_same_v<T, k::CoverZone> || std::is_same_v<T, k::ApplyCover>) {
          if (r.cat == C::Cover) p.id = r.index;
        } else if constexpr (std::is_same_v<T, k::ObjectZone> || std::is_same_v<T, k::ApplyObject>) {
          if (r.cat == C::Object) p.id = r.index;
        } else if constexpr (std::is_same_v<T, k::AnnotationZone> || std::is_same_v<T, k::ApplyAnnotation>) {
          if (r.cat == C::Annotation) p.id = r.index;
        } else if constexpr (std::is_same_v<T, k::ApplyResource>) {
          if (r.cat == C::Resource) p.id = r.index;
        } else if constexpr (std::is_same_v<T, k::ApplyFeature>) {
          if (r.cat == C::Feature) p.id = r.index;
        } else if constexpr (std::is_same_v<T, k::ApplyCombined>) {
          if (r.cat == C::Combined) p.id = r.index;
        }
      },
      it->kind.params);
}

}  // namespace quarrend::app::nodes_panel
