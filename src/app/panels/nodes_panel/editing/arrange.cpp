// Sections: sizes and boxes · units and edges · groups · one group's layout · containers · free spot.
#include "app/panels/nodes_panel/editing/arrange.hpp"

#include <algorithm>
#include <compare>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/panels/nodes_panel/editing/geometry.hpp"

namespace quarrend::app::nodes_panel::arrange {

namespace {

constexpr float kColumnGap = 70.0f;
constexpr float kRowGap = 30.0f;
constexpr float kGroupGap = 80.0f;
constexpr float kPortWeight = 0.01f;
constexpr int kSweeps = 6;
constexpr float kPad = 18.0f;
constexpr float kBand = 26.0f;
constexpr float kMinFrameW = 150.0f;
constexpr float kMinFrameH = 80.0f;
constexpr float kFoldedNodeH = 24.0f;
constexpr float kClearance = 30.0f;

uint64_t key_of(const Unit& u) { return (static_cast<uint64_t>(u.frame) << 32) | u.id; }

bool before(float a, float b) { return std::strong_order(a, b) < 0; }

}  // namespace

// ---- sizes and boxes ----------------------------------------------------------------------------

UnitSizes unit_sizes(const core::NodeGraph& copy) {
  // Measured once up front: the arrangement asks for the same sizes many times.
  auto nodes = std::make_shared<std::unordered_map<uint32_t, std::array<float, 2>>>();
  for (const core::Node& n : copy.nodes) {
    Vec2 s = node_size(n.kind, math_extra_rows(copy, n), n.custom_width, n.custom_height);
    if (n.collapsed && n.kind.kind() != core::NodeKindIndex::Reroute) s[1] = kFoldedNodeH;
    nodes->emplace(n.id, s);  // the first of a repeated id wins, as lookups do
  }
  auto frames = std::make_shared<std::unordered_map<uint32_t, float>>();
  for (const core::Frame& f : copy.frames) frames->emplace(f.id, f.size[0]);
  return UnitSizes{
      .node = [nodes](uint32_t id) {
        const auto it = nodes->find(id);
        return it == nodes->end() ? std::array<float, 2>{0.0f, 0.0f} : it->second;
      },
      .collapsed_frame = [frames](uint32_t id) {
        const auto it = frames->find(id);
        return std::array<float, 2>{it == frames->end() ? 0.0f : it->second, kBand};
      },
  };
}

Box unit_box(const core::NodeGraph& g, const Unit& u, const UnitSizes& sizes) {
  if (!u.frame) {
    for (const core::Node& n : g.nodes) {
      if (n.id != u.id) continue;
      const std::array<float, 2> s = sizes.node(n.id);
      return {n.pos[0], n.pos[1], s[0], s[1]};
    }
    return {};
  }
  const core::Frame* f = g.frame(u.id);
  if (!f) return {};
  if (!f->collapsed) return {f->pos[0], f->pos[1], f->size[0], f->size[1]};
  const std::array<float, 2> s = sizes.collapsed_frame(f->id);
  return {f->pos[0], f->pos[1], s[0], s[1]};
}

// ---- units and edges ----------------------------------------------------------------------------

namespace {

// Each node's frame (the first frame listing it), for one pass over the graph.
std::unordered_map<uint32_t, uint32_t> node_frames(const core::NodeGraph& g) {
  std::unordered_map<uint32_t, uint32_t> out;
  for (const core::Frame& f : g.frames) {
    for (uint32_t m : f.members) out.emplace(m, f.id);
  }
  return out;
}

std::vector<Unit> container_units(const core::NodeGraph& g, std::optional<uint32_t> container,
                                  const std::unordered_map<uint32_t, uint32_t>& frame_of) {
  std::vector<Unit> units;
  for (const core::Node& n : g.nodes) {
    const auto it = frame_of.find(n.id);
    const std::optional<uint32_t> own = it == frame_of.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    if (own == container) units.push_back(Unit{false, n.id});
  }
  for (const core::Frame& f : g.frames) {
    if (f.parent == container) units.push_back(Unit{true, f.id});
  }
  return units;
}

// The unit of the container that holds the node: the node itself, or the child frame of the
// container its frame is nested in. The walk is bounded, so looping parents cannot hang it.
std::optional<Unit> unit_of_node(const core::NodeGraph& g, std::optional<uint32_t> container, uint32_t node,
                                 const std::unordered_map<uint32_t, uint32_t>& frame_of) {
  const auto it = frame_of.find(node);
  if (it == frame_of.end()) {
    if (container) return std::nullopt;
    return Unit{false, node};
  }
  if (container == it->second) return Unit{false, node};
  uint32_t cur = it->second;
  for (size_t step = 0; step <= g.frames.size(); ++step) {
    const core::Frame* f = g.frame(cur);
    if (!f) return std::nullopt;
    if (f->parent == container) return Unit{true, cur};
    if (!f->parent) return std::nullopt;
    cur = *f->parent;
  }
  return std::nullopt;
}

std::vector<Edge> container_edges(const core::NodeGraph& g, std::optional<uint32_t> container,
                                  const std::unordered_map<uint32_t, uint32_t>& frame_of) {
  std::vector<Edge> edges;
  std::set<std::pair<uint64_t, uint64_t>> seen;  // the first wire between two units decides the port
  for (const core::Connection& c : g.connections) {
    const std::optional<Unit> a = unit_of_node(g, container, c.from, frame_of);
    const std::optional<Unit> b = unit_of_node(g, container, c.to, frame_of);
    if (!a || !b || *a == *b) continue;
    if (!seen.emplace(key_of(*a), key_of(*b)).second) continue;
    edges.push_back(Edge{*a, *b, c.to_port});
  }
  return edges;
}

}  // namespace

// ---- groups -------------------------------------------------------------------------------------

std::vector<std::vector<Unit>> components(const std::vector<Unit>& units, const std::vector<Edge>& edges,
                                          const std::vector<Box>& boxes) {
  std::unordered_map<uint64_t, size_t> index;
  for (size_t i = 0; i < units.size(); ++i) index.emplace(key_of(units[i]), i);
  std::vector<size_t> label(units.size());
  for (size_t i = 0; i < units.size(); ++i) label[i] = i;
  std::vector<std::pair<size_t, size_t>> ends;
  for (const Edge& e : edges) {
    const auto a = index.find(key_of(e.from)), b = index.find(key_of(e.to));
    if (a != index.end() && b != index.end()) ends.emplace_back(a->second, b->second);
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [a, b] : ends) {
      const size_t low = std::min(label[a], label[b]);
      if (label[a] != low || label[b] != low) changed = true;
      label[a] = label[b] = low;
    }
  }
  std::vector<std::vector<Unit>> groups;
  std::unordered_map<size_t, size_t> group_of_label;
  std::vector<float> top;
  for (size_t i = 0; i < units.size(); ++i) {
    const auto [it, fresh] = group_of_label.emplace(label[i], groups.size());
    if (fresh) {
      groups.emplace_back();
      top.push_back(boxes[i][1]);
    }
    groups[it->second].push_back(units[i]);
    if (before(boxes[i][1], top[it->second])) top[it->second] = boxes[i][1];
  }
  // Equal tops keep the order of the groups' first units.
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(top[a], top[b]); });
  std::vector<std::vector<Unit>> out;
  out.reserve(groups.size());
  for (size_t i : order) out.push_back(std::move(groups[i]));
  return out;
}

