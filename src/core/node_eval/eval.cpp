// `NodeGraph::eval`: the memo protocol, the pull of upstream outputs on an explicit stack, missing
// and disabled nodes, input access and the dispatch to the kind rules.
//
// Sections: 1. graph index · 2. the pull · 3. dispatch · 4. eval and input access
#include <algorithm>
#include <optional>
#include <vector>

#include "core/node_eval/fingerprint.hpp"
#include "core/node_eval/rules.hpp"
#include "core/project/batched_access.hpp"

namespace quarrend::core {

// ---- 1. graph index ------------------------------------------------------------------------------

const EvalMemo::Index& eval_rules::graph_index(const NodeGraph& g, EvalMemo& memo) {
  EvalMemo::Index& ix = memo.index;
  if (ix.graph == &g) return ix;
  ix = EvalMemo::Index{};
  ix.graph = &g;
  for (const Node& n : g.nodes) ix.nodes.emplace(n.id, &n);  // emplace keeps the first
  for (const Connection& c : g.connections) ix.wires.emplace(port_key(c.to, c.to_port), &c);
  const bool solo = std::any_of(g.nodes.begin(), g.nodes.end(), [](const Node& n) { return n.solo; }) ||
                    std::any_of(g.frames.begin(), g.frames.end(), [](const Frame& f) { return f.solo; });
  ix.plain = g.frames.empty() && !solo;
  return ix;
}

namespace {

using K = NodeKindIndex;
using eval_rules::graph_index;

const Node* node_of(const EvalMemo::Index& ix, uint32_t id) { return eval_rules::indexed_node(ix, id); }

bool disabled(const NodeGraph& g, const EvalMemo::Index& ix, const Node& n) { return eval_rules::node_off(g, ix, n); }

NodeValue all_false(const EvalGrid& grid) { return NodeValue{NodeValue::Mask(grid.n, 0)}; }

// ---- 2. the pull -----------------------------------------------------------------------------------
// Before a rule runs, every output it will read is computed, deepest first, on an explicit stack:
// the rule then finds its inputs in the memo and the thread's stack never grows with the chain.

// Sinks, relays of input 0 and the picture kinds read only their first input here (the driver
// reads the sinks' other inputs itself).
bool reads_input0_only(K k) {
  return (k >= K::ApplyMaterial && k <= K::ApplyWater) || k == K::Preview || k == K::ExportHeightmap ||
         k == K::Posterize || k == K::SplitRGB || k == K::Remove;
}

// The upstream outputs the rule of (node, port) reads: the first wire into each input port it
// reads, or the source of a Portal's channel.
void sources_of(const NodeGraph& g, const EvalMemo::Index& ix, uint64_t key, std::vector<uint64_t>& out) {
  out.clear();
  const uint32_t id = static_cast<uint32_t>(key >> 8);
  const uint8_t port = static_cast<uint8_t>(key);
  const Node* n = node_of(ix, id);
  if (n == nullptr || disabled(g, ix, *n)) return;
  const K kind = n->kind.kind();
  auto wire_into = [&](uint8_t k) {
    const auto it = ix.wires.find(port_key(id, k));
    if (it != ix.wires.end()) out.push_back(port_key(it->second->from, it->second->from_port));
  };
  switch (kind) {
    case K::ConstantColor:
    case K::ConstantMaterial:
    case K::ImageInput:
    case K::Script: return;
    case K::Reroute: return wire_into(port);
    case K::Portal:
      if (const auto src = g.portal_source(id, port)) out.push_back(port_key(src->first, src->second));
      return;
    case K::NearestBlockColor:
      if (!n->kind.get<kinds::NearestBlockColor>()->pick) wire_into(0);
      return;
    default: break;
  }
  if (reads_input0_only(kind)) return wire_into(0);
  const uint32_t inputs = n->kind.input_count();
  for (uint32_t k = 0; k < inputs && k < 256; ++k) wire_into(static_cast<uint8_t>(k));
}

// The fingerprint under which the cross-run cache may hold the output: none without a cache, and
// none for the relays, which hand on their source's value and are only kept in the memo.
std::optional<uint64_t> cache_fingerprint_of(const NodeGraph& g, const Node& n, uint8_t port, size_t step,
                                             EvalMemo& memo) {
  const K kind = n.kind.kind();
  if (memo.cache == nullptr || kind == K::Reroute || kind == K::Portal) return std::nullopt;
  return cache_fingerprint(step, memo.width, memo.depth, g.node_hash(n.id, port, memo));
}

// Whether evaluating the output will take it from the cache: nothing upstream of it is needed then.
bool answered_by_cache(const NodeGraph& g, const EvalMemo::Index& ix, uint64_t key, size_t step, EvalMemo& memo) {
  if (memo.cache == nullptr) return false;
  const Node* n = node_of(ix, static_cast<uint32_t>(key >> 8));
  if (n == nullptr || disabled(g, ix, *n)) return false;
  const std::optional<uint64_t> fp = cache_fingerprint_of(g, *n, static_cast<uint8_t>(key), step, memo);
  return fp && memo.cache->find(key, *fp) != nullptr;
}

struct PullFrame {
  uint64_t key;
  bool expanded;
};

// Computes every output upstream of `key` that the memo lacks, in post order. Outputs met again
// while they are on the stack are left alone: the rule that reads one sees a missing node.
void pull_upstream(const NodeGraph& g, uint64_t key, const TerrainProject& project, size_t step, EvalMemo& memo) {
  const EvalMemo::Index& ix = graph_index(g, memo);
  std::vector<PullFrame> stack = {{key, false}};
  std::vector<uint64_t> sources;
  while (!stack.empty()) {
    PullFrame& top = stack.back();
    const uint64_t k = top.key;
    if (top.expanded) {
      stack.pop_back();
      if (k == key) continue;  // the caller computes it
      memo.in_progress.erase(k);
      (void)g.eval(static_cast<uint32_t>(k >> 8), static_cast<uint8_t>(k), project, step, memo);
      continue;
    }
    top.expanded = true;
    if (k != key) memo.in_progress.insert(k);
    if (k != key && answered_by_cache(g, ix, k, step, memo)) continue;
    if (k != key && eval_rules::may_fuse(g, ix, k, memo)) continue;
    sources_of(g, ix, k, sources);
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
      if (memo.values.count(*it) != 0 || memo.in_progress.count(*it) != 0 || *it == key) continue;
      stack.push_back({*it, false});
    }
  }
}

// ---- 3. dispatch -----------------------------------------------------------------------------------

SharedNodeValue dispatch(const eval_rules::Ctx& c, const NodeKind& kind) {
  if (kind.kind() == K::HeightInput) return eval_rules::terrain_value(c);  // shared, never copied
  if (std::optional<SharedNodeValue> relayed = eval_rules::relay_rule(c, kind)) return *relayed;
  if (std::optional<eval_rules::MultiOutput> all = eval_rules::multi_rule(c, kind)) {
    // Every output is stored at once, so the grouping runs once per call of the node.
    SharedNodeValue asked;
    for (size_t j = 0; j < all->outputs.size(); ++j) {
      auto v = std::make_shared<const NodeValue>(std::move(all->outputs[j]));
      if (j == c.port) {
        asked = v;
        continue;
      }
      const uint64_t other = port_key(c.node, static_cast<uint8_t>(j));
      if (j >= 256 || c.memo.in_progress.count(other) != 0) continue;
      if (c.memo.cache != nullptr) {
        const uint64_t h = c.graph.node_hash(c.node, static_cast<uint8_t>(j), c.memo);
        c.memo.cache->store(other, cache_fingerprint(c.step, c.memo.width, c.memo.depth, h), v);
      }
      c.memo.values.emplace(other, std::move(v));
    }
    return asked ? asked : std::make_shared<const NodeValue>(std::move(all->beyond));
  }
  std::optional<NodeValue> v = eval_rules::mask_rule(c, kind);
  if (!v) v = eval_rules::arithmetic_rule(c, kind);
  if (!v) v = eval_rules::source_rule(c, kind);
  if (!v) v = eval_rules::spatial_rule(c, kind);
  if (!v) v = eval_rules::sink_rule(c, kind);
  if (!v) v = eval_rules::colour_rule(c, kind);
  return std::make_shared<const NodeValue>(v ? std::move(*v) : all_false(c.grid));
}

}  // namespace

