// Sections: the record · shortcuts · copy · paste.
#include "app/panels/nodes_panel/editing/clipboard.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/codec/json_parser.hpp"

namespace quarrend::app::nodes_panel {

// ---- the record ---------------------------------------------------------------------------------

std::string write_node_clip(const NodeClip& clip) { return core::rec::to_json_text(clip); }

Result<NodeClip> read_node_clip(std::string_view text) {
  return core::rec::from_json_text<NodeClip>(text, core::json::ParseOptions{.duplicates = core::json::Duplicates::Refuse},
                                             core::json::ReadContext{.positions = true, .text_forms = true});
}

Result<NodeClip> read_pasted_nodes(std::string_view text) {
  Result<NodeClip> clip = read_node_clip(text);
  if (clip.has_value()) return clip;
  Result<core::NodeGraph> graph = core::NodeGraph::deserialize(text);
  if (!graph.has_value()) return clip;
  NodeClip out;
  out.nodes = std::move(graph.value().nodes);
  out.connections = std::move(graph.value().connections);
  out.frames = std::move(graph.value().frames);
  return out;
}

// ---- shortcuts ----------------------------------------------------------------------------------

ClipboardShortcuts nodes_clipboard_shortcuts(const InputFrame& input) {
  ClipboardShortcuts out;
  for (const InputEvent& e : input.events) {
    if (e.type == InputEvent::Type::Copy) out.copy = true;
    if (e.type == InputEvent::Type::Paste) out.paste = e.text;
  }
  return out;
}

// ---- copy ---------------------------------------------------------------------------------------

std::optional<NodeClip> selection_clip(const core::NodeGraph& g, const NodesUiState& ui) {
  std::set<uint32_t> nodes(ui.selected_nodes.begin(), ui.selected_nodes.end());
  if (ui.selected_node) nodes.insert(*ui.selected_node);
  std::set<uint32_t> frames;
  for (uint32_t f : ui.selected_frames) {
    for (uint32_t n : g.frame_subtree_nodes(f)) nodes.insert(n);
    frames.insert(f);
    for (uint32_t d : g.frame_descendants(f)) frames.insert(d);
  }
  if (nodes.empty() && frames.empty()) return std::nullopt;
  NodeClip clip;
  for (const core::Node& n : g.nodes) {
    if (nodes.contains(n.id)) clip.nodes.push_back(n);
  }
  for (const core::Connection& c : g.connections) {
    if (nodes.contains(c.from) && nodes.contains(c.to)) clip.connections.push_back(c);
  }
  std::set<uint32_t> taken;
  for (const core::Frame& f : g.frames) {
    if (frames.contains(f.id) && taken.insert(f.id).second) clip.frames.push_back(f);
  }
  return clip;
}

void copy_nodes_to_clipboard(AppContext& ctx, const NodesUiState& ui,
                             const std::function<void(const std::string&)>& set_clipboard) {
  const std::optional<NodeClip> clip = selection_clip(ctx.node_graph, ui);
  if (!clip) return;
  if (set_clipboard) set_clipboard(write_node_clip(*clip));
  if (!clip->nodes.empty()) {
    ctx.set_status(ctx.locale.getf("nodes.copied", {std::to_string(clip->nodes.size())}));
  } else {
    ctx.set_status(ctx.locale.getf("nodes.frames_copied", {std::to_string(clip->frames.size())}));
  }
}

// ---- paste --------------------------------------------------------------------------------------

namespace {

// Every `connect` resyncs the variadic port counts from the wires made so far, so a pasted Combine
// whose wired high input had its lower inputs fed from outside the copy would shrink before that
// wire's turn and refuse it. Before each wire, its two ends get back the counts they were copied
// with; the final resync then keeps what the made wires need.
void widen_to_copied(core::Node& pasted, const core::Node& copied) {
  using K = core::NodeKindIndex;
  const auto raise = [](uint8_t& ports, uint8_t to) { ports = std::max(ports, to); };
  switch (pasted.kind.kind()) {
    case K::Combine: raise(pasted.kind.get<core::kinds::Combine>()->ports, copied.kind.get<core::kinds::Combine>()->ports); break;
    case K::Reroute: raise(pasted.kind.get<core::kinds::Reroute>()->ports, copied.kind.get<core::kinds::Reroute>()->ports); break;
    case K::Portal: raise(pasted.kind.get<core::kinds::Portal>()->ports, copied.kind.get<core::kinds::Portal>()->ports); break;
    case K::Math: {
      core::kinds::Math& m = *pasted.kind.get<core::kinds::Math>();
      raise(m.ports, copied.kind.get<core::kinds::Math>()->ports);
      // A Math node has at least its two inputs, whatever count a pasted text gave it.
      m.rest.resize(std::max<size_t>(m.ports, 2) - 2);
      break;
    }
    default: break;
  }
}

// The resync fills the Math slots it grows back with the operation's neutral value: the pasted
// node keeps the constants it was copied with.
void keep_copied_constants(core::Node& pasted, const core::Node& copied) {
  if (pasted.kind.kind() != core::NodeKindIndex::Math) return;
  std::vector<float>& rest = pasted.kind.get<core::kinds::Math>()->rest;
  const std::vector<float>& was = copied.kind.get<core::kinds::Math>()->rest;
  std::copy_n(was.begin(), std::min(rest.size(), was.size()), rest.begin());
}

}  // namespace

namespace {

// Depth within the content: the walk up through parents in the content, bounded by the frame
// count + 1 (which also ends a loop of parents).
std::vector<size_t> content_depths(const std::vector<core::Frame>& frames) {
  std::map<uint32_t, size_t> index;
  for (size_t i = 0; i < frames.size(); ++i) index.try_emplace(frames[i].id, i);
  const size_t bound = frames.size() + 1;
  std::vector<size_t> depth(frames.size(), 0);
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].parent) continue;
    size_t d = 1;
    std::optional<uint32_t> up = frames[i].parent;
    while (d < bound) {
      const auto it = index.find(*up);
      if (it == index.end() || !frames[it->second].parent) break;
      up = frames[it->second].parent;
      ++d;
    }
    depth[i] = std::min(d, bound);
  }
  return depth;
}

}  // namespace

