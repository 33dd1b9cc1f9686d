// The sink writer: the plan of the sinks, the pieces of the map and the pass over one piece.
//
// Sections: 1. the plan · 2. one piece · 3. the writer
#include "core/node_eval/sink_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/edit/compact_stacks.hpp"
#include "core/project/water_level.hpp"
#include "core/node_eval/source.hpp"
#include "core/numeric.hpp"
#include "core/project/batched_access.hpp"
#include "core/store/residency.hpp"
#include "core/store/tile_store.hpp"

namespace quarrend::core::sink_writer {
namespace {

using K = NodeKindIndex;
using Mask = NodeValue::Mask;
constexpr uint64_t kSide = Tile::kSide;
// Dense pieces are a tile wide and this many rows deep (whole stack blocks): enough pieces for
// every core to keep busy to the end, each still writing blocks no other piece touches.
constexpr uint64_t kDenseRows = 4 * StackGrid::kBlockSide;
static_assert(kSide % kDenseRows == 0);

void add_done(ProgressPair* progress, uint64_t n) {
  if (progress != nullptr) progress->first.fetch_add(n, std::memory_order_relaxed);
}

// ---- 1. the plan -----------------------------------------------------------------------------------

// One sink as the pieces apply it, with what it needs decided once on the caller's thread.
struct Step {
  const EvalSink* sink = nullptr;
  K kind = K::Remove;
  uint8_t id = 0;                 // the material index, biome, layer or annotation id
  std::optional<LayerKind> grid;  // the layer sinks' and the annotations' stack grid
  std::vector<LayerCat> cats;     // Remove: the categories cleared, in order
  std::optional<uint8_t> layer;   // Remove of one layer only
  std::optional<TerrainBand> band;  // tested row by row instead of a mask (dense, full resolution)
};

// The stack grid and the id of a layer or annotation sink.
std::optional<std::pair<LayerKind, uint8_t>> layer_sink(const NodeKind& kind) {
  switch (kind.kind()) {
    case K::ApplyCover: return std::pair{LayerKind::GroundCover, kind.get<kinds::ApplyCover>()->id};
    case K::ApplyObject: return std::pair{LayerKind::Object, kind.get<kinds::ApplyObject>()->id};
    case K::ApplyResource: return std::pair{LayerKind::Resource, kind.get<kinds::ApplyResource>()->id};
    case K::ApplyFeature: return std::pair{LayerKind::Feature, kind.get<kinds::ApplyFeature>()->id};
    case K::ApplyCombined: return std::pair{LayerKind::Combined, kind.get<kinds::ApplyCombined>()->id};
    case K::ApplyAnnotation: return std::pair{LayerKind::Annotation, kind.get<kinds::ApplyAnnotation>()->id};
    default: return std::nullopt;
  }
}

void plan_remove(TerrainProject& p, const EvalSink& s, Step& step) {
  const RemoveTarget& target = s.kind.get<kinds::Remove>()->target;
  if (std::holds_alternative<remove_target::All>(target)) {
    step.cats.assign(kLayerCats.begin(), kLayerCats.end());
  } else if (const auto* c = std::get_if<remove_target::Category>(&target)) {
    step.cats = {c->cat};
  } else {
    const LayerRef& ref = std::get<remove_target::Layer>(target).ref;
    step.cats = {ref.cat};
    step.layer = ref.index;
  }
  // Sized here, not in the pieces; a grid without blocks holds nothing to remove.
  for (const LayerCat cat : step.cats) {
    if (const std::optional<LayerKind> k = stack_kind(cat)) (void)p.stack_grid_mut(*k);
  }
}

// The sinks in the order the pieces apply them: every Remove first, then the others in graph
// order. Sinks whose mask does not fit the grid, materials that cannot be resolved and layer id 0
// drop out (their progress step still counts). Materials are resolved here, in that order, so the
// material list grows as a sink-by-sink walk would grow it.
std::vector<Step> plan(const GraphEval& eval, TerrainProject& p, uint64_t grid_cells, ProgressPair* progress,
                       const MaterialResolver& resolve) {
  std::vector<Step> steps;
  for (const bool removes : {true, false}) {
    for (const EvalSink& s : eval.sinks) {
      const K k = s.kind.kind();
      if ((k == K::Remove) != removes) continue;
      add_done(progress, 1);
      const bool usable = s.band ? eval.step == 1 && p.planes.dense() != nullptr : s.mask.size() == grid_cells;
      if (!usable) continue;
      Step step;
      step.sink = &s;
      step.kind = k;
      step.band = s.band;
      if (k == K::Remove) {
        plan_remove(p, s, step);
      } else if (k == K::ApplyMaterial) {
        const MaterialValue v = s.material ? *s.material : MaterialValue{MaterialIndex{s.kind.get<kinds::ApplyMaterial>()->id}};
        const std::optional<uint8_t> index = resolve(p, v);
        if (!index) continue;
        step.id = *index;
      } else if (k == K::ApplyBiome) {
        step.id = s.kind.get<kinds::ApplyBiome>()->id;
      } else if (k != K::ApplyWater) {
        const auto layer = layer_sink(s.kind);
        if (!layer || layer->second == 0) continue;  // ApplyHeight and ExportHeightmap act through the heights
        step.grid = layer->first;
        step.id = layer->second;
        p.stack_grid_mut(layer->first).allocate_blocks();  // pieces write blocks of their own
      }
      steps.push_back(std::move(step));
    }
  }
  return steps;
}

// ---- 2. one piece ----------------------------------------------------------------------------------

// The planes of one piece of the map as its pass sees them. `at(x, z)` of a map cell inside the
// piece is its offset in the arrays.
struct PieceCells {
  uint64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  uint64_t stride = 0;
  // Reads: the piece's own cells, or a blank stand-in's when its tile cannot be loaded. They alias
  // the writes, so a sink sees what earlier sinks wrote, as in a walk cell by cell.
  const float* heights = nullptr;
  const uint8_t* surface = nullptr;
  const uint8_t* biome = nullptr;
  // Writes: all null when the tile cannot be loaded, and the writes are dropped.
  float* w_heights = nullptr;
  uint8_t* w_surface = nullptr;
  int16_t* w_water = nullptr;
  uint8_t* w_fluid = nullptr;
  uint8_t* w_biome = nullptr;