// ---- 4. eval and input access ----------------------------------------------------------------------

SharedNodeValue NodeGraph::eval(uint32_t node, uint8_t port, const TerrainProject& project, size_t step,
                                EvalMemo& memo) const {
  const uint64_t key = port_key(node, port);
  if (auto it = memo.values.find(key); it != memo.values.end()) return it->second;
  const EvalGrid grid(project.width, project.depth, step);
  // Met again while being computed: a cycle of a stored graph. Read as missing, stored nowhere.
  if (memo.in_progress.count(key) != 0) return std::make_shared<const NodeValue>(all_false(grid));
  if (memo.progress != nullptr) memo.progress->first.fetch_add(1, std::memory_order_relaxed);

  const EvalMemo::Index& ix = graph_index(*this, memo);
  const Node* n = node_of(ix, node);
  if (n == nullptr || memo.nesting >= 64) {
    return std::make_shared<const NodeValue>(all_false(grid));
  }
  if (disabled(*this, ix, *n)) {
    auto value = std::make_shared<const NodeValue>(all_false(grid));
    memo.values.emplace(key, value);
    return value;
  }

  // The cross-run cache: an output whose fingerprint is unchanged since the run that stored it is
  // taken as it is, without pulling anything upstream. Relays hand on their source's value and
  // are only kept in the memo.
  const std::optional<uint64_t> fingerprint = cache_fingerprint_of(*this, *n, port, step, memo);
  if (fingerprint) {
    if (const SharedNodeValue* hit = memo.cache->find(key, *fingerprint)) {
      memo.values.emplace(key, *hit);
      return *hit;
    }
  }

  if (!fingerprint) {
    if (std::optional<SharedNodeValue> fused = eval_rules::fused_eval(*this, node, port, project, step, memo)) {
      memo.values.emplace(key, *fused);
      return *fused;
    }
  }
  memo.in_progress.insert(key);
  ++memo.pulls;
  pull_upstream(*this, key, project, step, memo);
  --memo.pulls;
  ++memo.nesting;
  const eval_rules::Ctx ctx{*this, node, port, project, step, memo, grid};
  SharedNodeValue value = dispatch(ctx, n->kind);
  --memo.nesting;
  memo.in_progress.erase(key);
  memo.values.emplace(key, value);
  if (fingerprint) memo.cache->store(key, *fingerprint, value);
  return value;
}

