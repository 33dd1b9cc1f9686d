// The dock's tree operations: splitting, removing with collapse, finding and appending panels,
// and the default arrangement.
#include "app/kit/dock/dock_state.hpp"

#include <cassert>
#include <cmath>

namespace quarrend::app::dock {

std::string_view tab_name(Tab tab) { return core::rec::UnitEnum<Tab>::names[static_cast<size_t>(tab)]; }

std::string_view tab_title_key(Tab tab) {
  static constexpr std::array<std::string_view, kTabCount> kKeys = {
      "tab.tools",  "tab.render_settings", "tab.scripts", "tab.layers",  "tab.brushes",    "tab.tool_constraints",
      "tab.view_2d", "tab.view_3d",        "tab.view_fov", "tab.minimap", "tab.node_editor"};
  return kKeys[static_cast<size_t>(tab)];
}

bool Rect::finite() const {
  return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) && std::isfinite(max.y);
}

Leaf* as_leaf(Node& node) {
  auto* l = std::get_if<LeafNode>(&node);
  return l ? &l->leaf : nullptr;
}
const Leaf* as_leaf(const Node& node) {
  const auto* l = std::get_if<LeafNode>(&node);
  return l ? &l->leaf : nullptr;
}
Split* as_split(Node& node) {
  if (auto* v = std::get_if<VerticalNode>(&node)) return &v->split;
  if (auto* h = std::get_if<HorizontalNode>(&node)) return &h->split;
  return nullptr;
}
const Split* as_split(const Node& node) { return as_split(const_cast<Node&>(node)); }

bool is_collapsed(const Node& node) {
  if (const Leaf* l = as_leaf(node)) return l->collapsed;
  if (const Split* s = as_split(node)) return s->fully_collapsed;
  return false;
}

// ---- Tree -----------------------------------------------------------------------------------------

Tree Tree::with_leaf(std::vector<Tab> tabs) {
  Tree t;
  Leaf leaf;
  leaf.tabs = std::move(tabs);
  t.nodes.push_back(LeafNode{std::move(leaf)});
  return t;
}

bool Tree::empty() const { return nodes.empty() || std::holds_alternative<EmptyNode>(nodes[0]); }

Leaf* Tree::leaf(uint64_t node) { return node < nodes.size() ? as_leaf(nodes[node]) : nullptr; }
const Leaf* Tree::leaf(uint64_t node) const { return node < nodes.size() ? as_leaf(nodes[node]) : nullptr; }

void Tree::ensure_size(uint64_t count) {
  if (nodes.size() < count) nodes.resize(count, EmptyNode{});
}

namespace {

// Copies the subtree rooted at `from` of `src` into `dst` rooted at `to`, leaving empty nodes
// behind in `src`.
void take_subtree(std::vector<Node>& src, uint64_t from, std::vector<Node>& dst, uint64_t to) {
  if (from >= src.size()) return;
  const bool split = as_split(src[from]) != nullptr;
  if (dst.size() <= to) dst.resize(to + 1, EmptyNode{});
  dst[to] = std::move(src[from]);
  src[from] = EmptyNode{};
  if (!split) return;
  take_subtree(src, 2 * from + 1, dst, 2 * to + 1);
  take_subtree(src, 2 * from + 2, dst, 2 * to + 2);
}

}  // namespace

void Tree::move_subtree(uint64_t from, uint64_t to) {
  std::vector<Node> held;
  take_subtree(nodes, from, held, 0);
  take_subtree(held, 0, nodes, to);
  while (!nodes.empty() && std::holds_alternative<EmptyNode>(nodes.back())) nodes.pop_back();
}