// ---- one group's layout -------------------------------------------------------------------------

std::vector<std::array<float, 2>> layout_group(const std::vector<Unit>& group, const std::vector<Edge>& edges,
                                               const std::vector<Unit>& units, const std::vector<Box>& boxes) {
  const size_t n = group.size();
  std::unordered_map<uint64_t, size_t> local;  // unit -> index in the group
  for (size_t i = 0; i < n; ++i) local.emplace(key_of(group[i]), i);
  std::unordered_map<uint64_t, size_t> global;
  for (size_t i = 0; i < units.size(); ++i) global.emplace(key_of(units[i]), i);
  std::vector<Box> box(n);
  for (size_t i = 0; i < n; ++i) {
    const auto it = global.find(key_of(group[i]));
    box[i] = it == global.end() ? Box{} : boxes[it->second];
  }
  struct Arc {
    size_t other;
    uint8_t port;
  };
  std::vector<std::vector<Arc>> in(n), out(n);
  for (const Edge& e : edges) {
    const auto a = local.find(key_of(e.from));
    if (a == local.end()) continue;
    const auto b = local.find(key_of(e.to));
    if (b == local.end()) continue;
    out[a->second].push_back(Arc{b->second, e.port});
    in[b->second].push_back(Arc{a->second, e.port});
  }

  // Topological order; a cycle is broken at the first unit not yet placed.
  std::vector<size_t> indegree(n);
  for (size_t i = 0; i < n; ++i) indegree[i] = in[i].size();
  std::vector<size_t> queue;
  for (size_t i = 0; i < n; ++i) {
    if (indegree[i] == 0) queue.push_back(i);
  }
  std::vector<size_t> order;
  std::vector<bool> placed(n, false);
  size_t head = 0, first_free = 0;
  while (order.size() < n) {
    if (head == queue.size()) {
      while (placed[first_free]) ++first_free;
      queue.push_back(first_free);
    }
    const size_t u = queue[head++];
    if (placed[u]) continue;
    placed[u] = true;
    order.push_back(u);
    for (const Arc& a : out[u]) {
      const size_t before_count = indegree[a.other];
      if (before_count > 0) --indegree[a.other];
      if (before_count <= 1 && !placed[a.other]) queue.push_back(a.other);
    }
  }

  // Layers: longest path forward, then each unit pulled next to its nearest successor.
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> layer(n, kNone);
  for (size_t u : order) {
    size_t l = 0;
    for (const Arc& a : in[u]) {
      if (layer[a.other] != kNone) l = std::max(l, layer[a.other] + 1);
    }
    layer[u] = l;
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const size_t u = *it;
    if (out[u].empty()) continue;
    size_t m = kNone;
    for (const Arc& a : out[u]) m = std::min(m, layer[a.other]);
    if (layer[u] + 1 < m) layer[u] = m - 1;
  }
  size_t count = 0;
  for (size_t l : layer) count = std::max(count, l + 1);
  std::vector<std::vector<size_t>> columns(count);
  for (size_t i = 0; i < n; ++i) columns[layer[i]].push_back(i);
  for (auto& c : columns) {
    std::stable_sort(c.begin(), c.end(), [&](size_t a, size_t b) { return before(box[a][1], box[b][1]); });
  }

  // Ordering sweeps: forward by sources, backward by targets, the port as a small tie-breaker.
  std::vector<size_t> at(n, 0);
  if (count >= 2) {
    for (int s = 0; s < kSweeps; ++s) {
      const bool forward = s % 2 == 0;
      std::vector<size_t> sequence;
      if (forward) {
        for (size_t c = 1; c < count; ++c) sequence.push_back(c);
      } else {
        for (size_t c = count - 1; c-- > 0;) sequence.push_back(c);
      }
      for (size_t c : sequence) {
        for (const auto& col : columns) {
          for (size_t j = 0; j < col.size(); ++j) at[col[j]] = j;
        }
        std::vector<std::pair<float, size_t>> keyed;
        for (size_t j = 0; j < columns[c].size(); ++j) {
          const size_t u = columns[c][j];
          const std::vector<Arc>& arcs = forward ? in[u] : out[u];
          float key = static_cast<float>(j);
          if (!arcs.empty()) {
            float sum = 0.0f;
            for (const Arc& a : arcs) sum += static_cast<float>(at[a.other]) + static_cast<float>(a.port) * kPortWeight;
            key = sum / static_cast<float>(arcs.size());
          }
          keyed.emplace_back(key, j);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
          if (const auto o = std::strong_order(a.first, b.first); o != 0) return o < 0;
          return a.second < b.second;
        });
        std::vector<size_t> sorted;
        for (const auto& k : keyed) sorted.push_back(columns[c][k.second]);
        columns[c] = std::move(sorted);
      }
    }
  }

  // Coordinates: columns left to right, each unit level with the mean of its placed sources.
  std::vector<std::array<float, 2>> pos(n, {0.0f, 0.0f});
  std::vector<bool> has_pos(n, false);
  float x = 0.0f;
  for (const auto& col : columns) {
    std::optional<float> bottom;
    float widest = 0.0f;
    for (size_t u : col) {
      const float h = box[u][3];
      widest = std::max(widest, box[u][2]);
      float sum = 0.0f;
      size_t k = 0;
      for (const Arc& a : in[u]) {
        if (!has_pos[a.other]) continue;
        sum += pos[a.other][1] + box[a.other][3] * 0.5f;
        ++k;
      }
      float y = 0.0f;
      if (k > 0) {
        y = sum / static_cast<float>(k) - h * 0.5f;
        if (bottom) y = std::max(y, *bottom + kRowGap);
      } else if (bottom) {
        y = *bottom + kRowGap;
      }
      pos[u] = {x, y};
      has_pos[u] = true;
      bottom = y + h;
    }
    x += widest + kColumnGap;
  }
  if (n > 0) {
    float least = pos[0][1];
    for (const auto& p : pos) least = std::min(least, p[1]);
    for (auto& p : pos) p[1] -= least;
  }
  return pos;
}

