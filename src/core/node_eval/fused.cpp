// Fused evaluation of per-cell formulas: an output of Math, Clip, Binarize, Invert, Combine or
// Altitude together with the nodes of those kinds upstream of it, computed block by block.
//
// A formula of twenty nodes evaluated node by node makes twenty whole-map fields, each a fresh
// allocation written once and read once. Here the nodes become a plan of ops in dependency order;
// every other input (another kind, an output the memo already holds, the terrain heights) is a
// field read where it lies. The grid is cut into blocks of kBlock cells; a task computes every op
// of the plan for its block into small buffers that stay in cache, one op at a time over the whole
// block (the operation is chosen once per op and block, never per cell), and writes only the last.
//
// Values are carried as floats: a mask as 1.0 / 0.0, so that converting to a float field is the
// identity and converting back (`>= 0.5`) gives the mask again. Every op repeats its rule's
// arithmetic in the same order, so the result is the one the rules give node by node, whatever
// the block size or the thread count.
//
// Sections: 1. the plan · 2. building it · 3. running it
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/node_eval/rules.hpp"

namespace quarrend::core::eval_rules {
namespace {

using K = NodeKindIndex;
constexpr size_t kBlock = 4096;
// Longer chains are evaluated the usual way (a plan that deep gains little). A pull leaves
// a formula's upstream to the fused evaluation only while fewer than kMaxPulls pulls are under
// way, and no formula is fused inside kMaxNesting others: should fusing fail (a chain too long, a
// field of another size), the pulls it falls back to stay few, and the thread's stack bounded.
constexpr unsigned kMaxDepth = 32;
constexpr uint32_t kMaxNesting = 4;
constexpr uint32_t kMaxPulls = 4;

// ---- 1. the plan -----------------------------------------------------------------------------------

// Where an op reads one input: a slot of the block buffers (another op's result, a mask field
// converted for the block, or a constant filled once per task), or a float field read in place.
struct Source {
  enum class From : uint8_t { Slot, Field } from = From::Slot;
  uint32_t index = 0;
};

struct Op {
  const Node* node = nullptr;
  K kind{};
  std::vector<Source> in;     // by input port, as the rule reads them
  std::vector<bool> wired;    // by input port
  uint32_t slot = 0;          // where its block result goes
};

// A leaf field: the value that holds it and, for a mask, the slot it is converted into.
struct Field {
  SharedNodeValue value;
  const float* scalar = nullptr;
  const uint8_t* mask = nullptr;
  uint32_t slot = 0;
};

struct Plan {
  std::vector<Op> ops;  // every op after the ops it reads; the asked output last
  std::vector<Field> fields;
  std::vector<std::pair<uint32_t, float>> constants;  // (slot, value)
  uint32_t slots = 0;
};

bool fusable(K k) {
  return k == K::Math || k == K::Clip || k == K::Binarize || k == K::Invert || k == K::Combine || k == K::Altitude;
}

bool is_mask_op(K k) { return k != K::Math && k != K::Clip; }

// ---- 2. building it --------------------------------------------------------------------------------

class Builder {
 public:
  Builder(const NodeGraph& g, const TerrainProject& project, size_t step, EvalMemo& memo)
      : g_(g), project_(project), step_(step), memo_(memo), ix_(graph_index(g, memo)),
        grid_(project.width, project.depth, step) {}

