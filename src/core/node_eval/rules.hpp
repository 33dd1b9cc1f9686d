// What the kind rules of the evaluator share: the call's context with its input access, and one
// entry per family of kinds. Internal to src/core/node_eval.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "core/node_eval/eval_memo.hpp"
#include "core/node_eval/graph_eval.hpp"
#include "core/node_eval/source.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::eval_rules {

// The memo's index of the graph's nodes and wires, built on first use (eval.cpp).
const EvalMemo::Index& graph_index(const NodeGraph& g, EvalMemo& memo);

// The first node with the id, or null.
inline const Node* indexed_node(const EvalMemo::Index& ix, uint32_t id) {
  const auto it = ix.nodes.find(id);
  return it == ix.nodes.end() ? nullptr : it->second;
}
// Disabled by its own flag, or (with frames or solo nodes) by the graph's rules.
inline bool node_off(const NodeGraph& g, const EvalMemo::Index& ix, const Node& n) {
  return ix.plain ? n.disabled : g.node_disabled(n.id);
}

// One rule call: the node, the asked port and the grid, with the node's inputs.
struct Ctx {
  const NodeGraph& graph;
  uint32_t node;
  uint8_t port;
  const TerrainProject& project;
  size_t step;
  EvalMemo& memo;
  EvalGrid grid;

  bool wired(uint8_t k) const { return memo.index.wires.count(port_key(node, k)) != 0; }
  SharedNodeValue input(uint8_t k) const { return graph.eval_input(node, k, project, step, memo); }
  NodeValue::Scalar scalar(uint8_t k) const { return graph.eval_input_scalar(node, k, project, step, memo); }
  NodeValue::Mask mask() const { return graph.eval_input_mask(node, project, step, memo); }
  // Input k as a float field when wired, nothing otherwise.
  std::optional<NodeValue::Scalar> optional_scalar(uint8_t k) const {
    if (!wired(k)) return std::nullopt;
    return scalar(k);
  }
};

// An input as a float field or a mask, read where it lies when it already has that form and
// converted (copied) only otherwise.
template <class Field>
class InputField {
 public:
  explicit InputField(SharedNodeValue v) : value_(std::move(v)) {
    field_ = std::get_if<Field>(&value_->v);
    if (field_ != nullptr) return;
    if constexpr (std::is_same_v<Field, NodeValue::Scalar>) {
      converted_ = value_->to_scalar();
    } else {
      converted_ = value_->to_mask();
    }
    field_ = &converted_;
  }
  InputField(const InputField&) = delete;
  InputField& operator=(const InputField&) = delete;
  const Field& operator*() const { return *field_; }
  const Field* operator->() const { return field_; }

 private:
  SharedNodeValue value_;
  Field converted_;
  const Field* field_ = nullptr;
};
using ScalarInput = InputField<NodeValue::Scalar>;
using MaskInput = InputField<NodeValue::Mask>;

// The terrain heights over the call's grid as a Scalar value, read at most once per memo and step.
const SharedNodeValue& terrain_value(const Ctx& c);
inline const NodeValue::Scalar& terrain_field(const Ctx& c) { return std::get<NodeValue::Scalar>(terrain_value(c)->v); }

// fn(i) for every i below count, on the shared pool; each i writes only its own cell.
template <class Fn>
void cells(size_t count, const Fn& fn) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i < r.end(); ++i) fn(i);
  });
}

// fn(lo, hi) for consecutive ranges that cover [0, count), on the shared pool. For loops that
// write bytes: a byte store may alias anything, so a per-cell lambda that indexes vectors reloads
// their data pointers at every cell and never vectorizes, while a range loop over pointers held in
// locals does.
template <class Fn>
void ranges(size_t count, const Fn& fn) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 16384),
                    [&](const tbb::blocked_range<size_t>& r) { fn(r.begin(), r.end()); });
}