// ---- containers ---------------------------------------------------------------------------------

namespace {

void move_unit(core::NodeGraph& g, const Unit& u, float dx, float dy) {
  if (dx == 0.0f && dy == 0.0f) return;
  std::unordered_set<uint32_t> nodes, frames;
  if (u.frame) {
    frames.insert(u.id);
    for (uint32_t d : g.frame_descendants(u.id)) frames.insert(d);
    for (uint32_t m : g.frame_subtree_nodes(u.id)) nodes.insert(m);
  } else {
    nodes.insert(u.id);
  }
  for (core::Node& n : g.nodes) {
    if (!nodes.contains(n.id)) continue;
    n.pos[0] += dx;
    n.pos[1] += dy;
  }
  for (core::Frame& f : g.frames) {
    if (!frames.contains(f.id)) continue;
    f.pos[0] += dx;
    f.pos[1] += dy;
  }
}

void arrange_level(core::NodeGraph& g, std::optional<uint32_t> container, const UnitSizes& sizes, size_t depth) {
  if (depth > g.frames.size() + 1) return;  // looping parents never reach here from the root
  for (uint32_t child : container ? g.frame_children(*container) : std::vector<uint32_t>{}) {
    const core::Frame* f = g.frame(child);
    if (f && !f->collapsed) arrange_level(g, child, sizes, depth + 1);
  }
  if (!container) {
    std::vector<uint32_t> tops;
    for (const core::Frame& f : g.frames) {
      if (!f.parent && !f.collapsed) tops.push_back(f.id);
    }
    for (uint32_t t : tops) arrange_level(g, t, sizes, depth + 1);
  }
  const std::unordered_map<uint32_t, uint32_t> frame_of = node_frames(g);
  const std::vector<Unit> units = container_units(g, container, frame_of);
  if (units.empty()) return;
  std::vector<Box> boxes;
  boxes.reserve(units.size());
  for (const Unit& u : units) boxes.push_back(unit_box(g, u, sizes));
  float ox = boxes[0][0], oy = boxes[0][1];
  for (const Box& b : boxes) {
    ox = std::min(ox, b[0]);
    oy = std::min(oy, b[1]);
  }
  const std::vector<Edge> edges = container_edges(g, container, frame_of);
  std::unordered_map<uint64_t, size_t> index;
  for (size_t i = 0; i < units.size(); ++i) index.emplace(key_of(units[i]), i);
  float offset = 0.0f;
  for (const std::vector<Unit>& group : components(units, edges, boxes)) {
    const std::vector<std::array<float, 2>> rel = layout_group(group, edges, units, boxes);
    float height = 0.0f;
    for (size_t i = 0; i < group.size(); ++i) {
      const Box& b = boxes[index.at(key_of(group[i]))];
      move_unit(g, group[i], rel[i][0] + ox - b[0], rel[i][1] + oy + offset - b[1]);
      height = std::max(height, rel[i][1] + b[3]);
    }
    offset += height + kGroupGap;
  }
  if (!container) return;
  core::Frame* f = nullptr;
  for (core::Frame& x : g.frames) {
    if (x.id == *container) f = &x;
  }
  if (!f) return;
  Box first = unit_box(g, units[0], sizes);
  float x0 = first[0], y0 = first[1], x1 = first[0] + first[2], y1 = first[1] + first[3];
  for (const Unit& u : units) {
    const Box b = unit_box(g, u, sizes);
    x0 = std::min(x0, b[0]);
    y0 = std::min(y0, b[1]);
    x1 = std::max(x1, b[0] + b[2]);
    y1 = std::max(y1, b[1] + b[3]);
  }
  f->pos = {x0 - kPad, y0 - kPad - kBand};
  f->size = {std::max(x1 - x0 + 2.0f * kPad, kMinFrameW), std::max(y1 - y0 + 2.0f * kPad + kBand, kMinFrameH)};
}

}  // namespace