  // The op of output key; false when the formula cannot be fused after all. The walk keeps the
  // nodes under way on a stack of its own, so a formula's depth costs no stack of the thread's.
  bool op(uint64_t key, uint32_t& out) {
    if (const auto it = op_of_.find(key); it != op_of_.end()) {
      out = it->second;
      return true;
    }
    std::vector<Frame> stack;
    enter(key, stack);
    while (true) {
      Frame& f = stack.back();
      if (f.port < f.inputs) {
        const auto port = static_cast<uint8_t>(f.port);
        const auto w = ix_.wires.find(port_key(f.o.node->id, port));
        f.o.wired.push_back(w != ix_.wires.end());
        Source s;
        if (w == ix_.wires.end()) {
          // An unwired input: the Math constant, an all-false mask for the others.
          s.index = constant(f.o.kind == K::Math ? f.o.node->kind.math_const(port) : 0.0f);
        } else if (const uint64_t up = port_key(w->second->from, w->second->from_port); fuses(up)) {
          if (const auto it = op_of_.find(up); it != op_of_.end()) {
            s = Source{Source::From::Slot, plan.ops[it->second].slot};
          } else {
            // Too deep, or a cycle. The input's result is filled in when its own op is done.
            if (stack.size() > kMaxDepth || walking_.count(up) != 0) return false;
            enter(up, stack);
            continue;
          }
        } else if (!leaf(up, s)) {
          return false;
        }
        f.o.in.push_back(s);
        ++f.port;
        continue;
      }
      if (f.o.kind == K::Altitude && !f.o.wired[0] && !terrain(f.o.node->id, f.o.in[0])) return false;  // unwired: the terrain
      walking_.erase(f.key);
      f.o.slot = plan.slots++;
      const auto index = static_cast<uint32_t>(plan.ops.size());
      const uint32_t slot = f.o.slot;
      op_of_.emplace(f.key, index);
      plan.ops.push_back(std::move(f.o));
      stack.pop_back();
      if (stack.empty()) {
        out = index;
        return true;
      }
      stack.back().o.in.push_back(Source{Source::From::Slot, slot});
      ++stack.back().port;
    }
  }

  Plan plan;

 private:
  // A node of the walk: its op as far as its inputs are known, and the next input to read.
  struct Frame {
    uint64_t key = 0;
    Op o;
    uint32_t inputs = 0;
    uint32_t port = 0;
  };

  void enter(uint64_t key, std::vector<Frame>& stack) {
    walking_.insert(key);
    Frame f;
    f.key = key;
    f.o.node = indexed_node(ix_, static_cast<uint32_t>(key >> 8));
    f.o.kind = f.o.node->kind.kind();
    f.inputs = input_ports(*f.o.node);
    stack.push_back(std::move(f));
  }

  // The ports the rule reads: Math and Combine their operand count, the others input 0.
  static uint32_t input_ports(const Node& n) {
    if (const auto* m = n.kind.get<kinds::Math>()) return std::clamp<uint32_t>(m->ports, 2, 26);
    if (const auto* c = n.kind.get<kinds::Combine>()) return std::clamp<uint32_t>(c->ports, 2, 26);
    return 1;
  }

  // Whether an upstream output joins the formula as an op of its own.
  bool fuses(uint64_t key) const {
    const Node* n = indexed_node(ix_, static_cast<uint32_t>(key >> 8));
    return n != nullptr && static_cast<uint8_t>(key) == 0 && fusable(n->kind.kind()) && !node_off(g_, ix_, *n) &&
           memo_.values.count(key) == 0 && memo_.in_progress.count(key) == 0;
  }

  // An upstream output that does not fuse: its value as the memo has or computes it.
  bool leaf(uint64_t key, Source& s) {
    const Node* n = indexed_node(ix_, static_cast<uint32_t>(key >> 8));
    const bool heights = n != nullptr && n->kind.kind() == K::HeightInput && !node_off(g_, ix_, *n) &&
                         memo_.values.count(key) == 0 && memo_.in_progress.count(key) == 0;
    if (heights) {
      if (memo_.progress != nullptr) memo_.progress->first.fetch_add(1, std::memory_order_relaxed);
      return terrain(n->id, s);
    }
    return field(g_.eval(static_cast<uint32_t>(key >> 8), static_cast<uint8_t>(key), project_, step_, memo_), s);
  }

  // The terrain heights: read in place from dense planes at full resolution, else the memo's field.
  bool terrain(uint32_t node, Source& s) {
    const DensePlanes* d = project_.planes.dense();
    if (d == nullptr || grid_.step != 1 || d->heights.size() != grid_.n) {
      return field(terrain_value(Ctx{g_, node, 0, project_, step_, memo_, grid_}), s);
    }
    Field f;
    f.scalar = d->heights.data();
    s = Source{Source::From::Field, static_cast<uint32_t>(plan.fields.size())};
    plan.fields.push_back(std::move(f));
    return true;
  }