  bool writable() const { return w_heights != nullptr; }
  size_t at(uint64_t x, uint64_t z) const { return (x - x0) + (z - z0) * stride; }
};

void point_at_tile(PieceCells& c, Tile& t) {
  c.stride = kSide;
  c.heights = c.w_heights = t.heights.data();
  c.surface = c.w_surface = t.surface.data();
  c.biome = c.w_biome = t.biome.data();
  c.w_water = t.water.data();
  c.w_fluid = t.fluid.data();
}

void point_at_dense(PieceCells& c, DensePlanes& d, uint64_t width) {
  const uint64_t o = c.x0 + c.z0 * width;
  c.stride = width;
  c.heights = c.w_heights = d.heights.data() + o;
  c.surface = c.w_surface = d.surface.data() + o;
  c.biome = c.w_biome = d.biome.data() + o;
  c.w_water = d.water.data() + o;
  c.w_fluid = d.fluid.data() + o;
}

void point_at_blank(PieceCells& c) {
  const Tile& blank = residency::fallback();
  c.stride = kSide;
  c.heights = blank.heights.data();
  c.surface = blank.surface.data();
  c.biome = blank.biome.data();
}

struct PieceResult {
  bool changed = false;
  bool heights_written = false;
  bool planes_written = false;  // the tile is dirty
  uint64_t lost = 0;
  MinMax range;  // of the heights written
  std::array<int64_t, kLayerKindCount> entries{};  // stack entries added less those emptied
};

// The sinks and the heights applied to one piece.
class PiecePass {
 public:
  PiecePass(const GraphEval& eval, TerrainProject& p, const PieceCells& c, bool count_lost)
      : eval_(eval), p_(p), c_(c), grid_(p.width, p.depth, eval.step), count_lost_(count_lost) {}

  PieceResult run(const std::vector<Step>& steps) {
    for (const Step& s : steps) apply(s);
    heights();
    return r_;
  }

 private:
  // A cell of an unreadable tile is about to be written: counted once however often.
  void note(uint64_t x, uint64_t z) {
    if (!count_lost_) return;
    if (seen_.empty()) seen_.assign(kSide * kSide, false);
    const size_t j = (x - c_.x0) + (z - c_.z0) * kSide;
    if (seen_[j]) return;
    seen_[j] = true;
    ++r_.lost;
  }

