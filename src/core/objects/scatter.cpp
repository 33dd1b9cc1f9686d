#include "core/objects/scatter.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <bitset>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>

#include "core/numeric.hpp"
#include "core/objects/occupancy.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::core::objects {

namespace {

int32_t clamp_i32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

float positive_weight(float w) { return w > 0.0f ? w : 0.0f; }  // NaN and negatives count 0

uint8_t draw_index(float u, uint32_t count, uint8_t at_most) {
  const int64_t v = saturating_cast<int64_t>(std::floor(u * static_cast<float>(count)));
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, at_most));
}

uint32_t band_count(uint64_t depth) { return static_cast<uint32_t>((depth + kBandRows - 1) / kBandRows); }

// Visits the qualifying instances of band b: f(cell index, layer index, cell's stack). Each layer
// counts once per cell; ids that name no layer with a usable entry are skipped.
template <class F>
void for_each_qualifying(const ScatterInput& in, std::span<const LayerScatter> layers, uint32_t band, F&& f) {
  const uint64_t z0 = uint64_t{band} * kBandRows;
  const uint64_t rows = std::min<uint64_t>(kBandRows, in.depth - z0);
  const uint32_t w = static_cast<uint32_t>(std::min<uint64_t>(in.width, std::numeric_limits<uint32_t>::max()));
  std::bitset<256> seen;
  for (const GridCell& cell : in.grid.iter_rect(0, w, static_cast<uint32_t>(z0), static_cast<uint32_t>(rows))) {
    seen.reset();
    for (const LayerInst& inst : cell.stack) {
      if (inst.id == 0 || inst.id > layers.size() || seen[inst.id]) continue;
      seen[inst.id] = true;
      if (layers[inst.id - 1].usable() == 0) continue;
      f(cell.cell, size_t{inst.id} - 1u, cell.stack);
    }
  }
}

Cand make_cand(const ScatterInput& in, const LayerScatter& layer, uint32_t id, uint32_t cell, StackSpan stack) {
  Cand c;
  const uint64_t x = cell % in.width;
  const uint64_t z = cell / in.width;
  c.x = static_cast<int32_t>(x);
  c.z = static_cast<int32_t>(z);
  const uint32_t ux = static_cast<uint32_t>(x), uz = static_cast<uint32_t>(z);
  for (const LayerInst& inst : stack) {
    if (inst.id == id) c.alpha = std::max(c.alpha, inst.alpha);
  }
  c.entry = choose_entry(layer.weights, draw_unit(id, kSaltEntry, ux, uz));
  if (layer.random_rotation) c.rotation = draw_index(draw_unit(id, kSaltRotation, ux, uz), 4, 3);
  const uint8_t m = layer.trunk_max[c.entry];
  if (m > 0) c.trunk = draw_index(draw_unit(id, kSaltTrunk, ux, uz), uint32_t{m} + 1, m);
  const int64_t ground = block_height(in.heights(z * in.width + x));
  c.base_y = clamp_i32(ground - layer.origin_y[c.entry] + 1);
  c.key = cell_hash(draw_seed(id, kSaltOrder), ux, uz);
  return c;
}

}  // namespace

int32_t block_height(float h) { return round_saturating<int32_t>(h); }

// ---------------------------------------------------------------------------------------------
// layer records

LayerScatter prepare_layer(const ObjectLayer& layer) {
  LayerScatter out;
  for (const SchematicEntry& e : layer.schematics) {
    if (!e.schematic) continue;
    const Schematic& s = *e.schematic;
    // The trunk is looked for only when the variation is on.
    const uint8_t m = e.trunk_variation.enabled && s.trunk_base() ? e.trunk_variation.max_extra : 0;
    out.shapes.push_back(shapes(s, m));
    out.origin_y.push_back(s.origin[1]);
    out.weights.push_back(e.weight);
    out.trunk_max.push_back(m);
  }
  // NaN density places nothing, like 0.
  out.density = layer.density > 0.0f ? std::min(layer.density, 1.0f) : 0.0f;
  out.random_rotation = layer.random_rotation;
  return out;
}

std::vector<LayerScatter> prepare_layers(std::span<const ObjectLayer> layers) {
  std::vector<LayerScatter> out;
  out.reserve(layers.size());
  for (const ObjectLayer& l : layers) out.push_back(prepare_layer(l));
  return out;
}