std::pair<uint64_t, uint64_t> Tree::split(uint64_t node, Side side, float fraction, std::vector<Tab> tabs) {
  ensure_size(2 * node + 3);
  const bool new_first = side == Side::Left || side == Side::Above;
  const uint64_t old_index = new_first ? 2 * node + 2 : 2 * node + 1;
  const uint64_t new_index = new_first ? 2 * node + 1 : 2 * node + 2;
  move_subtree(node, old_index);
  ensure_size(2 * node + 3);
  Split s;
  s.fraction = fraction;
  if (side == Side::Left || side == Side::Right) {
    nodes[node] = HorizontalNode{s};
  } else {
    nodes[node] = VerticalNode{s};
  }
  Leaf leaf;
  leaf.tabs = std::move(tabs);
  nodes[new_index] = LeafNode{std::move(leaf)};
  if (focused_node && !this->leaf(*focused_node)) focused_node.reset();
  return {old_index, new_index};
}

bool Tree::remove(uint64_t node, uint64_t tab) {
  Leaf* l = leaf(node);
  if (!l || tab >= l->tabs.size()) return false;
  l->tabs.erase(l->tabs.begin() + static_cast<ptrdiff_t>(tab));
  if (tab < l->active || l->active >= l->tabs.size()) l->active = l->active > 0 ? l->active - 1 : 0;
  if (!l->tabs.empty()) return true;
  nodes[node] = EmptyNode{};
  if (node > 0) {
    const uint64_t parent = (node - 1) / 2;
    const uint64_t sibling = node % 2 == 1 ? node + 1 : node - 1;
    move_subtree(sibling, parent);
  }
  while (!nodes.empty() && std::holds_alternative<EmptyNode>(nodes.back())) nodes.pop_back();
  if (focused_node && !leaf(*focused_node)) focused_node.reset();
  return true;
}

std::optional<uint64_t> Tree::first_leaf_or_empty() const {
  for (uint64_t i = 0; i < nodes.size(); ++i) {
    // Nodes below a leaf or an empty node are out of the tree, whatever they hold.
    const bool reachable = i == 0 || as_split(nodes[(i - 1) / 2]) != nullptr;
    if (reachable && !as_split(nodes[i])) return i;
  }
  return std::nullopt;
}

void Tree::append(uint64_t node, Tab tab) {
  ensure_size(node + 1);
  if (!as_leaf(nodes[node])) nodes[node] = LeafNode{};
  Leaf& l = *as_leaf(nodes[node]);
  l.tabs.push_back(tab);
  l.active = l.tabs.size() - 1;
}

namespace {

struct Counts {
  int32_t leaves = 0;
  int32_t collapsed = 0;
};

Counts count_collapsed(std::vector<Node>& nodes, uint64_t i) {
  if (i >= nodes.size()) return {};
  if (const Leaf* l = as_leaf(nodes[i])) return {1, l->collapsed ? 1 : 0};
  Split* s = as_split(nodes[i]);
  if (!s) return {};
  const Counts a = count_collapsed(nodes, 2 * i + 1);
  const Counts b = count_collapsed(nodes, 2 * i + 2);
  const Counts sum{a.leaves + b.leaves, a.collapsed + b.collapsed};
  s->collapsed_leaf_count = sum.collapsed;
  s->fully_collapsed = sum.leaves > 0 && sum.collapsed == sum.leaves;
  return sum;
}

}  // namespace

void Tree::update_collapse_counts() {
  const Counts all = count_collapsed(nodes, 0);
  collapsed_leaf_count = all.collapsed;
  collapsed = all.leaves > 0 && all.collapsed == all.leaves;
}

// ---- DockState ------------------------------------------------------------------------------------

DockState DockState::with_leaf(std::vector<Tab> tabs) {
  DockState d;
  d.surfaces.push_back(MainSurface{Tree::with_leaf(std::move(tabs))});
  return d;
}

Tree& DockState::main_tree() {
  if (surfaces.empty()) surfaces.push_back(MainSurface{});
  if (Tree* t = tree(0)) return *t;
  surfaces[0] = MainSurface{};
  return std::get<MainSurface>(surfaces[0]).tree;
}