bool paste_clip(core::NodeGraph& g, NodesUiState& ui, const NodeClip& clip, const PasteAnchor& anchor) {
  if (clip.nodes.empty() && clip.frames.empty()) return false;
  float min_x = INFINITY, min_y = INFINITY;
  auto bound = [&](const std::array<float, 2>& p) {
    if (!std::isnan(p[0])) min_x = std::min(min_x, p[0]);
    if (!std::isnan(p[1])) min_y = std::min(min_y, p[1]);
  };
  for (const core::Node& n : clip.nodes) bound(n.pos);
  for (const core::Frame& f : clip.frames) bound(f.pos);
  if (!std::isfinite(min_x)) min_x = 0.0f;
  if (!std::isfinite(min_y)) min_y = 0.0f;
  const std::array<float, 2> offset =
      anchor.pointer ? std::array<float, 2>{(*anchor.pointer)[0] - min_x, (*anchor.pointer)[1] - min_y}
                     : std::array<float, 2>{24.0f, 24.0f};

  ui.selected_nodes.clear();
  std::map<uint32_t, uint32_t> node_map;
  std::optional<uint32_t> first;
  std::map<uint32_t, const core::Node*> copied_as;  // new id → the node as it was copied
  for (const core::Node& n : clip.nodes) {
    const std::optional<uint32_t> id = g.add_node_copy(n, {n.pos[0] + offset[0], n.pos[1] + offset[1]});
    if (!id) break;
    node_map.try_emplace(n.id, *id);
    copied_as.try_emplace(*id, &n);
    ui.selected_nodes.insert(*id);
    if (!first) first = id;
  }
  // Every wire was valid where it was copied from, but a relay's type depends on its own input
  // wire, which may come later in the list: refused wires get another pass while any pass makes
  // progress, and the made wires then take the content's order.
  std::vector<core::Connection> todo;
  for (const core::Connection& c : clip.connections) {
    const auto a = node_map.find(c.from), b = node_map.find(c.to);
    if (a != node_map.end() && b != node_map.end()) todo.push_back({a->second, c.from_port, b->second, c.to_port});
  }
  const std::vector<core::Connection> content_order = todo;
  const size_t before = g.connections.size();
  const auto widen = [&](uint32_t id) {
    const auto copy = copied_as.find(id);
    if (copy == copied_as.end()) return;
    const auto it = std::find_if(g.nodes.begin(), g.nodes.end(), [&](const core::Node& n) { return n.id == id; });
    if (it != g.nodes.end()) widen_to_copied(*it, *copy->second);
  };
  auto connect_pending = [&] {
    for (bool progress = true; progress && !todo.empty();) {
      progress = false;
      std::erase_if(todo, [&](const core::Connection& c) {
        widen(c.from);
        widen(c.to);
        const bool made = g.connect(c.from, c.from_port, c.to, c.to_port);
        progress |= made;
        return made;
      });
    }
  };
  connect_pending();
  // A pasted Reroute whose sources were not copied passes on what its original passes on.
  for (const auto& [old_id, new_id] : node_map) {
    const auto is_reroute = [&](uint32_t id) {
      const auto it = std::find_if(g.nodes.begin(), g.nodes.end(), [&](const core::Node& n) { return n.id == id; });
      return it != g.nodes.end() && it->kind.kind() == core::NodeKindIndex::Reroute ? &*it : nullptr;
    };
    const core::Node* old_node = is_reroute(old_id);
    if (!old_node || !is_reroute(new_id)) continue;
    const uint32_t outs = std::min<uint32_t>(old_node->kind.output_count(), 256);
    for (uint32_t k = 0; k < outs; ++k) {
      auto wired = [&](uint32_t id) {
        return std::any_of(g.connections.begin(), g.connections.end(),
                           [&](const core::Connection& c) { return c.to == id && c.to_port == k; });
      };
      if (wired(old_id) && !wired(new_id)) g.connect(old_id, static_cast<uint8_t>(k), new_id, static_cast<uint8_t>(k));
    }
  }
  // A Reroute fed just now may carry the type a refused wire needed.
  connect_pending();
  // Widened ends whose wire was refused after all shrink back to what their wires need.
  g.sync_variadic_ports();
  for (core::Node& n : g.nodes) {
    if (const auto copy = copied_as.find(n.id); copy != copied_as.end()) keep_copied_constants(n, *copy->second);
  }
  auto place = [&](const core::Connection& c) {
    return std::find(content_order.begin(), content_order.end(), c) - content_order.begin();
  };
  std::stable_sort(g.connections.begin() + static_cast<std::ptrdiff_t>(before), g.connections.end(),
                   [&](const core::Connection& a, const core::Connection& b) { return place(a) < place(b); });
  if (!clip.frames.empty()) {
    const std::vector<size_t> depth = content_depths(clip.frames);
    std::vector<size_t> order(clip.frames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depth[a] < depth[b]; });
    std::map<uint32_t, uint32_t> frame_map;
    for (size_t i : order) {
      const core::Frame& f = clip.frames[i];
      std::vector<uint32_t> members;
      for (uint32_t m : f.members) {
        // A hand-edited clipboard may list a member twice: the frame takes it once.
        const auto it = node_map.find(m);
        if (it != node_map.end() && std::find(members.begin(), members.end(), it->second) == members.end()) {
          members.push_back(it->second);
        }
      }
      std::optional<uint32_t> parent;
      if (f.parent) {
        if (const auto it = frame_map.find(*f.parent); it != frame_map.end()) parent = it->second;
      }
      const std::optional<uint32_t> id =
          g.add_frame(f.title, {f.pos[0] + offset[0], f.pos[1] + offset[1]}, f.size, std::move(members), parent);
      if (!id) break;
      frame_map.try_emplace(f.id, *id);
      core::Frame& made = *std::find_if(g.frames.begin(), g.frames.end(), [&](const core::Frame& x) { return x.id == *id; });
      made.color = f.color;
      made.collapsed = f.collapsed;
      made.disabled = f.disabled;
      made.solo = f.solo;
    }
  }
  ui.selected_node = first;
  ui.selected_wires.clear();
  ui.selected_frames.clear();
  return true;
}

bool paste_nodes_from_text(AppContext& ctx, NodesUiState& ui, std::string_view text, const PasteAnchor& anchor) {
  Result<NodeClip> clip = read_pasted_nodes(text);
  if (!clip.has_value()) {
    ctx.set_status(ctx.locale.get("nodes.graph_paste_invalid").str());
    return false;
  }
  if (!paste_clip(ctx.node_graph, ui, clip.value(), anchor)) return false;
  if (!clip.value().nodes.empty()) {
    ctx.set_status(ctx.locale.getf("nodes.pasted", {std::to_string(clip.value().nodes.size())}));
  } else {
    ctx.set_status(ctx.locale.getf("nodes.frames_pasted", {std::to_string(clip.value().frames.size())}));
  }
  return true;
}

}  // namespace quarrend::app::nodes_panel