void arrange_container(core::NodeGraph& g, std::optional<uint32_t> container, const UnitSizes& sizes) {
  arrange_level(g, container, sizes, 0);
}

void auto_arrange_nodes(core::NodeGraph& g) {
  const core::NodeGraph copy = g.snapshot();
  arrange_container(g, std::nullopt, unit_sizes(copy));
}

// ---- free spot ----------------------------------------------------------------------------------

std::optional<std::array<float, 2>> free_spot(const core::NodeGraph& g, uint32_t node, const UnitSizes& sizes) {
  if (g.nodes.empty()) return std::nullopt;
  if (std::none_of(g.nodes.begin(), g.nodes.end(), [&](const core::Node& n) { return n.id == node; })) {
    return std::nullopt;
  }
  const std::array<float, 2> own = sizes.node(node);
  const float w = own[0], h = own[1];
  std::vector<Box> sources, targets, obstacles;
  for (const core::Connection& c : g.connections) {
    if (c.to == node) sources.push_back(unit_box(g, Unit{false, c.from}, sizes));
    if (c.from == node) targets.push_back(unit_box(g, Unit{false, c.to}, sizes));
  }
  for (const core::Node& n : g.nodes) {
    if (n.id != node) obstacles.push_back(unit_box(g, Unit{false, n.id}, sizes));
  }
  for (const core::Frame& f : g.frames) obstacles.push_back(unit_box(g, Unit{true, f.id}, sizes));
  auto mean_centre = [](const std::vector<Box>& boxes) {
    double sum = 0.0;
    for (const Box& b : boxes) sum += b[1] + b[3] * 0.5;
    return static_cast<float>(sum / static_cast<double>(boxes.size()));
  };
  float x = 0.0f, y = 0.0f;
  if (!sources.empty()) {
    x = sources[0][0] + sources[0][2];
    for (const Box& b : sources) x = std::max(x, b[0] + b[2]);
    x += kColumnGap;
    y = mean_centre(sources) - h * 0.5f;
  } else if (!targets.empty()) {
    x = targets[0][0];
    for (const Box& b : targets) x = std::min(x, b[0]);
    x -= kColumnGap + w;
    y = mean_centre(targets) - h * 0.5f;
  } else if (!obstacles.empty()) {
    x = obstacles[0][0];
    float bottom = obstacles[0][1] + obstacles[0][3];
    for (const Box& b : obstacles) {
      x = std::min(x, b[0]);
      bottom = std::max(bottom, b[1] + b[3]);
    }
    y = bottom + kClearance;
  }
  for (size_t pass = 0; pass <= obstacles.size(); ++pass) {
    std::optional<float> lowest;
    for (const Box& o : obstacles) {
      const bool near = x + w + kClearance > o[0] && x < o[0] + o[2] + kClearance && y < o[1] + o[3] + kClearance &&
                        y + h + kClearance > o[1];
      if (near) lowest = std::max(lowest.value_or(o[1] + o[3]), o[1] + o[3]);
    }
    if (!lowest) break;
    y = *lowest + kClearance;
  }
  return std::array<float, 2>{x, y};
}

bool auto_place_node(core::NodeGraph& g, uint32_t node) {
  const core::NodeGraph copy = g.snapshot();
  const std::optional<std::array<float, 2>> spot = free_spot(copy, node, unit_sizes(copy));
  if (!spot) return false;
  for (core::Node& n : g.nodes) {
    if (n.id == node) {
      n.pos = *spot;
      return true;
    }
  }
  return false;
}

}  // namespace quarrend::app::nodes_panel::arrange