SharedNodeValue NodeGraph::eval_input(uint32_t node, uint8_t port, const TerrainProject& project, size_t step,
                                      EvalMemo& memo) const {
  const EvalMemo::Index& ix = graph_index(*this, memo);
  const auto it = ix.wires.find(port_key(node, port));
  if (it == ix.wires.end()) {
    return std::make_shared<const NodeValue>(all_false(EvalGrid(project.width, project.depth, step)));
  }
  return eval(it->second->from, it->second->from_port, project, step, memo);
}

NodeValue::Scalar NodeGraph::eval_input_scalar(uint32_t node, uint8_t port, const TerrainProject& project,
                                               size_t step, EvalMemo& memo) const {
  return eval_input(node, port, project, step, memo)->to_scalar();
}

NodeValue::Mask NodeGraph::eval_input_mask(uint32_t node, const TerrainProject& project, size_t step,
                                           EvalMemo& memo) const {
  return eval_input(node, 0, project, step, memo)->to_mask();
}

namespace {

// The samples of a paged map read a tile at a time: one lookup and one shared lock per tile
// rather than per cell. A tile that cannot be loaded reads as the blank stand-in, as a cell read
// of it would.
NodeValue::Scalar paged_heights(const TerrainProject& project, TileStore& store, size_t step) {
  const EvalGrid g(project.width, project.depth, step);
  NodeValue::Scalar out(g.n);
  const uint64_t s = g.step, side = Tile::kSide;
  const uint64_t tiles_x = store.tiles_x();
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, tiles_x * store.tiles_z(), 1), [&](const tbb::blocked_range<uint64_t>& r) {
    for (uint64_t t = r.begin(); t < r.end(); ++t) {
      const uint64_t tx = t % tiles_x, tz = t / tiles_x;
      const uint64_t x0 = tx * side, z0 = tz * side;
      const uint64_t x1 = std::min(project.width, x0 + side), z1 = std::min(project.depth, z0 + side);
      // Samples whose cell lies in the tile; the last sample of a side never passes the map.
      const uint64_t gx0 = (x0 + s - 1) / s, gx1 = (x1 + s - 1) / s;
      const uint64_t gz0 = (z0 + s - 1) / s, gz1 = (z1 + s - 1) / s;
      if (gx0 >= gx1 || gz0 >= gz1) continue;
      const TileReading reading(store, tx, tz);
      const float* heights = reading.tile().heights.data();
      for (uint64_t gz = gz0; gz < gz1; ++gz) {
        const float* row = heights + Tile::index(0, gz * s - z0);
        float* dst = out.data() + gz * g.gw;
        for (uint64_t gx = gx0; gx < gx1; ++gx) dst[gx] = row[gx * s - x0];
      }
    }
  });
  return out;
}

}  // namespace

NodeValue::Scalar NodeGraph::terrain_heights(const TerrainProject& project, size_t step) {
  if (TileStore* store = project.planes.store()) return paged_heights(project, *store, step);
  const auto& heights = project.planes.dense()->heights;
  // At full resolution the field is the plane itself: one copy, without zeroing it first.
  if (step <= 1 && heights.size() == project.width * project.depth) return {heights.begin(), heights.end()};
  return eval_source_scalar(project.width, project.depth, step, [&](uint64_t, uint64_t, uint64_t i) { return heights[i]; });
}

const SharedNodeValue& eval_rules::terrain_value(const Ctx& c) {
  EvalMemo& memo = c.memo;
  if (!memo.terrain || memo.terrain_step != c.grid.step) {
    memo.terrain = std::make_shared<const NodeValue>(NodeValue{NodeGraph::terrain_heights(c.project, c.grid.step)});
    memo.terrain_step = c.grid.step;
  }
  return memo.terrain;
}

}  // namespace quarrend::core