// Raised to lo, then lowered to hi; NaN stays NaN, and so does anything under a NaN limit.
inline float limit(float v, float lo, float hi) {
  if (std::isnan(lo) || std::isnan(hi)) return std::numeric_limits<float>::quiet_NaN();
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// f(op) with the Math operation as a function of (accumulated, operand), chosen once, so that the
// loops inside f run without a per-cell dispatch. Min and max ignore a NaN operand; dividing by 0
// gives 0; Average adds (its division comes after the fold).
template <class F>
void with_math_op(MathOp op, const F& f) {
  switch (op) {
    case MathOp::Add:
    case MathOp::Average: return f([](float x, float y) { return x + y; });
    case MathOp::Subtract: return f([](float x, float y) { return x - y; });
    case MathOp::Multiply: return f([](float x, float y) { return x * y; });
    case MathOp::Divide: return f([](float x, float y) { return y == 0.0f ? 0.0f : x / y; });
    case MathOp::Min: return f([](float x, float y) { return std::fmin(x, y); });
    case MathOp::Max: return f([](float x, float y) { return std::fmax(x, y); });
  }
}

inline NodeValue mask_value(NodeValue::Mask m) { return NodeValue{std::move(m)}; }
inline NodeValue scalar_value(NodeValue::Scalar s) { return NodeValue{std::move(s)}; }

// The output (node, port) of a per-cell kind (Math, Clip, Binarize, Invert, Combine, Altitude)
// computed together with the per-cell kinds upstream of it that the memo lacks, in one pass over
// blocks of cells, without the fields in between being made or stored (fused.cpp). None when that
// does not apply: a single such node, a cross-run cache to fill, a cycle, or an input that is not a
// field over the whole grid; the caller then evaluates the output the usual way. The values are
// the very ones the rules give node by node.
std::optional<SharedNodeValue> fused_eval(const NodeGraph& g, uint32_t node, uint8_t port, const TerrainProject& project,
                                          size_t step, EvalMemo& memo);
// Whether fused_eval may take the output with its upstream formula: the pull leaves that upstream
// to it (should it decline, the output's own evaluation pulls it as usual).
bool may_fuse(const NodeGraph& g, const EvalMemo::Index& ix, uint64_t key, const EvalMemo& memo);

// The outputs of the listed Altitude nodes that read the terrain (input unwired) and that the memo
// lacks, computed together in one pass over the heights and stored in the memo, each counted as one
// evaluation: a bake whose sinks each take their own band of the terrain reads the heights once
// instead of once per sink. The masks are the ones each node gives on its own (sources.cpp).
void terrain_bands(const NodeGraph& g, const TerrainProject& project, size_t step, EvalMemo& memo,
                   const std::vector<uint32_t>& nodes);

// The sinks among `sinks` (enabled mask sinks of the bake with input 0 wired) that the writer can
// test against their terrain band itself, by sink id: those fed straight by an enabled Altitude
// node reading the dense terrain at full resolution, where neither that band nor the sink's value
// is read by anything else. Each such band counts as one evaluation and is never made as a mask.
// None with a cross-run cache, on paged planes or on a coarser grid (sources.cpp).
std::unordered_map<uint32_t, TerrainBand> sink_bands(const NodeGraph& g, const TerrainProject& project, size_t step,
                                                     EvalMemo& memo, const std::vector<uint32_t>& sinks);
// The same for the applying ApplyHeight nodes of a bake, in their order: the band each reads when
// every one of them reads a band that can be left to the writer (each band counted once when
// `count`), else none and nothing counted.
std::optional<std::vector<TerrainBand>> height_bands(const NodeGraph& g, const TerrainProject& project, size_t step,
                                                     EvalMemo& memo, const std::vector<uint32_t>& applying, bool count);

// Each answers the kinds of its family and nothing for the others.
std::optional<NodeValue> mask_rule(const Ctx& c, const NodeKind& kind);        // mask_ops.cpp
std::optional<NodeValue> arithmetic_rule(const Ctx& c, const NodeKind& kind);  // arithmetic.cpp
std::optional<NodeValue> source_rule(const Ctx& c, const NodeKind& kind);      // sources.cpp
std::optional<NodeValue> spatial_rule(const Ctx& c, const NodeKind& kind);     // spatial.cpp
std::optional<NodeValue> sink_rule(const Ctx& c, const NodeKind& kind);        // routing.cpp
std::optional<NodeValue> colour_rule(const Ctx& c, const NodeKind& kind);      // colour.cpp
// Preview (wired), Reroute and Portal hand on the very value that reaches them, and so does a
// mask sink that a mask reaches (routing.cpp).
std::optional<SharedNodeValue> relay_rule(const Ctx& c, const NodeKind& kind);

// The kinds that compute every output in one call (Posterize, SplitRGB): all outputs in port
// order, and what a port past them answers (colour.cpp).
struct MultiOutput {
  std::vector<NodeValue> outputs;
  NodeValue beyond;
};
std::optional<MultiOutput> multi_rule(const Ctx& c, const NodeKind& kind);

// Whether the cell carries the layer (sources.cpp); alpha is not looked at.
bool layer_present(const TerrainProject& project, const LayerRef& ref, uint64_t index);
// The rounded height lies below the cell's effective water level (sources.cpp).
bool under_water(const TerrainProject& project, uint64_t index);

// The noise formulas NoiseZone and NoiseField share (sources.cpp); `octaves` is already 1 … 8.
float white_noise(uint32_t seed, int32_t x, int32_t z);
float simplex_octaves(uint32_t seed, float x, float z, uint32_t octaves);
float ridged_noise(uint32_t seed, float x, float z, uint32_t octaves, float sharpness);

}  // namespace quarrend::core::eval_rules
