// The source kinds read from the map: Altitude, Slope, Water, Point, NoiseZone, SlopeField, the
// zone masks, Selection, LayerInput and ConstraintSet (HeightInput is the memo's terrain value,
// eval.cpp), and the terrain readings they share (`terrain_slope_deg`, the effective water level,
// layer presence).
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/edit/brushes/constraint_eval.hpp"
#include "core/noise.hpp"
#include "core/node_eval/rules.hpp"
#include "core/field/field_util.hpp"
#include "core/numeric.hpp"
#include "core/project/water_level.hpp"

namespace quarrend::core {

// The terrain slope at cell (x, z) in degrees, from the raw heights at full map resolution:
// central differences inside, one-sided at the borders.
float terrain_slope_deg(const TerrainProject& p, uint64_t x, uint64_t z) {
  if (p.width == 0 || p.depth == 0) return 0.0f;
  const uint64_t xl = x > 0 ? x - 1 : 0;
  const uint64_t xr = std::min(x + 1, p.width - 1);
  const uint64_t zu = z > 0 ? z - 1 : 0;
  const uint64_t zd = std::min(z + 1, p.depth - 1);
  const auto h = [&](uint64_t cx, uint64_t cz) { return p.height_at(cx + cz * p.width); };
  const float dx = (h(xr, z) - h(xl, z)) / static_cast<float>(std::max<uint64_t>(xr - xl, 1));
  const float dz = (h(x, zd) - h(x, zu)) / static_cast<float>(std::max<uint64_t>(zd - zu, 1));
  return std::atan(std::sqrt(dx * dx + dz * dz)) * 57.29578f;
}

namespace eval_rules {

bool layer_present(const TerrainProject& p, const LayerRef& ref, uint64_t index) {
  if (ref.cat == LayerCat::Material) return p.surface_at(index) == ref.index;
  if (ref.cat == LayerCat::Biome) return p.biome_at(index) == ref.index;
  const StackSpan stack = p.stack_at(*stack_kind(ref.cat), static_cast<uint32_t>(index));
  return std::any_of(stack.begin(), stack.end(), [&](const LayerInst& l) { return l.id == ref.index; });
}

bool under_water(const TerrainProject& p, uint64_t index) { return cell_under_water(p, index); }

float white_noise(uint32_t seed, int32_t x, int32_t z) {
  uint32_t h = (seed * 0x27D4EB2Fu) ^ (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(z) * 0x85EBCA6Bu);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  return static_cast<float>((h >> 8) ^ (h >> 23)) * 0x1p-24f;
}

float simplex_octaves(uint32_t seed, float x, float z, uint32_t octaves) {
  float amp = 1.0f, freq = 1.0f, sum = 0.0f, norm = 0.0f;
  for (uint32_t j = 0; j < octaves; ++j) {
    const float o = static_cast<float>(j) * 137.31f;
    const float s = noise::simplex_seeded(seed, x * freq + o, z * freq + o);
    sum += (2.0f * s - 1.0f) * amp;
    norm += amp;
    amp *= 0.5f;
    freq *= 2.0f;
  }
  return std::clamp(sum / norm * 0.5f + 0.5f, 0.0f, 1.0f);
}

float ridged_noise(uint32_t seed, float x, float z, uint32_t octaves, float sharpness) {
  const float p = std::clamp(sharpness, 0.0f, 1.0f) * 3.0f + 1.0f;
  float amp = 1.0f, freq = 1.0f, sum = 0.0f, norm = 0.0f;
  for (uint32_t j = 0; j < octaves; ++j) {
    const float theta = static_cast<float>(j) * 2.399963f + 0.53f;
    const float xf = x * freq, zf = z * freq;
    const float u = static_cast<float>(j) * 137.31f + (xf * std::cos(theta) - zf * std::sin(theta));
    const float w = static_cast<float>(j) * 71.93f + (zf * std::cos(theta) + xf * std::sin(theta));
    const float s = noise::simplex_seeded(seed, u, w);
    sum += std::pow(1.0f - std::fabs(2.0f * s - 1.0f), p) * amp;
    norm += amp;
    freq *= 2.0f;
    amp *= 0.5f;
  }
  return std::clamp(sum / norm, 0.0f, 1.0f);
}

namespace {

using Mask = NodeValue::Mask;
using Scalar = NodeValue::Scalar;

template <class Test>
Mask source(const Ctx& c, const Test& test) {
  return NodeGraph::eval_source(c.project.width, c.project.depth, c.step, test);
}

// lo ≤ v ≤ hi per value (false for NaN).
Mask band(const float* in, size_t n, float lo, float hi) {
  Mask m(n);
  uint8_t* out = m.data();
  ranges(n, [=](size_t a, size_t b) {
    const float* src = in;
    uint8_t* dst = out;
    const float l = lo, h = hi;
    // `&`, not `&&`: both comparisons for every cell, without a branch (false for NaN).
    for (size_t i = a; i < b; ++i) dst[i] = static_cast<uint8_t>((l <= src[i]) & (src[i] <= h));
  });
  return m;
}

Mask band(const Scalar& f, float lo, float hi) { return band(f.data(), f.size(), lo, hi); }


// The band of an Altitude node as floats, lower bound first.
std::pair<float, float> altitude_band(const kinds::Altitude& k) {
  return {static_cast<float>(std::min(k.min, k.max)), static_cast<float>(std::max(k.min, k.max))};
}

// The terrain heights an unwired Altitude reads: the dense plane where it lies at full resolution,
// else the memo's terrain field.
const float* altitude_heights(const Ctx& c) {
  const DensePlanes* d = c.project.planes.dense();
  if (d != nullptr && c.grid.step == 1 && d->heights.size() == c.grid.n) return d->heights.data();
  return terrain_field(c).data();
}

Mask altitude(const Ctx& c, const kinds::Altitude& k) {
  const auto [lo, hi] = altitude_band(k);
  if (!c.wired(0)) return band(altitude_heights(c), c.grid.n, lo, hi);
  return band(*ScalarInput(c.input(0)), lo, hi);
}

Mask slope(const Ctx& c, const kinds::Slope& k) {
  const float lo = std::fmin(k.min, k.max);
  const float hi = std::fmax(k.min, k.max);
  if (c.wired(0)) return band(nodes::slope_of_field(c.scalar(0), c.grid.gw, c.grid.gh, c.grid.step), lo, hi);
  return source(c, [&](uint64_t x, uint64_t z, uint64_t) {
    const float d = terrain_slope_deg(c.project, x, z);
    return lo <= d && d <= hi;
  });
}

Mask water(const Ctx& c, const kinds::Water& k) {
  const TerrainProject& p = c.project;
  return source(c, [&](uint64_t, uint64_t, uint64_t i) {
    const int16_t level = cell_water_level(p, i);
    const float h = p.height_at(i);
    bool wet = round_saturating<int16_t>(h) < level;
    if (wet && k.scope == WaterScope::Sea) wet = static_cast<float>(p.water_level) > h;
    if (wet && k.scope == WaterScope::Local) wet = level > p.water_level;
    return wet != k.exclude;
  });
}

Mask point(const Ctx& c, const kinds::Point& k) {
  const auto s = static_cast<int64_t>(c.grid.step);
  return source(c, [&](uint64_t x, uint64_t z, uint64_t) {
    const auto sx = static_cast<int64_t>(x), sz = static_cast<int64_t>(z);
    return sx <= k.x && k.x < sx + s && sz <= k.z && k.z < sz + s;
  });
}

// The noise sample of a NoiseZone at cell (x, z).
float zone_noise(const kinds::NoiseZone& k, uint64_t x, uint64_t z) {
  const float fx = static_cast<float>(x) * k.scale;
  const float fz = static_cast<float>(z) * k.scale;
  switch (k.noise_type) {
    case NoiseType::White: return white_noise(k.seed, static_cast<int32_t>(x), static_cast<int32_t>(z));
    case NoiseType::Simplex:
      if (k.octaves <= 1) return noise::simplex_seeded(k.seed, fx, fz);
      return simplex_octaves(k.seed, fx, fz, std::min<uint32_t>(k.octaves, 8));
    case NoiseType::Voronoi: return noise::voronoi_seeded(k.seed, fx, fz, k.jitter);
    case NoiseType::Ridged: return ridged_noise(k.seed, fx, fz, std::clamp<uint32_t>(k.octaves, 1, 8), k.jitter);
  }
  return std::numeric_limits<float>::quiet_NaN();
}

Mask noise_zone(const Ctx& c, const kinds::NoiseZone& k) {
  const std::vector<float> t = nodes::sorted_thresholds(k.thresholds);
  const size_t n = t.size();
  const size_t port = c.port;
  const float inf = std::numeric_limits<float>::infinity();
  const float lo = port == 0 || n == 0 ? -inf : t[std::min(port, n) - 1];
  const float hi = port >= n ? inf : t[port];
  return source(c, [&](uint64_t x, uint64_t z, uint64_t) {
    const float v = zone_noise(k, x, z);
    return lo <= v && v < hi;
  });
}

Scalar slope_field(const Ctx& c) {
  if (c.wired(0)) return nodes::slope_of_field(c.scalar(0), c.grid.gw, c.grid.gh, c.grid.step);
  return NodeGraph::eval_source_scalar(c.project.width, c.project.depth, c.step,
                                       [&](uint64_t x, uint64_t z, uint64_t) { return terrain_slope_deg(c.project, x, z); });
}

Mask zone(const Ctx& c, LayerCat cat, uint8_t id) {
  const LayerRef ref{cat, id};
  return source(c, [&](uint64_t, uint64_t, uint64_t i) { return layer_present(c.project, ref, i); });
}

Mask selection(const Ctx& c, const kinds::Selection& k) {
  const brush::SelectionCells& set = c.graph.selection;
  return source(c, [&](uint64_t, uint64_t, uint64_t i) {
    if (!set) return k.exclude;
    return set->contains(static_cast<uint32_t>(i)) != k.exclude;
  });
}

Scalar layer_strength(const Ctx& c, const LayerRef& ref) {
  const TerrainProject& p = c.project;
  return NodeGraph::eval_source_scalar(p.width, p.depth, c.step, [&](uint64_t, uint64_t, uint64_t i) {
    if (!is_stack_category(ref.cat)) return layer_present(p, ref, i) ? 1.0f : 0.0f;
    float best = 0.0f;
    for (const LayerInst& l : p.stack_at(*stack_kind(ref.cat), static_cast<uint32_t>(i))) {
      if (l.id == ref.index) best = std::max(best, static_cast<float>(l.alpha) / 255.0f);
    }
    return best;
  });
}

Mask constraint_set(const Ctx& c, const kinds::ConstraintSet& k) {
  const ConstraintPresetsSlot& presets = c.graph.constraint_presets;
  if (!presets) return Mask(c.grid.n, 0);
  const auto it = presets->find(k.name);
  if (it == presets->end()) return Mask(c.grid.n, 0);
  const brush::ConstraintSet set = brush::resolve(it->second, c.project, c.graph.selection);
  return source(c, [&](uint64_t x, uint64_t z, uint64_t) { return brush::cell_passes(c.project, x, z, set); });
}

}  // namespace

void terrain_bands(const NodeGraph& g, const TerrainProject& project, size_t step, EvalMemo& memo,
                   const std::vector<uint32_t>& nodes) {
  const EvalMemo::Index& ix = graph_index(g, memo);
  std::vector<uint64_t> keys;
  std::vector<std::pair<float, float>> bands;
  for (const uint32_t id : nodes) {
    const uint64_t key = port_key(id, 0);
    const Node* n = indexed_node(ix, id);
    if (n == nullptr || n->kind.kind() != NodeKindIndex::Altitude || node_off(g, ix, *n)) continue;
    if (ix.wires.count(key) != 0 || memo.values.count(key) != 0 || memo.in_progress.count(key) != 0) continue;
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    bands.push_back(altitude_band(*n->kind.get<kinds::Altitude>()));
  }
  if (keys.size() < 2) return;  // a single band is no cheaper here than on its own
  const EvalGrid grid(project.width, project.depth, step);
  const float* heights = altitude_heights(Ctx{g, static_cast<uint32_t>(keys[0] >> 8), 0, project, step, memo, grid});
  std::vector<Mask> masks;
  std::vector<uint8_t*> outs;
  for (size_t j = 0; j < keys.size(); ++j) outs.push_back(masks.emplace_back(grid.n).data());
  ranges(grid.n, [&](size_t a, size_t b) {
    // One stretch of heights, read from memory once and from the cache by every further band.
    const float* src = heights;
    for (size_t j = 0; j < outs.size(); ++j) {
      uint8_t* dst = outs[j];
      const float l = bands[j].first, h = bands[j].second;
      for (size_t i = a; i < b; ++i) dst[i] = static_cast<uint8_t>((l <= src[i]) & (src[i] <= h));
    }
  });
  for (size_t j = 0; j < keys.size(); ++j) {
    if (memo.progress != nullptr) memo.progress->first.fetch_add(1, std::memory_order_relaxed);
    memo.values.emplace(keys[j], std::make_shared<const NodeValue>(mask_value(std::move(masks[j]))));
  }
}

namespace {

// The bands a bake may leave to the writer: those of enabled Altitude nodes reading the dense
// terrain at full resolution, fed straight into port 0 of the listed readers and read by nothing
// else, not by anything downstream of a reader either (a value that something else reads has to
// be made after all). None with a cross-run cache.
class WriterBands {
 public:
  WriterBands(const NodeGraph& g, const TerrainProject& project, size_t step, EvalMemo& memo,
              const std::vector<uint32_t>& readers)
      : g_(g), memo_(memo), readers_(readers), ix_(graph_index(g, memo)) {
    const DensePlanes* d = project.planes.dense();
    const EvalGrid grid(project.width, project.depth, step);
    usable_ = memo.cache == nullptr && d != nullptr && grid.step == 1 && d->heights.size() == grid.n;
  }

