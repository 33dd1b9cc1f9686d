// The mask operators: Everywhere, Combine, Invert, Binarize, MaskDistance and NearLayer. A per-cell
// operand shorter than the accumulator changes only the cells it has.
#include <algorithm>
#include <cmath>

#include "core/distance/distance_transform.hpp"
#include "core/node_eval/rules.hpp"

namespace quarrend::core::eval_rules {
namespace {

NodeValue::Mask combine(const Ctx& c, const kinds::Combine& k) {
  NodeValue::Mask acc = c.mask();
  const uint32_t count = std::clamp<uint32_t>(k.ports, 2, 26);
  for (uint32_t port = 1; port < count; ++port) {
    const auto p = static_cast<uint8_t>(port);
    if (port >= 2 && !c.wired(p)) continue;  // input 1 always counts, even unwired
    const MaskInput bm(c.input(p));
    const uint8_t* b = bm->data();
    uint8_t* a = acc.data();
    const size_t n = std::min(acc.size(), bm->size());
    // The operation is chosen once for the whole mask, not per cell.
    const auto each = [&](auto op) {
      ranges(n, [=](size_t lo, size_t hi) {
        uint8_t* x = a;
        const uint8_t* y = b;
        for (size_t i = lo; i < hi; ++i) x[i] = static_cast<uint8_t>(op(x[i] != 0, y[i] != 0));
      });
    };
    switch (k.op) {
      case BoolOp::Intersect: each([](bool x, bool y) { return x & y; }); break;
      case BoolOp::Union: each([](bool x, bool y) { return x | y; }); break;
      case BoolOp::Subtract: each([](bool x, bool y) { return x & !y; }); break;
    }
  }
  return acc;
}

// The distance transform takes bools; the mask holds bytes.
std::vector<float> distances(const NodeValue::Mask& m, const EvalGrid& g) {
  std::unique_ptr<bool[]> flat(new bool[m.size()]);
  for (size_t i = 0; i < m.size(); ++i) flat[i] = m[i] != 0;
  return distance::distance_transform(std::span<const bool>(flat.get(), m.size()), g.gw, g.gh);
}

NodeValue::Scalar mask_distance(const Ctx& c, const kinds::MaskDistance& k) {
  const NodeValue::Mask m = c.mask();
  const float s = static_cast<float>(c.grid.step);
  const std::vector<float> out = distances(m, c.grid);
  NodeValue::Scalar result;
  if (!k.signed_) {
    result.resize(out.size());
    for (size_t i = 0; i < out.size(); ++i) result[i] = out[i] * s;
    return result;
  }
  NodeValue::Mask inverted(m.size());
  for (size_t i = 0; i < m.size(); ++i) inverted[i] = m[i] ? 0 : 1;
  const std::vector<float> in = distances(inverted, c.grid);
  result.resize(std::min(out.size(), in.size()));
  for (size_t i = 0; i < result.size(); ++i) result[i] = (out[i] - in[i]) * s;
  return result;
}

NodeValue::Mask near_layer(const Ctx& c, const kinds::NearLayer& k) {
  const TerrainProject& p = c.project;
  NodeValue::Mask source;
  if (c.wired(0)) {
    source = c.mask();
  } else if (k.water) {
    source = NodeGraph::eval_source(p.width, p.depth, c.step, [&](uint64_t, uint64_t, uint64_t i) {
      return under_water(p, i);
    });
  } else {
    source = NodeGraph::eval_source(p.width, p.depth, c.step, [&](uint64_t, uint64_t, uint64_t i) {
      return layer_present(p, k.target, i);
    });
  }
  const float s = static_cast<float>(c.grid.step);
  const std::vector<float> d = distances(source, c.grid);
  const std::optional<NodeValue::Scalar> radius = c.optional_scalar(1);
  NodeValue::Mask result(d.size());
  for (size_t i = 0; i < d.size(); ++i) {
    // A radius field shorter than the grid reads as missing values: those cells are not near.
    const float r = radius ? (i < radius->size() ? (*radius)[i] : NAN) : static_cast<float>(k.dist);
    const bool near = r >= d[i] * s;
    bool sel = k.beyond ? !near : near;
    if (sel && k.exclude_target) sel = i >= source.size() || !source[i];
    result[i] = sel;
  }
  return result;
}

}  // namespace

std::optional<NodeValue> mask_rule(const Ctx& c, const NodeKind& kind) {
  if (kind.get<kinds::Everywhere>()) return mask_value(NodeValue::Mask(c.grid.n, 1));
  if (const auto* k = kind.get<kinds::Combine>()) return mask_value(combine(c, *k));
  if (kind.get<kinds::Invert>()) {
    NodeValue::Mask m = c.mask();
    uint8_t* out = m.data();
    ranges(m.size(), [=](size_t lo, size_t hi) {
      uint8_t* x = out;
      for (size_t i = lo; i < hi; ++i) x[i] = x[i] == 0;
    });
    return mask_value(std::move(m));
  }
  if (const auto* k = kind.get<kinds::Binarize>()) {
    const ScalarInput f(c.input(0));
    NodeValue::Mask m(f->size());
    const float* v = f->data();
    uint8_t* out = m.data();
    const float t = k->threshold;
    ranges(m.size(), [=](size_t lo, size_t hi) {
      const float* x = v;
      uint8_t* y = out;
      for (size_t i = lo; i < hi; ++i) y[i] = x[i] >= t;
    });
    return mask_value(std::move(m));
  }
  if (const auto* k = kind.get<kinds::MaskDistance>()) return scalar_value(mask_distance(c, *k));
  if (const auto* k = kind.get<kinds::NearLayer>()) return mask_value(near_layer(c, *k));
  return std::nullopt;
}

}  // namespace quarrend::core::eval_rules