  // Row z of a full-resolution step's mask over the piece's columns: the mask's own, or its band
  // tested on the piece's heights, which still hold the terrain the evaluation read (the heights
  // are written after every sink). The row lasts until the next call.
  const uint8_t* mask_row(const Step& s, uint64_t z) {
    if (!s.band) return s.sink->mask.data() + z * grid_.gw + c_.x0;
    const uint64_t n = c_.x1 - c_.x0;
    band_row_.resize(n);
    uint8_t* dst = band_row_.data();
    const float* h = c_.heights + c_.at(c_.x0, z);
    const float lo = s.band->lo, hi = s.band->hi;
    // As the Altitude rule tests it: both comparisons, without a branch (false for NaN).
    for (uint64_t x = 0; x < n; ++x) dst[x] = static_cast<uint8_t>((lo <= h[x]) & (h[x] <= hi));
    return dst;
  }

  // fn(cell index, piece offset, grid sample) for every cell of the piece the step's mask selects,
  // in increasing cell index. Each row's selected cells are listed first without a branch per
  // cell: a mask with no long runs would otherwise cost a mispredicted branch at most of its cells.
  template <class Fn>
  void selected(const Step& step, const Fn& fn) {
    const uint64_t s = grid_.step, w = p_.width, x0 = c_.x0, n = c_.x1 - c_.x0;
    const uint8_t* m = step.sink->mask.data();
    picked_.resize(n);
    uint32_t* picked = picked_.data();
    for (uint64_t z = c_.z0; z < c_.z1; ++z) {
      const uint64_t row = (z / s) * grid_.gw;
      size_t k = 0;
      if (s == 1) {
        const uint8_t* r = mask_row(step, z);
        for (uint64_t x = 0; x < n; ++x) {
          picked[k] = static_cast<uint32_t>(x);
          k += r[x] != 0;
        }
      } else {
        for (uint64_t x = 0; x < n; ++x) {
          picked[k] = static_cast<uint32_t>(x);
          k += m[row + (x0 + x) / s] != 0;
        }
      }
      for (size_t j = 0; j < k; ++j) {
        const uint64_t x = x0 + picked[j];
        note(x, z);
        fn(x + z * w, c_.at(x, z), s == 1 ? row + x : row + x / s);
      }
    }
  }

  // A plane sink on a writable piece at full resolution: `v` into every cell the mask selects,
  // row by row without a branch per cell (each cell keeps or takes the value). False when the
  // piece needs the cell-by-cell walk.
  bool fill_where(const Step& step, uint8_t* plane, uint8_t v) {
    if (!c_.writable() || count_lost_ || grid_.step != 1) return false;
    const uint64_t n = c_.x1 - c_.x0;
    uint8_t any = 0;
    for (uint64_t z = c_.z0; z < c_.z1; ++z) {
      const uint8_t* m = mask_row(step, z);
      uint8_t* dst = plane + c_.at(c_.x0, z);
      uint8_t seen = 0;
      for (uint64_t x = 0; x < n; ++x) {
        dst[x] = m[x] != 0 ? v : dst[x];
        seen |= m[x];
      }
      any |= seen;
    }
    if (any != 0) r_.changed = r_.planes_written = true;
    return true;
  }

  StackGrid& grid(LayerKind k) { return p_.stacks[index_of(k)]; }
  void put(LayerKind k, uint64_t cell, StackSpan stack) {
    r_.entries[index_of(k)] += grid(k).put(static_cast<uint32_t>(cell), stack);
  }
  template <class T>
  void write(T* plane, size_t j, T v) {
    if (plane == nullptr) return;
    plane[j] = v;
    r_.planes_written = true;
  }

  void apply(const Step& s) {
    switch (s.kind) {
      case K::Remove:
        selected(s, [&](uint64_t i, size_t j, uint64_t) { r_.changed |= remove(s, i, j); });
        return;
      case K::ApplyMaterial:
        if (fill_where(s, c_.w_surface, s.id)) return;
        selected(s, [&](uint64_t, size_t j, uint64_t) {
          write(c_.w_surface, j, s.id);
          r_.changed = true;
        });
        return;
      case K::ApplyBiome:
        if (fill_where(s, c_.w_biome, s.id)) return;
        selected(s, [&](uint64_t, size_t j, uint64_t) {
          write(c_.w_biome, j, s.id);
          r_.changed = true;
        });
        return;
      case K::ApplyWater: return water(s);
      case K::ApplyAnnotation: return annotate(s);
      default: return layer(s);
    }
  }