int32_t footprint_reach(std::span<const LayerScatter> layers) {
  int32_t reach = 0;
  bool any = false;
  for (const LayerScatter& l : layers) {
    for (const auto& four : l.shapes) {
      for (const Shape& s : four) {
        reach = any ? std::max(reach, s.reach()) : s.reach();
        any = true;
      }
    }
  }
  return reach;
}

uint16_t choose_entry(std::span<const float> weights, float u) {
  const size_t n = weights.size();
  assert(n > 0 && "a layer without usable entries has no candidates");
  float total = 0.0f;
  for (float w : weights) total += positive_weight(w);
  if (!(total > 0.0f)) {
    const int64_t i = saturating_cast<int64_t>(std::floor(u * static_cast<float>(n)));
    return static_cast<uint16_t>(std::clamp<int64_t>(i, 0, static_cast<int64_t>(n) - 1));
  }
  float t = u * total;
  for (size_t i = 0; i < n; ++i) {
    t -= positive_weight(weights[i]);
    if (t < 0.0f) return static_cast<uint16_t>(i);
  }
  return static_cast<uint16_t>(n - 1);
}

// ---------------------------------------------------------------------------------------------
// candidates

std::vector<std::vector<uint64_t>> count_bands(const ScatterInput& in, std::span<const LayerScatter> layers) {
  if (in.width == 0 || in.depth == 0 || layers.empty()) return {};
  const uint32_t bands = band_count(in.depth);
  std::vector<std::vector<uint64_t>> counts(bands, std::vector<uint64_t>(layers.size(), 0));
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0, bands, 1), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t b = r.begin(); b != r.end(); ++b) {
      for_each_qualifying(in, layers, b, [&](uint32_t, size_t l, StackSpan) { ++counts[b][l]; });
    }
  });
  return counts;
}

std::vector<std::vector<Cand>> collect_cands(const ScatterInput& in, std::span<const LayerScatter> layers) {
  std::vector<std::vector<Cand>> out(layers.size());
  const auto counts = count_bands(in, layers);
  if (counts.empty()) return out;
  const uint32_t bands = static_cast<uint32_t>(counts.size());

  // Exact buffers, cut into per-band slices by the running totals in band order.
  std::vector<std::vector<uint64_t>> starts(bands, std::vector<uint64_t>(layers.size(), 0));
  for (size_t l = 0; l < layers.size(); ++l) {
    uint64_t total = 0;
    for (uint32_t b = 0; b < bands; ++b) {
      starts[b][l] = total;
      total += counts[b][l];
    }
    out[l].resize(total);
  }

  tbb::parallel_for(tbb::blocked_range<uint32_t>(0, bands, 1), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t b = r.begin(); b != r.end(); ++b) {
      std::vector<uint64_t> next = starts[b];
      for_each_qualifying(in, layers, b, [&](uint32_t cell, size_t l, StackSpan stack) {
        out[l][next[l]++] = make_cand(in, layers[l], static_cast<uint32_t>(l + 1), cell, stack);
      });
      for (size_t l = 0; l < layers.size(); ++l) {
        assert(next[l] == starts[b][l] + counts[b][l] && "fill pass met other cells than the count pass");
      }
    }
  });

  const uint64_t width = in.width;
  for (auto& list : out) {
    tbb::parallel_sort(list.begin(), list.end(),
                       [width](const Cand& a, const Cand& b) { return sort_key(a, width) < sort_key(b, width); });
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// acceptance

ScatterResult accept_cands(std::span<const LayerScatter> layers, std::span<const std::vector<Cand>> cands) {
  assert(layers.size() == cands.size());
  ScatterResult result;
  result.free_slots.assign(layers.size() + 1, 0);

  bool any = false;
  int64_t x_min = 0, x_max = 0, z_min = 0, z_max = 0;
  for (const auto& list : cands) {
    for (const Cand& c : list) {
      if (!any) {
        x_min = x_max = c.x;
        z_min = z_max = c.z;
        any = true;
      }
      x_min = std::min<int64_t>(x_min, c.x);
      x_max = std::max<int64_t>(x_max, c.x);
      z_min = std::min<int64_t>(z_min, c.z);
      z_max = std::max<int64_t>(z_max, c.z);
    }
  }
  if (!any) return result;

  const int64_t margin = std::max<int32_t>(footprint_reach(layers), 0);
  OccupancyGrid grid(x_min - margin, z_min - margin, static_cast<uint64_t>(x_max - x_min + 2 * margin + 1),
                     static_cast<uint64_t>(z_max - z_min + 2 * margin + 1));

  for (size_t k = 0; k < layers.size(); ++k) {
    if (k > 0) grid.next_layer();
    const LayerScatter& layer = layers[k];
    const uint8_t d = static_cast<uint8_t>(k + 1);
    for (const Cand& c : cands[k]) {
      const Shape& s = layer.shapes[c.entry][c.rotation];
      const int64_t gx0 = int64_t{c.x} - grid.corner_x() + s.off_x;
      const int64_t gz0 = int64_t{c.z} - grid.corner_z() + s.off_z;
      if (grid.collides(s, gx0, gz0, c.base_y)) continue;
      ++result.free_slots[d];
      const float u = draw_unit(d, kSaltDensity, static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.z));
      const bool placed = (static_cast<float>(c.alpha) / 255.0f) * layer.density > u;
      grid.mark(s, gx0, gz0, c.base_y, placed);
      if (placed) result.samples.push_back({c.entry, c.x, c.z, d, c.rotation, c.trunk});
    }
  }
  return result;
}

