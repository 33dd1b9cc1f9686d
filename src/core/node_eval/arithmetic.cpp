// The scalar arithmetic kinds: Constant, Math, Clamp, Clip, Remap and Curve. min and max ignore a
// NaN operand; an operand shorter than the accumulator changes only the cells it has.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/node_eval/rules.hpp"
#include "core/field/field_util.hpp"

namespace quarrend::core::eval_rules {
namespace {

// NaN-ignoring minimum and maximum: a NaN operand gives the other one.
float fmin_nan(float a, float b) { return std::fmin(a, b); }
float fmax_nan(float a, float b) { return std::fmax(a, b); }

// Smallest and largest non-NaN value; (+inf, -inf) when there is none.
std::pair<float, float> range_of(const NodeValue::Scalar& f) {
  float mn = std::numeric_limits<float>::infinity();
  float mx = -mn;
  for (float v : f) {
    if (std::isnan(v)) continue;
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  return {mn, mx};
}


// a[i] = op(a[i], b(i)) for i below n.
template <class B>
void fold_operand(MathOp op, NodeValue::Scalar& a, size_t n, const B& b) {
  with_math_op(op, [&](const auto& f) { cells(n, [&](size_t i) { a[i] = f(a[i], b(i)); }); });
}

NodeValue::Scalar math(const Ctx& c, const kinds::Math& k, const NodeKind& kind) {
  const uint32_t count = std::clamp<uint32_t>(k.ports, 2, 26);
  std::optional<NodeValue::Scalar> acc;
  size_t operands = 0;
  for (uint32_t port = 0; port < count; ++port) {
    const auto p = static_cast<uint8_t>(port);
    const bool wired = c.wired(p);
    if (!wired && k.op == MathOp::Average) continue;
    ++operands;
    if (!acc) {
      acc = wired ? c.scalar(p) : NodeValue::Scalar(c.grid.n, kind.math_const(p));
      continue;
    }
    NodeValue::Scalar& a = *acc;
    if (!wired) {
      const float v = kind.math_const(p);
      fold_operand(k.op, a, std::min<size_t>(a.size(), c.grid.n), [v](size_t) { return v; });
      continue;
    }
    const ScalarInput b(c.input(p));
    const float* bv = b->data();
    fold_operand(k.op, a, std::min(a.size(), b->size()), [bv](size_t i) { return bv[i]; });
  }
  if (!acc) return NodeValue::Scalar(c.grid.n, 0.0f);
  if (k.op == MathOp::Average && static_cast<float>(operands) > 1.0f) {
    const float divisor = static_cast<float>(operands);
    NodeValue::Scalar& a = *acc;
    cells(a.size(), [&](size_t i) { a[i] /= divisor; });
  }
  return std::move(*acc);
}

NodeValue::Scalar clamp_range(NodeValue::Scalar f, float a, float b) {
  const float lo = fmin_nan(a, b);
  const float hi = fmax_nan(a, b);
  const auto [mn, mx] = range_of(f);
  const float range = mx - mn;
  if (!(range > 1e-9f)) {
    std::fill(f.begin(), f.end(), lo);
    return f;
  }
  cells(f.size(), [&, mn = mn](size_t i) { f[i] = (hi - lo) * ((f[i] - mn) / range) + lo; });
  return f;
}

NodeValue::Scalar remap(const Ctx& c, const kinds::Remap& k) {
  NodeValue::Scalar v = c.scalar(0);
  const std::optional<NodeValue::Scalar> o[4] = {c.optional_scalar(1), c.optional_scalar(2), c.optional_scalar(3),
                                                 c.optional_scalar(4)};
  const float fallback[4] = {k.in_min, k.in_max, k.out_min, k.out_max};
  cells(v.size(), [&](size_t i) {
    float x[4];
    for (int j = 0; j < 4; ++j) x[j] = o[j] && i < o[j]->size() ? (*o[j])[i] : fallback[j];
    const float a = x[0], b = x[1], lo_out = x[2], hi_out = x[3];
    const float t = std::fabs(b - a) < 1e-9f ? 0.0f : (v[i] - a) / (b - a);
    v[i] = limit((hi_out - lo_out) * t + lo_out, fmin_nan(lo_out, hi_out), fmax_nan(lo_out, hi_out));
  });
  return v;
}

NodeValue::Scalar curve(const Ctx& c, const kinds::Curve& k) {
  NodeValue::Scalar f = c.scalar(0);
  const std::vector<nodes::CurvePoint> pts = nodes::sorted_curve_points(k.points);
  const auto [mn, mx] = range_of(f);
  if (mn >= 0.0f && mx <= 1.0f) {
    cells(f.size(), [&](size_t i) { f[i] = nodes::curve_value(pts, f[i]); });
  } else if (mx > mn) {
    const float range = mx - mn;
    cells(f.size(), [&, mn = mn](size_t i) { f[i] = mn + nodes::curve_value(pts, (f[i] - mn) / range) * range; });
  }
  return f;
}

}  // namespace

std::optional<NodeValue> arithmetic_rule(const Ctx& c, const NodeKind& kind) {
  if (const auto* k = kind.get<kinds::Constant>()) return scalar_value(NodeValue::Scalar(c.grid.n, k->value));
  if (const auto* k = kind.get<kinds::Math>()) return scalar_value(math(c, *k, kind));
  if (const auto* k = kind.get<kinds::Clamp>()) return scalar_value(clamp_range(c.scalar(0), k->min, k->max));
  if (const auto* k = kind.get<kinds::Clip>()) {
    NodeValue::Scalar f = c.scalar(0);
    const float lo = fmin_nan(k->min, k->max);
    const float hi = fmax_nan(k->min, k->max);
    cells(f.size(), [&](size_t i) { f[i] = limit(f[i], lo, hi); });
    return scalar_value(std::move(f));
  }
  if (const auto* k = kind.get<kinds::Remap>()) return scalar_value(remap(c, *k));
  if (const auto* k = kind.get<kinds::Curve>()) return scalar_value(curve(c, *k));
  return std::nullopt;
}

}  // namespace quarrend::core::eval_rules