Tree* DockState::tree(uint64_t surface) {
  if (surface >= surfaces.size()) return nullptr;
  if (auto* m = std::get_if<MainSurface>(&surfaces[surface])) return &m->tree;
  if (auto* w = std::get_if<WindowSurface>(&surfaces[surface])) return &w->tree;
  return nullptr;
}
const Tree* DockState::tree(uint64_t surface) const { return const_cast<DockState*>(this)->tree(surface); }

std::optional<Location> DockState::find(Tab tab) const {
  for (uint64_t s = 0; s < surfaces.size(); ++s) {
    const Tree* t = tree(s);
    if (!t) continue;
    for (uint64_t n = 0; n < t->nodes.size(); ++n) {
      const Leaf* l = as_leaf(t->nodes[n]);
      if (!l) continue;
      for (uint64_t i = 0; i < l->tabs.size(); ++i) {
        if (l->tabs[i] == tab) return Location{s, n, i};
      }
    }
  }
  return std::nullopt;
}

bool DockState::remove(const Location& at) {
  Tree* t = tree(at.surface);
  if (!t || !t->remove(at.node, at.tab)) return false;
  if (at.surface > 0 && t->empty()) {
    surfaces[at.surface] = EmptySurface{};
    if (focused_surface == at.surface) focused_surface.reset();
  }
  return true;
}

bool DockState::is_leaf(uint64_t surface, uint64_t node) const {
  const Tree* t = tree(surface);
  return t && !t->empty() && t->leaf(node) != nullptr;
}

void DockState::set_focus(uint64_t surface, uint64_t node) {
  focused_surface = surface;
  if (Tree* t = tree(surface)) t->focused_node = node;
}

void DockState::append_to_focused(Tab tab) {
  const uint64_t s = focused_surface.value_or(0);
  Tree* t = tree(s);
  if (t && t->focused_node && is_leaf(s, *t->focused_node)) {
    t->append(*t->focused_node, tab);
    set_focus(s, *t->focused_node);
    return;
  }
  append_to_first(tab);
}

void DockState::append_to_first(Tab tab) {
  Tree& t = main_tree();
  t.append(t.first_leaf_or_empty().value_or(0), tab);
}

void DockState::eject(const Location& at, Point position, Point size) {
  const Tree* t = tree(at.surface);
  if (!t || !t->leaf(at.node) || at.tab >= t->leaf(at.node)->tabs.size()) return;
  const Tab tab = t->leaf(at.node)->tabs[at.tab];
  remove(at);
  WindowSurface w{Tree::with_leaf({tab}), WindowState{}};
  w.window.next_position = position;
  w.window.next_size = size;
  w.tree.focused_node = 0;
  for (uint64_t s = 1; s < surfaces.size(); ++s) {
    if (std::holds_alternative<EmptySurface>(surfaces[s])) {
      surfaces[s] = std::move(w);
      focused_surface = s;
      return;
    }
  }
  surfaces.push_back(std::move(w));
  focused_surface = surfaces.size() - 1;
}

DockState default_dock_layout() {
  DockState d = DockState::with_leaf({Tab::View3D, Tab::View2D, Tab::ViewFov});
  Tree& t = d.main_tree();
  const auto [views, tools] = t.split(0, Side::Left, 0.2f, {Tab::Tools});
  t.split(tools, Side::Below, 0.45f, {Tab::Layers});
  const auto [views_inner, brushes] = t.split(views, Side::Right, 0.82f, {Tab::Brushes, Tab::Scripts});
  (void)views_inner;
  t.split(brushes, Side::Below, 0.25f, {Tab::ToolConstraints});
  const auto [top, nodes] = t.split(views, Side::Below, 0.8f, {Tab::NodeEditor});
  (void)top;
  t.split(nodes, Side::Right, 0.9f, {Tab::MiniMap});
  return d;
}

}  // namespace quarrend::app::dock