  // A leaf value; only fields over the whole grid fuse.
  bool field(const SharedNodeValue& v, Source& s) {
    Field f;
    f.value = v;
    if (const auto* m = std::get_if<NodeValue::Mask>(&v->v); m != nullptr && m->size() == grid_.n) {
      f.mask = m->data();
      f.slot = plan.slots++;
      s = Source{Source::From::Slot, f.slot};
    } else if (const auto* x = std::get_if<NodeValue::Scalar>(&v->v); x != nullptr && x->size() == grid_.n) {
      f.scalar = x->data();
      s = Source{Source::From::Field, static_cast<uint32_t>(plan.fields.size())};
    } else {
      return false;
    }
    plan.fields.push_back(std::move(f));
    return true;
  }

  uint32_t constant(float v) {
    plan.constants.emplace_back(plan.slots, v);
    return plan.slots++;
  }

  const NodeGraph& g_;
  const TerrainProject& project_;
  size_t step_;
  EvalMemo& memo_;
  const EvalMemo::Index& ix_;
  EvalGrid grid_;
  std::unordered_map<uint64_t, uint32_t> op_of_;
  std::unordered_set<uint64_t> walking_;
};

// ---- 3. running it ---------------------------------------------------------------------------------

// One op over the n cells of a block; `at(port)` is where the block's values of that input lie.
template <class At>
void run_op(const Op& o, const At& at, float* out, size_t n) {
  const NodeKind& kind = o.node->kind;
  switch (o.kind) {
    case K::Math: {
      const auto& k = *kind.get<kinds::Math>();
      size_t operands = 0;
      for (size_t p = 0; p < o.in.size(); ++p) {
        if (!o.wired[p] && k.op == MathOp::Average) continue;
        const float* x = at(p);
        if (operands++ == 0) {
          std::copy_n(x, n, out);
          continue;
        }
        with_math_op(k.op, [&](const auto& f) {
          for (size_t i = 0; i < n; ++i) out[i] = f(out[i], x[i]);
        });
      }
      if (operands == 0) std::fill_n(out, n, 0.0f);
      if (k.op == MathOp::Average && static_cast<float>(operands) > 1.0f) {
        const float divisor = static_cast<float>(operands);
        for (size_t i = 0; i < n; ++i) out[i] /= divisor;
      }
      return;
    }
    case K::Clip: {
      const auto& k = *kind.get<kinds::Clip>();
      const float lo = std::fmin(k.min, k.max), hi = std::fmax(k.min, k.max);
      const float* x = at(0);
      for (size_t i = 0; i < n; ++i) out[i] = limit(x[i], lo, hi);
      return;
    }
    case K::Binarize: {
      const float t = kind.get<kinds::Binarize>()->threshold;
      const float* x = at(0);
      for (size_t i = 0; i < n; ++i) out[i] = x[i] >= t ? 1.0f : 0.0f;
      return;
    }
    case K::Invert: {
      const float* x = at(0);
      for (size_t i = 0; i < n; ++i) out[i] = x[i] >= 0.5f ? 0.0f : 1.0f;
      return;
    }
    case K::Altitude: {
      const auto& k = *kind.get<kinds::Altitude>();
      const auto lo = static_cast<float>(std::min(k.min, k.max)), hi = static_cast<float>(std::max(k.min, k.max));
      const float* x = at(0);
      for (size_t i = 0; i < n; ++i) out[i] = lo <= x[i] && x[i] <= hi ? 1.0f : 0.0f;
      return;
    }
    case K::Combine: {
      const BoolOp op = kind.get<kinds::Combine>()->op;
      const float* x = at(0);
      for (size_t i = 0; i < n; ++i) out[i] = x[i] >= 0.5f ? 1.0f : 0.0f;
      for (size_t p = 1; p < o.in.size(); ++p) {
        if (p >= 2 && !o.wired[p]) continue;  // input 1 always counts, even unwired
        const float* b = at(p);
        switch (op) {
          case BoolOp::Intersect:
            for (size_t i = 0; i < n; ++i) out[i] = out[i] != 0.0f && b[i] >= 0.5f ? 1.0f : 0.0f;
            break;
          case BoolOp::Union:
            for (size_t i = 0; i < n; ++i) out[i] = out[i] != 0.0f || b[i] >= 0.5f ? 1.0f : 0.0f;
            break;
          case BoolOp::Subtract:
            for (size_t i = 0; i < n; ++i) out[i] = out[i] != 0.0f && !(b[i] >= 0.5f) ? 1.0f : 0.0f;
            break;
        }
      }
      return;
    }
    default: return;
  }
}

SharedNodeValue run(const Plan& plan, uint64_t cells) {
  const Op& last = plan.ops.back();
  const bool mask = is_mask_op(last.kind);
  NodeValue::Mask m(mask ? cells : 0);
  NodeValue::Scalar f(mask ? 0 : cells);
  const size_t blocks = (cells + kBlock - 1) / kBlock;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks, 4), [&](const tbb::blocked_range<size_t>& r) {
    std::vector<float> buf(size_t{plan.slots} * kBlock);
    const auto slot = [&](uint32_t s) { return buf.data() + size_t{s} * kBlock; };
    for (const auto& [s, v] : plan.constants) std::fill_n(slot(s), kBlock, v);
    for (size_t b = r.begin(); b < r.end(); ++b) {
      const size_t lo = b * kBlock, n = std::min(kBlock, cells - lo);
      for (const Field& fd : plan.fields) {
        if (fd.mask == nullptr) continue;
        float* dst = slot(fd.slot);
        for (size_t i = 0; i < n; ++i) dst[i] = fd.mask[lo + i] ? 1.0f : 0.0f;
      }
      for (const Op& o : plan.ops) {
        const auto at = [&](size_t port) -> const float* {
          const Source& s = o.in[port];
          return s.from == Source::From::Slot ? slot(s.index) : plan.fields[s.index].scalar + lo;
        };
        run_op(o, at, slot(o.slot), n);
      }
      const float* out = slot(last.slot);
      if (mask) {
        for (size_t i = 0; i < n; ++i) m[lo + i] = out[i] != 0.0f;
      } else {
        std::copy_n(out, n, f.data() + lo);
      }
    }
  });
  return std::make_shared<const NodeValue>(mask ? NodeValue{std::move(m)} : NodeValue{std::move(f)});
}