  // The band reader `id` reads, counted as one evaluation of its node the first time.
  std::optional<TerrainBand> of(uint32_t id) {
    if (!usable_) return std::nullopt;
    const auto w = ix_.wires.find(port_key(id, 0));
    if (w == ix_.wires.end() || w->second->from_port != 0) return std::nullopt;
    const uint32_t from = w->second->from;
    const Node* n = indexed_node(ix_, from);
    const uint64_t key = port_key(from, 0);
    if (n == nullptr || n->kind.kind() != NodeKindIndex::Altitude || node_off(g_, ix_, *n)) return std::nullopt;
    if (ix_.wires.count(key) != 0 || memo_.values.count(key) != 0 || memo_.in_progress.count(key) != 0) {
      return std::nullopt;
    }
    const auto& wires = g_.connections;
    if (std::any_of(wires.begin(), wires.end(), [&](const Connection& c) { return c.from == id; })) return std::nullopt;
    if (!only_into_readers(from)) return std::nullopt;
    if (std::find(counted_.begin(), counted_.end(), from) == counted_.end()) {
      counted_.push_back(from);
      if (memo_.progress != nullptr) memo_.progress->first.fetch_add(1, std::memory_order_relaxed);
    }
    const auto [lo, hi] = altitude_band(*n->kind.get<kinds::Altitude>());
    return TerrainBand{lo, hi};
  }