  // What remove_at does to one cell, on the piece's planes.
  bool remove(const Step& s, uint64_t i, size_t j) {
    bool removed = false;
    for (const LayerCat cat : s.cats) {
      if (cat == LayerCat::Material || cat == LayerCat::Biome) {
        const bool material = cat == LayerCat::Material;
        const uint8_t v = material ? c_.surface[j] : c_.biome[j];
        if (v == 0 || (s.layer && v != *s.layer)) continue;
        write(material ? c_.w_surface : c_.w_biome, j, uint8_t{0});
        removed = true;
        continue;
      }
      const LayerKind k = *stack_kind(cat);
      const StackSpan stack = grid(k).get(static_cast<uint32_t>(i));
      if (!s.layer) {
        if (stack.empty()) continue;
        put(k, i, {});
        removed = true;
        continue;
      }
      if (std::none_of(stack.begin(), stack.end(), [&](const LayerInst& l) { return l.id == *s.layer; })) continue;
      LayerStack kept;
      for (const LayerInst& l : stack) {
        if (l.id != *s.layer) kept.push_back(l);
      }
      put(k, i, kept.span());
      removed = true;
    }
    return removed;
  }

  static uint8_t alpha_byte(const std::optional<NodeValue::Scalar>& alpha, uint64_t g) {
    if (!alpha) return 255;
    const float v = g < alpha->size() ? (*alpha)[g] : 0.0f;
    if (std::isnan(v)) return 0;
    return round_saturating<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
  }

  // Appends the layer, or raises the alpha of the instance already there (never lowers it).
  void layer(const Step& s) {
    selected(s, [&](uint64_t i, size_t, uint64_t g) {
      const uint8_t a = alpha_byte(s.sink->alpha, g);
      if (a == 0) return;
      r_.changed = true;
      const StackSpan now = grid(*s.grid).get(static_cast<uint32_t>(i));
      if (now.empty()) {  // most cells of a fresh layer: nothing to look through
        const LayerInst inst{s.id, a};
        put(*s.grid, i, StackSpan(&inst, 1));
        return;
      }
      LayerStack stack(now);
      auto it = std::find_if(stack.begin(), stack.end(), [&](const LayerInst& l) { return l.id == s.id; });
      if (it != stack.end()) {
        it->alpha = std::max(it->alpha, a);
      } else {
        stack.push_back({s.id, a});
      }
      put(*s.grid, i, stack.span());
    });
  }

  // An annotation replaces whatever the cell was annotated with.
  void annotate(const Step& s) {
    const LayerInst mark{s.id, 255};
    selected(s, [&](uint64_t i, size_t, uint64_t) {
      r_.changed = true;
      const StackSpan now = grid(LayerKind::Annotation).get(static_cast<uint32_t>(i));
      if (now.size() == 1 && now[0] == mark) return;
      put(LayerKind::Annotation, i, StackSpan(&mark, 1));
    });
  }

  void water(const Step& s) {
    const EvalSink& sink = *s.sink;
    const float depth_param = sink.kind.get<kinds::ApplyWater>()->depth;
    const int16_t level = p_.water_level;
    const int16_t clamped = std::clamp<int16_t>(level, -5000, 5000);
    const int16_t drained = drained_mark(clamped);
    selected(s, [&](uint64_t, size_t j, uint64_t g) {
      const float d = sink.depth && g < sink.depth->size() ? (*sink.depth)[g] : depth_param;
      // The heights are written after every sink: the base is the terrain before the bake.
      const float b = sink.base && g < sink.base->size() ? (*sink.base)[g] : c_.heights[j];
      int16_t w;
      if (d > 0.0f) {
        w = saturating_cast<int16_t>(std::floor(b + d));
      } else {
        const int16_t r = round_saturating<int16_t>(b);
        w = r < level ? drained : static_cast<int16_t>(0x8000);
      }
      write(c_.w_water, j, w);
      write(c_.w_fluid, j, uint8_t{0});
      r_.changed = true;
    });
  }