ScatterResult object_samples_with_slots(const ScatterInput& in) {
  const std::vector<LayerScatter> layers = prepare_layers(in.layers);
  const auto cands = collect_cands(in, layers);
  return accept_cands(layers, cands);
}

// ---------------------------------------------------------------------------------------------
// combined layers and placements

bool needs_object_fold(const StackGrid& combined_grid, std::span<const CombinedLayer> combined) {
  if (combined_grid.entries() == 0) return false;
  for (const CombinedLayer& cl : combined) {
    for (const CombinedRef& ref : cl.components) {
      const auto* s = std::get_if<combined_ref::Stack>(&ref);
      if (s && s->kind == LayerKind::Object && s->id != 0) return true;
    }
  }
  return false;
}

FoldedGrid fold_combined_objects(const StackGrid& object_grid, const StackGrid& combined_grid,
                                 std::span<const CombinedLayer> combined, size_t object_layer_count, uint64_t width,
                                 uint64_t depth) {
  FoldedGrid out{object_grid, false};
  if (!needs_object_fold(combined_grid, combined)) return out;
  // Cells of the combined grid name the same cells as the object grid only when both have the
  // map's width; a grid of another shape holds nothing that can be mapped.
  if (combined_grid.width() != width) return out;
  if (out.grid.width() != width || out.grid.depth() != depth) {
    if (out.grid.entries() != 0) return out;
    out.grid.clear();
    out.grid.fit(static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  }
  const uint64_t cells = width * depth;
  for (const GridCell& cell : combined_grid.iter()) {
    if (cell.cell >= cells) continue;
    for (const LayerInst& inst : cell.stack) {
      if (inst.id == 0 || inst.id > combined.size()) continue;
      for (const CombinedRef& ref : combined[inst.id - 1].components) {
        const auto* s = std::get_if<combined_ref::Stack>(&ref);
        if (!s || s->kind != LayerKind::Object || s->id == 0 || s->id > object_layer_count) continue;
        out.grid.add_layer(cell.cell, s->id, inst.alpha);
        out.folded = true;
      }
    }
  }
  return out;
}

std::vector<Placement> to_placements(std::span<const ObjectSample> samples, std::span<const ObjectLayer> layers,
                                     uint64_t width, HeightReader heights) {
  // Per layer, the usable entries' schematics, so each sample finds its own in constant time.
  std::vector<std::vector<const Schematic*>> usable(layers.size());
  for (size_t k = 0; k < layers.size(); ++k) {
    for (const SchematicEntry& e : layers[k].schematics) {
      if (e.schematic) usable[k].push_back(e.schematic.get());
    }
  }
  std::vector<Placement> out;
  out.reserve(samples.size());
  for (const ObjectSample& s : samples) {
    if (s.layer_id == 0 || s.layer_id > layers.size()) continue;
    const auto& list = usable[s.layer_id - 1];
    if (s.entry >= list.size()) continue;
    const auto& origin = list[s.entry]->origin;
    const uint64_t cell = static_cast<uint64_t>(s.z) * width + static_cast<uint64_t>(s.x);
    Placement p;
    p.entry = s.entry;
    p.x = clamp_i32(int64_t{s.x} - origin[0]);
    p.y = clamp_i32(int64_t{block_height(heights(cell))} - origin[1]);
    p.z = clamp_i32(int64_t{s.z} - origin[2]);
    p.layer_id = s.layer_id;
    p.trunk = s.trunk;
    out.push_back(p);
  }
  return out;
}

}  // namespace quarrend::core::objects
