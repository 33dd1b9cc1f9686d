// What one evaluation of a whole graph hands on (`GraphEval`): the sink records the bake writes
// (`EvalSink`), the preview rasters of Preview and NoiseField nodes (`PreviewField`), the colour
// groups of Posterize nodes and the folded height field of the ApplyHeight nodes; and the call's
// parameters (`EvalParams`). Plain values, made by the driver (driver.cpp) on its caller's thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/color/lab.hpp"
#include "core/image/image.hpp"
#include "core/node_eval/node_value.hpp"
#include "core/nodes/kinds/node_kind.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/nodes/posterize_groups.hpp"
#include "core/store/dense_planes.hpp"

namespace quarrend::core {

// A sink's mask, held with the evaluation's own value rather than copied out of it: a bake of a
// big map would otherwise copy every sink's whole-map mask once more. Read-only; assigning a mask
// gives it a value of its own.
class SinkMask {
 public:
  SinkMask() = default;
  // Implicit, so that a mask can be assigned where one is expected.
  SinkMask(NodeValue::Mask m) : value_(std::make_shared<const NodeValue>(NodeValue{std::move(m)})) {}
  // The mask `v` holds, shared; any other form converted as `to_mask` converts it.
  static SinkMask of(SharedNodeValue v) {
    if (v == nullptr || v->type() == PortType::Mask) return SinkMask(std::move(v), 0);
    return SinkMask(v->to_mask());
  }

  const NodeValue::Mask& get() const {
    static const NodeValue::Mask none;
    return value_ ? std::get<NodeValue::Mask>(value_->v) : none;
  }
  size_t size() const { return get().size(); }
  uint8_t operator[](size_t i) const { return get()[i]; }
  const uint8_t* data() const { return get().data(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  friend bool operator==(const SinkMask& a, const NodeValue::Mask& b) { return a.get() == b; }

 private:
  SinkMask(SharedNodeValue v, int) : value_(std::move(v)) {}
  SharedNodeValue value_;
};

// The terrain heights after every ApplyHeight node, over the evaluation grid. Plane memory: made
// in one parallel pass that writes every cell, and a bake after the first finds its pages mapped.
using HeightField = PlaneArray<float>;

// The cells whose terrain height before the bake lies in lo … hi (NaN in none): where a sink fed
// straight by an Altitude band acts when a bake leaves the test to the writer, which makes it as
// it writes each row instead of a whole-map mask being made, stored and read back.
struct TerrainBand {
  float lo = 0.0f;
  float hi = 0.0f;
};

// One ApplyHeight node whose input is a band of the terrain, left to the writer with the others:
// each cell takes 1 where the terrain before the bake lies in the band and 0 elsewhere, added to
// the height folded so far or replacing it, then clamped to the project's height range.
struct HeightFold {
  TerrainBand band;
  bool add = false;
};

// One enabled sink with input 0 wired, ready to be written into the project.
struct EvalSink {
  SinkMask mask;                           // where the sink acts; empty when `band` says it
  std::optional<TerrainBand> band;         // a bake's dense planes at full resolution only
  std::optional<NodeValue::Scalar> alpha;  // input 1 of the layer sinks, when wired
  std::optional<NodeValue::Scalar> depth;  // input 1 of ApplyWater, when wired
  std::optional<NodeValue::Scalar> base;   // input 2 of ApplyWater, when wired
  std::optional<MaterialValue> material;   // ApplyMaterial only
  NodeKind kind;
  uint32_t node_id = 0;
  color::Srgb color{};  // what previews draw the sink with
};

// A preview raster: a float field over the grid, or a small picture.
struct PreviewField {
  std::variant<NodeValue::Scalar, image::Rgb8Image> form;
};

struct EvalCache;

struct EvalParams {
  size_t step = 1;  // 0 counts as 1
  const std::atomic<bool>* cancel = nullptr;
  ProgressPair* progress = nullptr;  // done rises by one per fresh evaluation; total is the caller's
  uint64_t terrain_rev = 0;
  uint64_t selection_rev = 0;
  uint64_t constraints_rev = 0;
  // The live preview's cross-run cache, borrowed for this run and pruned at its end; none for a
  // bake.
  EvalCache* cache = nullptr;
  // For a bake: sinks fed straight by a band of the terrain may carry the band instead of a mask
  // (EvalSink::band), for the sink writer only.
  bool bands_at_write = false;
};

// What an output fingerprint takes from outside the graph (NodeGraph::output_fingerprint).
struct FingerprintInputs {
  uint64_t width = 0;
  uint64_t depth = 0;
  size_t step = 1;
  uint64_t terrain_rev = 0;
  uint64_t selection_rev = 0;
  uint64_t constraints_rev = 0;
};

struct GraphEval {
  std::vector<EvalSink> sinks;  // graph order
  std::vector<std::pair<uint32_t, PreviewField>> previews;  // Preview nodes, then NoiseField nodes
  std::vector<std::pair<uint32_t, nodes::PosterizePreview>> posterize;
  std::optional<HeightField> height;  // after every ApplyHeight node; absent when none applies
  // Instead of `height`, for a bake whose every applying ApplyHeight reads a band left to the
  // writer: the folds in graph order (dense planes at full resolution only).
  std::vector<HeightFold> height_folds;
  size_t step = 1;
};

// The answer of `NodeGraph::eval_height_memo`: cancelled, no height, or the folded heights.
struct HeightResult {
  bool cancelled = false;
  std::optional<HeightField> height;
  std::vector<HeightFold> folds;  // instead of `height` (GraphEval::height_folds)
};

// What a bake or a sink write did.
struct BakeOutcome {
  bool changed = false;
  // Cells of unreadable tiles the bake wrote, once each however many sinks wrote them (every cell of
  // such tiles when the evaluation read one). A caller must not present such a bake as done.
  uint64_t lost_writes = 0;
};

}  // namespace quarrend::core