  // The folded heights, written where they differ bit for bit from the cell's.
  void heights() {
    if (!eval_.height_folds.empty()) {
      // Left to the writer on dense planes at full resolution only, where pieces are writable.
      if (grid_.step == 1 && c_.writable() && !count_lost_) heights_in_rows([&](uint64_t z) { return folded_row(z); });
      return;
    }
    if (!eval_.height || eval_.height->size() != grid_.n) return;
    const HeightField& h = *eval_.height;
    const uint64_t s = grid_.step;
    if (s == 1 && c_.writable() && !count_lost_) {
      return heights_in_rows([&](uint64_t z) { return h.data() + z * grid_.gw + c_.x0; });
    }
    for (uint64_t z = c_.z0; z < c_.z1; ++z) {
      const uint64_t row = (z / s) * grid_.gw;
      for (uint64_t x = c_.x0; x < c_.x1; ++x) {
        note(x, z);  // compared with a stand-in when unreadable, so its write counts as lost
        const float v = h[s == 1 ? row + x : row + x / s];
        const size_t j = c_.at(x, z);
        if (std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(c_.heights[j])) continue;
        write(c_.w_heights, j, v);
        if (c_.writable()) r_.range.take(v);
        r_.heights_written = true;
      }
    }
  }

  // Row z of the heights after the folds left to the writer, over the piece's columns, as the
  // evaluation folds them: from the terrain before the bake, each fold's band tested on that
  // terrain, each result clamped to the height range (NaN stays NaN). The row lasts until the
  // next call.
  const float* folded_row(uint64_t z) {
    const uint64_t n = c_.x1 - c_.x0;
    fold_row_.resize(n);
    float* out = fold_row_.data();
    const float* t = c_.heights + c_.at(c_.x0, z);
    std::copy(t, t + n, out);
    const float lo = static_cast<float>(p_.min_height), hi = static_cast<float>(p_.max_height);
    for (const HeightFold& f : eval_.height_folds) {
      const float bl = f.band.lo, bh = f.band.hi;
      const bool add = f.add;
      for (uint64_t x = 0; x < n; ++x) {
        const float v = static_cast<float>((bl <= t[x]) & (t[x] <= bh));
        const float h = add ? out[x] + v : v;
        out[x] = h < lo ? lo : (h > hi ? hi : h);
      }
    }
    return out;
  }

  // The folded heights at full resolution on a writable piece, without a branch per cell: every
  // cell takes its folded height (one whose bits are the same keeps them), and the range grows by
  // the cells that changed, as MinMax::take would grow it (NaN skipped). `row_of(z)` gives row z
  // of the folded heights over the piece's columns.
  template <class RowOf>
  void heights_in_rows(const RowOf& row_of) {
    const uint64_t n = c_.x1 - c_.x0;
    float lo = r_.range.min, hi = r_.range.max;
    bool any = false;
    for (uint64_t z = c_.z0; z < c_.z1; ++z) {
      const float* src = row_of(z);
      float* dst = c_.w_heights + c_.at(c_.x0, z);
      bool row_changed = false;
      for (uint64_t x = 0; x < n; ++x) {
        const float v = src[x];
        const bool changed = std::bit_cast<uint32_t>(v) != std::bit_cast<uint32_t>(dst[x]);
        row_changed |= changed;
        lo = (changed & (v < lo)) ? v : lo;
        hi = (changed & (v > hi)) ? v : hi;
        dst[x] = v;
      }
      any |= row_changed;
    }
    r_.range.min = lo;
    r_.range.max = hi;
    if (any) r_.heights_written = r_.planes_written = true;
  }

