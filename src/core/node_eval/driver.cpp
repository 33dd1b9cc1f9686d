// The evaluation driver: the sink records, the folded ApplyHeight field, the preview rasters and
// the posterize previews of one evaluation under one memo, with the cancel check points, and the
// single-output queries of the agent tools and the heightmap export.
//
// Sections: 1. helpers · 2. sinks · 3. heights · 4. whole graph · 5. single outputs
#include <algorithm>
#include <unordered_map>

#include "core/image/resize_triangle.hpp"
#include "core/layers/annotations.hpp"
#include "core/node_eval/graph_eval.hpp"
#include "core/node_eval/rules.hpp"

namespace quarrend::core {
namespace {

using K = NodeKindIndex;
constexpr color::Srgb kSinkGrey{200, 200, 200};

// ---- 1. helpers ------------------------------------------------------------------------------------

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

bool listed(const std::vector<uint32_t>* only, uint32_t id) {
  return only == nullptr || std::find(only->begin(), only->end(), id) != only->end();
}

// The first wire into (node, port).
const Connection* wire_into(const NodeGraph& g, uint32_t node, uint8_t port) {
  for (const Connection& c : g.connections) {
    if (c.to == node && c.to_port == port) return &c;
  }
  return nullptr;
}

template <class List>
color::Srgb colour_in(const List& list, size_t i) {
  return i < list.size() ? list[i].color : kSinkGrey;
}

// Layer lists whose stack ids start at 1: id 0 takes entry 0 for covers and objects, grey for the
// others.
template <class List>
color::Srgb colour_from_one(const List& list, uint8_t id, bool zero_takes_first) {
  if (id == 0) return zero_takes_first ? colour_in(list, 0) : kSinkGrey;
  return colour_in(list, id - 1u);
}

uint8_t id_param(const NodeKind& kind) {
  return std::visit(
      [](const auto& k) -> uint8_t {
        if constexpr (requires { k.id; }) {
          return static_cast<uint8_t>(k.id);
        } else {
          return 0;
        }
      },
      kind.params);
}

color::Srgb sink_colour(const TerrainProject& p, const NodeKind& kind, const std::optional<MaterialValue>& material) {
  if (material) {
    if (const auto* block = std::get_if<MaterialBlock>(&material->form)) return block->color;
  }
  const uint8_t id = id_param(kind);
  switch (kind.kind()) {
    case K::ApplyMaterial: return colour_in(p.materials, id);
    case K::ApplyCover: return colour_from_one(p.ground_covers, id, true);
    case K::ApplyBiome: return colour_in(p.biome_defs, id);
    case K::ApplyObject: return colour_from_one(p.object_layers, id, true);
    case K::ApplyResource: return colour_from_one(p.resource_layers, id, false);
    case K::ApplyFeature: return colour_from_one(p.feature_layers, id, false);
    case K::ApplyCombined: return colour_from_one(p.combined_layers, id, false);
    case K::ApplyAnnotation: return id >= 1 && id <= 16 ? ANNOTATION_PALETTE[id - 1u].color : kSinkGrey;
    case K::ApplyWater: return {70, 130, 200};
    case K::Remove: return {220, 50, 50};
    default: return kSinkGrey;
  }
}

// The ApplyHeight nodes that fold into the heights: enabled, listed and with input 0 wired.
std::vector<uint32_t> applying_heights(const NodeGraph& g, const std::vector<uint32_t>* only) {
  std::vector<uint32_t> out;
  for (const Node& n : g.nodes) {
    if (n.kind.kind() == K::ApplyHeight && !g.node_disabled(n.id) && listed(only, n.id) &&
        wire_into(g, n.id, 0) != nullptr) {
      out.push_back(n.id);
    }
  }
  return out;
}

bool takes_alpha(K k) {
  return k == K::ApplyCover || k == K::ApplyObject || k == K::ApplyResource || k == K::ApplyFeature ||
         k == K::ApplyCombined;
}

}  // namespace

// ---- 2. sinks --------------------------------------------------------------------------------------

std::optional<std::vector<EvalSink>> NodeGraph::eval_sinks_memo(const TerrainProject& project, size_t step,
                                                                EvalMemo& memo, const std::atomic<bool>* cancel,
                                                                const std::vector<uint32_t>* only) const {
  std::vector<EvalSink> out;
  // Sinks (ApplyHeight too) fed straight by bands of the terrain: the bands are made together, in
  // one read of the heights. A cross-run cache keeps each output under its own fingerprint, so a
  // preview leaves them to their nodes.
  // A bake may leave a band that only sinks read to the writer, which tests it as it writes.
  std::unordered_map<uint32_t, TerrainBand> deferred;
  if (memo.cache == nullptr) {
    if (memo.bands_at_write) {
      std::vector<uint32_t> mask_sinks;
      for (const Node& n : nodes) {
        const K k = n.kind.kind();
        if (!is_sink_kind(k) || k == K::ApplyHeight || k == K::ExportHeightmap) continue;
        if (node_disabled(n.id) || !listed(only, n.id)) continue;
        if (wire_into(*this, n.id, 0) != nullptr) mask_sinks.push_back(n.id);
      }
      deferred = eval_rules::sink_bands(*this, project, step, memo, mask_sinks);
    }
    // Nor are the heights' bands made here when the writer folds them (eval_height_memo).
    const bool folds_left =
        memo.bands_at_write &&
        eval_rules::height_bands(*this, project, step, memo, applying_heights(*this, only), false).has_value();
    std::vector<uint32_t> bands;
    for (const Node& n : nodes) {
      const K k = n.kind.kind();
      if (!is_sink_kind(k) || k == K::ExportHeightmap || node_disabled(n.id) || !listed(only, n.id)) continue;
      if (deferred.count(n.id) != 0 || (folds_left && k == K::ApplyHeight)) continue;
      if (const Connection* w = wire_into(*this, n.id, 0); w != nullptr && w->from_port == 0) bands.push_back(w->from);
    }
    eval_rules::terrain_bands(*this, project, step, memo, bands);
  }
  for (const Node& n : nodes) {
    const K k = n.kind.kind();
    if (!is_sink_kind(k) || node_disabled(n.id) || !listed(only, n.id)) continue;
    if (cancelled(cancel)) return std::nullopt;
    if (k == K::ApplyHeight || k == K::ExportHeightmap || wire_into(*this, n.id, 0) == nullptr) continue;
    EvalSink s;
    if (const auto band = deferred.find(n.id); band != deferred.end()) {
      s.band = band->second;
      if (memo.progress != nullptr) memo.progress->first.fetch_add(1, std::memory_order_relaxed);  // the sink's own step
    } else {
      s.mask = SinkMask::of(eval(n.id, 0, project, step, memo));
    }
    if (k == K::ApplyMaterial) {
      s.material = wire_into(*this, n.id, 1) != nullptr
                       ? eval_input(n.id, 1, project, step, memo)->as_material()
                       : MaterialValue{MaterialIndex{n.kind.get<kinds::ApplyMaterial>()->id}};
    }
    if (takes_alpha(k) && wire_into(*this, n.id, 1) != nullptr) s.alpha = eval_input_scalar(n.id, 1, project, step, memo);
    if (k == K::ApplyWater) {
      if (wire_into(*this, n.id, 1) != nullptr) s.depth = eval_input_scalar(n.id, 1, project, step, memo);
      if (wire_into(*this, n.id, 2) != nullptr) s.base = eval_input_scalar(n.id, 2, project, step, memo);
    }
    s.color = sink_colour(project, n.kind, s.material);
    s.kind = n.kind;
    s.node_id = n.id;
    out.push_back(std::move(s));
  }
  return out;
}

// ---- 3. heights ------------------------------------------------------------------------------------

HeightResult NodeGraph::eval_height_memo(const TerrainProject& project, size_t step, EvalMemo& memo,
                                         const std::atomic<bool>* cancel, const std::vector<uint32_t>* only) const {
  const std::vector<uint32_t> applying = applying_heights(*this, only);
  if (applying.empty()) return {};
  const auto applies = [&](const Node& n) {
    return std::find(applying.begin(), applying.end(), n.id) != applying.end();
  };
  if (memo.bands_at_write && memo.cache == nullptr) {
    // Every applying node reads a band only such nodes read: the writer folds them row by row.
    const auto bands = eval_rules::height_bands(*this, project, step, memo, applying, true);
    if (bands) {
      if (cancelled(cancel)) return {true, std::nullopt, {}};
      HeightResult out;
      for (size_t k = 0; k < applying.size(); ++k) {
        const Node* n = node(applying[k]);
        out.folds.push_back(HeightFold{(*bands)[k], n->kind.get<kinds::ApplyHeight>()->mode == HeightMode::Add});
      }
      return out;
    }
  }
  const EvalGrid grid(project.width, project.depth, step);
  // The terrain the first fold starts from: dense heights where they lie at full resolution, else
  // the memo's terrain field (read once per call, shared with the rules).
  const DensePlanes* dense = project.planes.dense();
  SharedNodeValue field;  // held here, whatever the memo does with its own
  const float* terrain = nullptr;
  if (dense != nullptr && grid.step == 1 && dense->heights.size() == grid.n) {
    terrain = dense->heights.data();
  } else {
    field = eval_rules::terrain_value(eval_rules::Ctx{*this, 0, 0, project, step, memo, grid});
    terrain = std::get<NodeValue::Scalar>(field->v).data();
  }
  HeightField heights(grid.n);  // not cleared: the first fold or the copy writes every cell
  float* out = heights.data();
  bool filled = false;  // whether `heights` holds the terrain folded so far
  const auto fill = [&] {
    eval_rules::ranges(grid.n, [=](size_t a, size_t b) { std::copy(terrain + a, terrain + b, out + a); });
    filled = true;
  };
  const float lo = static_cast<float>(project.min_height);
  const float hi = static_cast<float>(project.max_height);
  for (const Node& n : nodes) {
    if (!applies(n)) continue;
    if (cancelled(cancel)) return {true, std::nullopt, {}};
    // The input is read where it lies: a mask counts as 1.0 / 0.0, a float field as it is, any
    // other value as an empty field.
    const SharedNodeValue in = eval_input(n.id, 0, project, step, memo);
    const bool add = n.kind.get<kinds::ApplyHeight>()->mode == HeightMode::Add;
    auto fold = [&](size_t size, const auto* src, auto value) {
      // A field shorter than the grid leaves the cells past it as they are.
      if (!filled && size < grid.n) fill();
      const float* from = filled ? out : terrain;
      eval_rules::ranges(std::min<size_t>(size, grid.n), [=](size_t a, size_t b) {
        float* h = out;
        for (size_t i = a; i < b; ++i) {
          const float v = value(src[i]);
          const float x = add ? from[i] + v : v;
          h[i] = x < lo ? lo : (x > hi ? hi : x);  // NaN stays NaN
        }
      });
      filled = true;
    };
    if (const auto* m = std::get_if<NodeValue::Mask>(&in->v)) {
      fold(m->size(), m->data(), [](uint8_t b) { return b ? 1.0f : 0.0f; });
    } else if (const auto* f = std::get_if<NodeValue::Scalar>(&in->v)) {
      fold(f->size(), f->data(), [](float v) { return v; });
    }
  }
  if (!filled) fill();
  return {false, std::move(heights), {}};
}

// ---- 4. whole graph --------------------------------------------------------------------------------

std::optional<GraphEval> NodeGraph::eval_all_with(const TerrainProject& project, const EvalParams& params) const {
  GraphEval out;
  out.step = std::max<size_t>(params.step, 1);
  const size_t s = out.step;
  EvalMemo memo;
  memo.progress = params.progress;
  memo.cache = params.cache;
  memo.terrain_rev = params.terrain_rev;
  memo.selection_rev = params.selection_rev;
  memo.constraints_rev = params.constraints_rev;
  memo.width = project.width;
  memo.depth = project.depth;
  memo.bands_at_write = params.bands_at_write;
  // Even a cancelled run leaves valid entries; the ones of deleted nodes go at the end.
  struct Prune {
    EvalCache* cache;
    const NodeGraph& graph;
    ~Prune() {
      if (cache != nullptr) cache->prune(graph);
    }
  } prune{params.cache, *this};
  auto sinks = eval_sinks_memo(project, s, memo, params.cancel, nullptr);
  if (!sinks) return std::nullopt;
  out.sinks = std::move(*sinks);
  HeightResult height = eval_height_memo(project, s, memo, params.cancel, nullptr);
  if (height.cancelled) return std::nullopt;
  out.height = std::move(height.height);
  out.height_folds = std::move(height.folds);

  for (const Node& n : nodes) {
    if (n.kind.kind() != K::Preview || node_disabled(n.id)) continue;
    const Connection* w = wire_into(*this, n.id, 0);
    if (w == nullptr) continue;
    if (cancelled(params.cancel)) return std::nullopt;
    const SharedNodeValue v = eval(w->from, w->from_port, project, s, memo);
    if (const auto* img = std::get_if<SharedRgbImage>(&v->v)) {
      if (*img == nullptr || (*img)->width == 0 || (*img)->height == 0) continue;
      const auto [tw, th] = nodes::thumbnail_size((*img)->width, (*img)->height, 96.0f);
      out.previews.emplace_back(n.id, PreviewField{image::resize_box(**img, tw, th)});
    } else if (v->type() != PortType::Color) {
      out.previews.emplace_back(n.id, PreviewField{v->to_scalar()});  // a Material gives an empty field
    }
  }
  for (const Node& n : nodes) {
    if (n.kind.kind() != K::NoiseField || node_disabled(n.id)) continue;
    bool any = false;
    for (uint32_t p = 0; p < n.kind.input_count() && p < 256 && !any; ++p) {
      any = wire_into(*this, n.id, static_cast<uint8_t>(p)) != nullptr;
    }
    if (!any) continue;
    if (cancelled(params.cancel)) return std::nullopt;
    out.previews.emplace_back(n.id, PreviewField{eval(n.id, 0, project, s, memo)->to_scalar()});
  }
  for (const Node& n : nodes) {
    const auto* post = n.kind.get<kinds::Posterize>();
    if (post == nullptr || node_disabled(n.id)) continue;
    const Connection* w = wire_into(*this, n.id, 0);
    if (w == nullptr) continue;
    if (cancelled(params.cancel)) return std::nullopt;
    const SharedNodeValue v = eval(w->from, w->from_port, project, s, memo);
    const auto* img = std::get_if<SharedRgbImage>(&v->v);
    if (img == nullptr || *img == nullptr || (*img)->width == 0 || (*img)->height == 0) continue;
    if ((*img)->pixels.size() < (*img)->pixel_count() * 3) continue;
    const size_t k = std::clamp<size_t>(post->n_colors, 2, 16);
    out.posterize.emplace_back(n.id, nodes::posterize_preview(**img, nodes::posterize_groups(**img, k, post->seed)));
  }
  return out;
}

// ---- 5. single outputs -----------------------------------------------------------------------------

std::optional<SharedNodeValue> NodeGraph::eval_output_value(uint32_t node, uint8_t port, const TerrainProject& project,
                                                            size_t step) const {
  const auto it = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.id == node; });
  if (it == nodes.end() || port >= it->kind.output_count()) return std::nullopt;
  EvalMemo memo;
  return eval(node, port, project, std::max<size_t>(step, 1), memo);
}

std::optional<NodeValue::Scalar> NodeGraph::eval_export_field(uint32_t node, const TerrainProject& project) const {
  const auto it = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.id == node; });
  if (it == nodes.end() || it->kind.kind() != K::ExportHeightmap || node_disabled(node) ||
      wire_into(*this, node, 0) == nullptr) {
    return std::nullopt;
  }
  EvalMemo memo;
  return eval(node, 0, project, 1, memo)->to_scalar();
}

bool NodeGraph::has_active_sink() const {
  return std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) {
    const K k = n.kind.kind();
    const bool sink = (k >= K::ApplyMaterial && k <= K::ApplyWater) || k == K::Remove;
    return sink && wire_into(*this, n.id, 0) != nullptr && !node_disabled(n.id);
  });
}

}  // namespace quarrend::core