bool fusable_output(const NodeGraph& g, const EvalMemo::Index& ix, uint64_t key, const EvalMemo& memo) {
  if (memo.cache != nullptr || static_cast<uint8_t>(key) != 0 || memo.nesting >= kMaxNesting) return false;
  const Node* n = indexed_node(ix, static_cast<uint32_t>(key >> 8));
  return n != nullptr && fusable(n->kind.kind()) && !node_off(g, ix, *n);
}

}  // namespace

bool may_fuse(const NodeGraph& g, const EvalMemo::Index& ix, uint64_t key, const EvalMemo& memo) {
  return memo.pulls <= kMaxPulls && fusable_output(g, ix, key, memo);
}

std::optional<SharedNodeValue> fused_eval(const NodeGraph& g, uint32_t node, uint8_t port, const TerrainProject& project,
                                          size_t step, EvalMemo& memo) {
  const EvalMemo::Index& ix = graph_index(g, memo);
  if (!fusable_output(g, ix, port_key(node, port), memo)) return std::nullopt;
  const Node* n = indexed_node(ix, node);
  // Worth it only when some input of the node is itself a formula step still to compute.
  bool chained = false;
  for (uint32_t p = 0; p < 26 && !chained; ++p) {
    const auto w = ix.wires.find(port_key(node, static_cast<uint8_t>(p)));
    if (w == ix.wires.end()) continue;
    const uint64_t from = port_key(w->second->from, w->second->from_port);
    const Node* up = indexed_node(ix, w->second->from);
    chained = up != nullptr && w->second->from_port == 0 && fusable(up->kind.kind()) && !node_off(g, ix, *up) &&
              memo.values.count(from) == 0 && memo.in_progress.count(from) == 0;
  }
  if (!chained) return std::nullopt;
  const uint64_t key = port_key(node, port);
  // Met again while its inputs are computed, the output reads as missing, as in the usual pull.
  memo.in_progress.insert(key);
  ++memo.nesting;
  Builder b(g, project, step, memo);
  uint32_t root = 0;
  const bool built = b.op(key, root);
  --memo.nesting;
  memo.in_progress.erase(key);
  if (!built || b.plan.ops.back().node != n) return std::nullopt;
  // Each op stands for one evaluation the progress counts.
  if (memo.progress != nullptr) memo.progress->first.fetch_add(b.plan.ops.size() - 1, std::memory_order_relaxed);
  return run(b.plan, EvalGrid(project.width, project.depth, step).n);
}

}  // namespace quarrend::core::eval_rules