  const GraphEval& eval_;
  TerrainProject& p_;
  PieceCells c_;
  EvalGrid grid_;
  bool count_lost_;
  std::vector<bool> seen_;
  std::vector<uint32_t> picked_;  // a row's selected cells, by offset in the piece
  std::vector<uint8_t> band_row_;  // a band step's mask row (mask_row)
  std::vector<float> fold_row_;    // a row of the folds left to the writer (folded_row)
  PieceResult r_;
};

// Whether any step selects a cell of the piece: a piece that nothing writes is not loaded.
bool piece_written(const std::vector<Step>& steps, const EvalGrid& grid, const PieceCells& c) {
  const uint64_t s = grid.step;
  const uint64_t gx0 = c.x0 / s, gx1 = (c.x1 - 1) / s + 1;
  for (const Step& step : steps) {
    if (step.band) return true;  // only tested on the piece's own heights
    const Mask& m = step.sink->mask.get();
    for (uint64_t gz = c.z0 / s; gz <= (c.z1 - 1) / s; ++gz) {
      const auto row = m.begin() + static_cast<ptrdiff_t>(gz * grid.gw);
      if (std::any_of(row + static_cast<ptrdiff_t>(gx0), row + static_cast<ptrdiff_t>(gx1), [](uint8_t v) { return v != 0; })) {
        return true;
      }
    }
  }
  return false;
}

PieceResult write_piece(const GraphEval& eval, TerrainProject& p, const std::vector<Step>& steps, PieceCells c,
                        uint64_t tx, uint64_t tz, bool eval_faulted) {
  const EvalGrid grid(p.width, p.depth, eval.step);
  const bool heights = eval.height && eval.height->size() == grid.n;
  if (DensePlanes* d = p.planes.dense()) {
    point_at_dense(c, *d, p.width);
    return PiecePass(eval, p, c, false).run(steps);
  }
  if (!heights && !eval_faulted && !piece_written(steps, grid, c)) return {};
  TileStore& store = *p.planes.store();
  Result<TileHandle> h = store.get_or_fault(tx, tz);
  if (!h) {
    residency::report_fault(batch_detail::kWrite, h.error());
    point_at_blank(c);
    PieceResult r = PiecePass(eval, p, c, true).run(steps);
    if (eval_faulted) r.lost = (c.x1 - c.x0) * (c.z1 - c.z0);  // stand-ins may have reached any of them
    return r;
  }
  PieceResult r;
  {
    std::unique_lock lock((*h)->lock);
    point_at_tile(c, (*h)->tile);
    r = PiecePass(eval, p, c, false).run(steps);
    if (r.planes_written) (*h)->tile.dirty = true;
  }
  if (!r.range.is_empty()) {
    store.grow_minmax(c.x0, c.z0, r.range.min);
    store.grow_minmax(c.x0, c.z0, r.range.max);
  }
  return r;
}

}  // namespace

// ---- 3. the writer ---------------------------------------------------------------------------------

BakeOutcome write(const GraphEval& eval, TerrainProject& p, ProgressPair* progress, bool eval_faulted,
                  const MaterialResolver& resolve) {
  const EvalGrid grid(p.width, p.depth, eval.step);
  const std::vector<Step> steps = plan(eval, p, grid.n, progress, resolve);
  const uint64_t rows = p.planes.dense() != nullptr ? kDenseRows : kSide;
  const uint64_t px = (p.width + kSide - 1) / kSide, pz = (p.depth + rows - 1) / rows;
  std::vector<PieceResult> results(px * pz);
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, px * pz, 1), [&](const tbb::blocked_range<uint64_t>& r) {
    for (uint64_t k = r.begin(); k < r.end(); ++k) {
      const uint64_t tx = k % px, tz = k / px;
      PieceCells c;
      c.x0 = tx * kSide;
      c.z0 = tz * rows;
      c.x1 = std::min(p.width, c.x0 + kSide);
      c.z1 = std::min(p.depth, c.z0 + rows);
      results[k] = write_piece(eval, p, steps, c, tx, tz, eval_faulted);
    }
  });
  BakeOutcome out;
  std::array<int64_t, kLayerKindCount> entries{};
  bool heights_written = false;
  for (const PieceResult& r : results) {
    out.changed |= r.changed;
    out.lost_writes += r.lost;
    heights_written |= r.heights_written;
    for (size_t k = 0; k < entries.size(); ++k) entries[k] += r.entries[k];
  }
  for (size_t k = 0; k < entries.size(); ++k) {
    if (entries[k] != 0) p.stacks[k].adjust_entries(entries[k]);
  }
  if (heights_written) {
    p.range_dirty = true;
    out.changed = true;
  }
  if (out.changed) compact_stacks(p);
  add_done(progress, 1);
  return out;
}

}  // namespace quarrend::core::sink_writer