 private:
  bool only_into_readers(uint32_t from) const {
    for (const Connection& c : g_.connections) {
      if (c.from != from) continue;
      const auto first = ix_.wires.find(port_key(c.to, c.to_port));
      const bool listed = std::find(readers_.begin(), readers_.end(), c.to) != readers_.end();
      if (!listed || c.to_port != 0 || c.from_port != 0 || first == ix_.wires.end() || first->second != &c) return false;
    }
    return true;
  }

  const NodeGraph& g_;
  EvalMemo& memo_;
  const std::vector<uint32_t>& readers_;
  const EvalMemo::Index& ix_;
  bool usable_ = false;
  std::vector<uint32_t> counted_;  // the Altitude nodes counted as evaluated
};

}  // namespace

std::unordered_map<uint32_t, TerrainBand> sink_bands(const NodeGraph& g, const TerrainProject& project, size_t step,
                                                     EvalMemo& memo, const std::vector<uint32_t>& sinks) {
  std::unordered_map<uint32_t, TerrainBand> out;
  WriterBands bands(g, project, step, memo, sinks);
  for (const uint32_t id : sinks) {
    if (const std::optional<TerrainBand> b = bands.of(id)) out.emplace(id, *b);
  }
  return out;
}

std::optional<std::vector<TerrainBand>> height_bands(const NodeGraph& g, const TerrainProject& project, size_t step,
                                                     EvalMemo& memo, const std::vector<uint32_t>& applying, bool count) {
  if (applying.empty()) return std::nullopt;
  // Checked before any is counted: all of them, or none.
  auto* const progress = memo.progress;
  memo.progress = nullptr;
  std::vector<TerrainBand> out;
  {
    WriterBands bands(g, project, step, memo, applying);
    for (const uint32_t id : applying) {
      const std::optional<TerrainBand> b = bands.of(id);
      if (!b) break;
      out.push_back(*b);
    }
  }
  memo.progress = progress;
  if (out.size() != applying.size()) return std::nullopt;
  if (!count) return out;
  WriterBands counting(g, project, step, memo, applying);
  for (const uint32_t id : applying) (void)counting.of(id);
  return out;
}

std::optional<NodeValue> source_rule(const Ctx& c, const NodeKind& kind) {
  switch (kind.kind()) {
    case NodeKindIndex::Altitude: return mask_value(altitude(c, *kind.get<kinds::Altitude>()));
    case NodeKindIndex::Slope: return mask_value(slope(c, *kind.get<kinds::Slope>()));
    case NodeKindIndex::Water: return mask_value(water(c, *kind.get<kinds::Water>()));
    case NodeKindIndex::Point: return mask_value(point(c, *kind.get<kinds::Point>()));
    case NodeKindIndex::NoiseZone: return mask_value(noise_zone(c, *kind.get<kinds::NoiseZone>()));
    case NodeKindIndex::SlopeField: return scalar_value(slope_field(c));
    case NodeKindIndex::MaterialZone: return mask_value(zone(c, LayerCat::Material, kind.get<kinds::MaterialZone>()->id));
    case NodeKindIndex::BiomeZone: return mask_value(zone(c, LayerCat::Biome, kind.get<kinds::BiomeZone>()->id));
    case NodeKindIndex::CoverZone: return mask_value(zone(c, LayerCat::Cover, kind.get<kinds::CoverZone>()->id));
    case NodeKindIndex::ObjectZone: return mask_value(zone(c, LayerCat::Object, kind.get<kinds::ObjectZone>()->id));
    case NodeKindIndex::AnnotationZone:
      return mask_value(zone(c, LayerCat::Annotation, kind.get<kinds::AnnotationZone>()->id));
    case NodeKindIndex::Selection: return mask_value(selection(c, *kind.get<kinds::Selection>()));
    case NodeKindIndex::LayerInput: {
      const LayerRef& ref = kind.get<kinds::LayerInput>()->target;
      if (c.port == 0) return mask_value(zone(c, ref.cat, ref.index));
      return scalar_value(layer_strength(c, ref));
    }
    case NodeKindIndex::ConstraintSet: return mask_value(constraint_set(c, *kind.get<kinds::ConstraintSet>()));
    default: return std::nullopt;
  }
}

}  // namespace eval_rules
}  // namespace quarrend::core
