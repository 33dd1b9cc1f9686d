#include "core/edit/brush_ops.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <tuple>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

#include "core/edit/box_mean.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/numeric.hpp"
#include "core/project/batched_access.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"

namespace quarrend::core::brush_ops {
namespace {

// The footprint weight grid of the last (brush, radius, angle) gathered: (2h + 1)² weights,
// row-major over offsets -h..h.
struct BrushWeightCache {
  std::vector<float> weights;
  uint64_t brush_id = 0;
  uint64_t radius = 0;
  int32_t angle_key = 0;
};

struct WeightCacheSlot {
  std::mutex lock;
  std::optional<BrushWeightCache> entry;
};

WeightCacheSlot& weight_cache() {
  static WeightCacheSlot slot;
  return slot;
}

// Grids beyond this many weights (a radius far past any map) are not built: their weights are
// computed cell by cell over the clipped square instead, so a hostile radius cannot allocate a
// square larger than the map.
constexpr uint64_t kMaxCachedWeights = uint64_t{1} << 24;

struct Range {
  int64_t lo, hi;  // inclusive; empty when lo > hi
};

// [c - h, c + h] clipped to [0, size - 1], computed without overflow whatever c and h are.
Range clip(int64_t c, uint64_t h, uint64_t size) {
  const __int128 lo = static_cast<__int128>(c) - static_cast<__int128>(h);
  const __int128 hi = static_cast<__int128>(c) + static_cast<__int128>(h);
  const __int128 top = static_cast<__int128>(size) - 1;
  if (hi < 0 || lo > top || size == 0) return {1, 0};
  return {static_cast<int64_t>(std::max<__int128>(lo, 0)), static_cast<int64_t>(std::min(hi, top))};
}

bool passes(const TerrainProject& project, uint64_t x, uint64_t z, const brush::ConstraintSet& constraints) {
  return brush::cell_passes(project, x, z, constraints);
}

std::pair<float, float> bounds(const TerrainProject& project) {
  return {static_cast<float>(project.min_height), static_cast<float>(project.max_height)};
}

// A strength or delta that is not a number changes nothing (rather than writing NaN heights).
float or_zero(float v) { return std::isnan(v) ? 0.0f : v; }

float clamp_height(float v, std::pair<float, float> b) { return std::min(std::max(v, b.first), b.second); }

// The current heights of the listed cells, read a tile run at a time.
std::vector<float> read_heights(const TerrainProject& project, std::span<const CellWeight> cells) {
  std::vector<uint64_t> index(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) index[i] = cells[i].x + cells[i].z * project.width;
  std::vector<float> out(cells.size());
  (void)read_cells<plane_batch::Heights>(project, index, [&](size_t k, float h) { out[k] = h; });
  return out;
}

// Writes value(i) into the height of cells[i], in list order (a cell listed twice ends with its
// later value), as the batched cell write does; returns the entries dropped because their tile
// could not be loaded.
template <class Value>
uint64_t write_dab(TerrainProject& project, std::span<const CellWeight> cells, const Value& value) {
  if (DensePlanes* d = project.planes.dense()) {
    float* heights = d->heights.data();
    const uint64_t w = project.width;
    for (size_t i = 0; i < cells.size(); ++i) heights[cells[i].x + cells[i].z * w] = value(i);
    return 0;
  }
  // The cells' coordinates give their tile and place in it without a division by the width.
  return write_tile_runs<plane_batch::Heights>(*project.planes.store(), cells.size(), [&](size_t i) {
    const CellWeight& c = cells[i];
    return std::tuple(c.x >> Tile::kShift, c.z >> Tile::kShift,
                      Tile::index(c.x & (Tile::kSide - 1), c.z & (Tile::kSide - 1)), value(i));
  });
}

uint64_t write_heights(TerrainProject& project, std::span<const CellWeight> cells, const std::vector<float>& values) {
  return write_dab(project, cells, [&](size_t i) { return values[i]; });
}

// The heights of the w × h rectangle at (x0, z0) into `out`, row-major; on paged planes each tile
// the rectangle meets is taken once (a tile that cannot be loaded reads blank, as a cell read of it
// would).
void read_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, size_t w, size_t h, float* out) {
  if (const DensePlanes* d = project.planes.dense()) {
    const float* src = d->heights.data();
    for (size_t r = 0; r < h; ++r) std::copy_n(src + (z0 + r) * project.width + x0, w, out + r * w);
    return;
  }
  TileStore& store = *project.planes.store();
  const uint64_t tx0 = x0 >> Tile::kShift, tx1 = (x0 + w - 1) >> Tile::kShift;
  const uint64_t tz0 = z0 >> Tile::kShift, tz1 = (z0 + h - 1) >> Tile::kShift;
  const uint64_t across = tx1 - tx0 + 1;
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, across * (tz1 - tz0 + 1), 1), [&](const tbb::blocked_range<uint64_t>& r) {
    for (uint64_t t = r.begin(); t < r.end(); ++t) {
      const uint64_t tx = tx0 + t % across, tz = tz0 + t / across;
      const uint64_t cx0 = std::max(x0, tx << Tile::kShift), cx1 = std::min<uint64_t>(x0 + w, (tx + 1) << Tile::kShift);
      const uint64_t cz0 = std::max(z0, tz << Tile::kShift), cz1 = std::min<uint64_t>(z0 + h, (tz + 1) << Tile::kShift);
      const TileReading reading(store, tx, tz);
      const float* heights = reading.tile().heights.data();
      for (uint64_t z = cz0; z < cz1; ++z) {
        const float* row = heights + Tile::index(cx0 & (Tile::kSide - 1), z & (Tile::kSide - 1));
        std::copy_n(row, cx1 - cx0, out + (z - z0) * w + (cx0 - x0));
      }
    }
  });
}

}  // namespace

float rotated_weight(const brush::Brush& brush, uint64_t radius, float angle, int64_t dx, int64_t dz) {
  const float r = static_cast<float>(std::max<uint64_t>(radius, 1));
  const float s = std::sin(angle), c = std::cos(angle);
  const float a = static_cast<float>(dx) / r;
  const float b = static_cast<float>(dz) / r;
  return brush.weight(c * a + s * b, c * b - s * a);
}

uint64_t half_extent(const brush::Brush& brush, uint64_t radius, float angle) {
  const float r = static_cast<float>(std::max<uint64_t>(radius, 1));
  return saturating_cast<uint64_t>(std::ceil(brush.reach_factor(angle) * r));
}

namespace {

// One dab's clipped square and where its weights come from: the cached grid when there is one,
// else each row's weights computed into the caller's buffer.
struct Footprint {
  const brush::Brush* brush = nullptr;
  int64_t cx = 0, cz = 0;
  uint64_t r = 1, h = 0;
  float angle = 0.0f;
  Range xs{1, 0}, zs{1, 0};
  const float* grid = nullptr;  // (2h + 1)² weights, row-major over offsets -h..h
  uint64_t side = 0;

  bool empty() const { return xs.lo > xs.hi || zs.lo > zs.hi; }
  // The weights of cells xs.lo..=xs.hi of row z, in order.
  const float* row(int64_t z, std::vector<float>& buf) const {
    // Offsets from the centre fit 64 bits here: the cell is on the map and within h of it.
    const int64_t dz = static_cast<int64_t>(static_cast<__int128>(z) - cz);
    if (grid) {
      const __int128 at = (dz + static_cast<__int128>(h)) * static_cast<__int128>(side) +
                          (static_cast<__int128>(xs.lo) - cx) + static_cast<__int128>(h);
      return grid + static_cast<size_t>(at);
    }
    buf.resize(static_cast<size_t>(xs.hi - xs.lo + 1));
    for (int64_t x = xs.lo; x <= xs.hi; ++x) {
      const int64_t dx = static_cast<int64_t>(static_cast<__int128>(x) - cx);
      buf[static_cast<size_t>(x - xs.lo)] = rotated_weight(*brush, r, angle, dx, dz);
    }
    return buf.data();
  }
};

// Calls f(footprint) for the dab centred on (cx, cz), holding the weight-grid cache from its
// lookup to the end of f; f is not called when the dab misses the map. Work that f hands to the
// pool is isolated, so that a thread waiting inside takes no outside task that wants the cache.
template <class F>
void with_footprint(const TerrainProject& project, int64_t cx, int64_t cz, uint64_t radius,
                    const brush::Brush& brush, float angle, const F& f) {
  Footprint fp;
  fp.brush = &brush;
  fp.cx = cx;
  fp.cz = cz;
  fp.angle = angle;
  fp.r = std::max<uint64_t>(radius, 1);
  fp.h = half_extent(brush, fp.r, angle);
  fp.xs = clip(cx, fp.h, project.width);
  fp.zs = clip(cz, fp.h, project.depth);
  if (fp.empty()) return;

  const int32_t angle_key = saturating_cast<int32_t>(angle * 1000.0f);
  const uint64_t h = fp.h;
  const bool cacheable = h < (uint64_t{1} << 31) && (2 * h + 1) * (2 * h + 1) <= kMaxCachedWeights;
  WeightCacheSlot& slot = weight_cache();
  std::lock_guard guard(slot.lock);
  if (cacheable) {
    const uint64_t side = 2 * h + 1;
    std::optional<BrushWeightCache>& e = slot.entry;
    if (!(e && e->brush_id == brush.id && e->radius == fp.r && e->angle_key == angle_key &&
          e->weights.size() == side * side)) {
      // The old grid goes first: a radius change would otherwise hold both at once.
      e.reset();
      BrushWeightCache fresh{std::vector<float>(side * side), brush.id, fp.r, angle_key};
      const int64_t hh = static_cast<int64_t>(h);
      tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<int64_t>(-hh, hh + 1, 16), [&](const tbb::blocked_range<int64_t>& rows) {
          for (int64_t dz = rows.begin(); dz < rows.end(); ++dz) {
            float* out = fresh.weights.data() + static_cast<size_t>((dz + hh) * static_cast<int64_t>(side));
            for (int64_t dx = -hh; dx <= hh; ++dx) out[dx + hh] = rotated_weight(brush, fp.r, angle, dx, dz);
          }
        });
      });
      e = std::move(fresh);
    }
    fp.grid = e->weights.data();
    fp.side = side;
  }
  tbb::this_task_arena::isolate([&] { f(std::as_const(fp)); });
}

// Replaces every cell of the dab with a positive weight by value(old height, weight), each from
// its own height before the dab: dense planes a band of rows at a time, paged planes a tile at a
// time under its lock (a tile holding no such cell is not loaded), in parallel. The written
// heights widen each tile's recorded range. Returns the cells dropped because their tile could
// not be loaded.
template <class Value>
uint64_t edit_footprint(TerrainProject& project, const Footprint& fp, const Value& value) {
  const uint64_t lo = static_cast<uint64_t>(fp.xs.lo), hi = static_cast<uint64_t>(fp.xs.hi);
  if (DensePlanes* d = project.planes.dense()) {
    float* heights = d->heights.data();
    const uint64_t width = project.width;
    tbb::parallel_for(tbb::blocked_range<int64_t>(fp.zs.lo, fp.zs.hi + 1, 8), [&](const tbb::blocked_range<int64_t>& rows) {
      std::vector<float> buf;
      for (int64_t z = rows.begin(); z < rows.end(); ++z) {
        const float* weights = fp.row(z, buf) - lo;
        float* row = heights + static_cast<uint64_t>(z) * width;
        for (uint64_t x = lo; x <= hi; ++x) {
          const float w = weights[x];
          if (w > 0.0f) row[x] = value(row[x], w);
        }
      }
    });
    return 0;
  }
  TileStore& store = *project.planes.store();
  const uint64_t zlo = static_cast<uint64_t>(fp.zs.lo), zhi = static_cast<uint64_t>(fp.zs.hi);
  const uint64_t tx0 = lo >> Tile::kShift, tz0 = zlo >> Tile::kShift;
  const uint64_t across = (hi >> Tile::kShift) - tx0 + 1, down = (zhi >> Tile::kShift) - tz0 + 1;
  const auto tiles = [&](const tbb::blocked_range<uint64_t>& r, uint64_t dropped) {
    std::vector<float> buf;
    for (uint64_t t = r.begin(); t < r.end(); ++t) {
      const uint64_t tx = tx0 + t % across, tz = tz0 + t / across;
      const uint64_t x0 = std::max(lo, tx << Tile::kShift), x1 = std::min(hi, ((tx + 1) << Tile::kShift) - 1);
      const uint64_t z0 = std::max(zlo, tz << Tile::kShift), z1 = std::min(zhi, ((tz + 1) << Tile::kShift) - 1);
      std::optional<TileHandle> handle;
      std::unique_lock<std::shared_mutex> lock;
      bool failed = false;
      MinMax range;
      for (uint64_t z = z0; z <= z1; ++z) {
        const float* weights = fp.row(static_cast<int64_t>(z), buf) - lo;
        for (uint64_t x = x0; x <= x1; ++x) {
          const float w = weights[x];
          if (!(w > 0.0f)) continue;
          if (!handle && !failed) {
            Result<TileHandle> got = store.get_or_fault(tx, tz);
            if (got) {
              handle = std::move(*got);
              lock = std::unique_lock((*handle)->lock);
            } else {
              residency::report_fault(batch_detail::kWrite, got.error());
              failed = true;
            }
          }
          if (failed) {
            ++dropped;
            continue;
          }
          float& cell = (*handle)->tile.heights[Tile::index(x & (Tile::kSide - 1), z & (Tile::kSide - 1))];
          cell = value(cell, w);
          range.take(cell);
        }
      }
      if (!handle) continue;
      (*handle)->tile.dirty = true;
      lock.unlock();
      if (!range.is_empty()) {
        store.grow_minmax(tx << Tile::kShift, tz << Tile::kShift, range.min);
        store.grow_minmax(tx << Tile::kShift, tz << Tile::kShift, range.max);
      }
    }
    return dropped;
  };
  return tbb::parallel_reduce(tbb::blocked_range<uint64_t>(0, across * down, 1), uint64_t{0}, tiles, std::plus<>());
}

}  // namespace

void brush_cells(const TerrainProject& project, std::vector<CellWeight>& scratch, int64_t cx, int64_t cz,
                 uint64_t radius, const brush::Brush& brush, const brush::ConstraintSet& constraints, float angle) {
  scratch.clear();
  with_footprint(project, cx, cz, radius, brush, angle, [&](const Footprint& fp) {
    const uint64_t area = uint64_t(fp.xs.hi - fp.xs.lo + 1) * uint64_t(fp.zs.hi - fp.zs.lo + 1);
    scratch.reserve(std::min<uint64_t>(area, kMaxCachedWeights));
    const bool constrained = !constraints.constraints.empty();
    std::vector<float> buf;
    for (int64_t z = fp.zs.lo; z <= fp.zs.hi; ++z) {
      const float* weights = fp.row(z, buf);
      for (int64_t x = fp.xs.lo; x <= fp.xs.hi; ++x) {
        const float w = weights[x - fp.xs.lo];
        if (!(w > 0.0f)) continue;
        if (constrained && !passes(project, static_cast<uint64_t>(x), static_cast<uint64_t>(z), constraints)) continue;
        scratch.push_back(CellWeight{static_cast<uint64_t>(x), static_cast<uint64_t>(z), w});
      }
    }
  });
}

void footprint_rows(const TerrainProject& project, const DabSpot& spot, const brush::Brush& brush,
                    const std::function<void(uint64_t z, uint64_t x0, std::span<const float> weights)>& row) {
  with_footprint(project, spot.x, spot.z, spot.radius, brush, spot.angle, [&](const Footprint& fp) {
    const size_t n = static_cast<size_t>(fp.xs.hi - fp.xs.lo + 1);
    std::vector<float> buf;
    for (int64_t z = fp.zs.lo; z <= fp.zs.hi; ++z) {
      row(static_cast<uint64_t>(z), static_cast<uint64_t>(fp.xs.lo), std::span<const float>(fp.row(z, buf), n));
    }
  });
}

std::vector<CellWeight> direct_footprint(const TerrainProject& project, int64_t cx, int64_t cz, uint64_t radius,
                                         const brush::Brush& brush, float angle) {
  std::vector<CellWeight> out;
  const uint64_t r = std::max<uint64_t>(radius, 1);
  const Range xs = clip(cx, r, project.width);
  const Range zs = clip(cz, r, project.depth);
  if (xs.lo > xs.hi || zs.lo > zs.hi) return out;
  const int64_t side = static_cast<int64_t>(Tile::kSide);
  for (int64_t tz = zs.lo / side; tz <= zs.hi / side; ++tz) {
    for (int64_t tx = xs.lo / side; tx <= xs.hi / side; ++tx) {
      for (int64_t z = std::max(zs.lo, tz * side); z <= std::min(zs.hi, tz * side + side - 1); ++z) {
        for (int64_t x = std::max(xs.lo, tx * side); x <= std::min(xs.hi, tx * side + side - 1); ++x) {
          const int64_t dx = static_cast<int64_t>(static_cast<__int128>(x) - cx);
          const int64_t dz = static_cast<int64_t>(static_cast<__int128>(z) - cz);
          const float w = rotated_weight(brush, r, angle, dx, dz);
          if (w > 0.01f) out.push_back(CellWeight{static_cast<uint64_t>(x), static_cast<uint64_t>(z), w});
        }
      }
    }
  }
  return out;
}

uint64_t spray_hash(uint64_t counter, uint64_t x, uint64_t z) {
  uint64_t k = (x * 0x9E3779B97F4A7C15ull) ^ (z * 0x6C62272E07BB0142ull) ^ (counter * 0xD2A98B26625EEE7Bull);
  k *= 8193;
  k ^= k >> 7;
  k *= 9;
  k ^= k >> 17;
  return k;
}

double spray_fraction(uint64_t counter, uint64_t x, uint64_t z) {
  return static_cast<double>(spray_hash(counter, x, z)) * 0x1.0p-64;
}

namespace {

// The working memory of the smooth dabs, kept by each thread that paints from one dab to the
// next so that a stroke does not allocate and fault in fresh megabytes per dab. Buffers past
// kKeepFloats (a dab far larger than any brush) are given back after their dab.
struct SmoothScratch {
  static constexpr size_t kKeepFloats = size_t{1} << 22;
  std::vector<float> orig, a, b, values;

  static float* room(std::vector<float>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
  }
  void trim() {
    for (std::vector<float>* v : {&orig, &a, &b, &values}) {
      if (v->size() > kKeepFloats) std::vector<float>().swap(*v);
    }
  }
};

SmoothScratch& smooth_scratch_memory() {
  thread_local SmoothScratch s;
  return s;
}

struct Span {
  size_t lo, hi;  // half-open
};

// The dab's blur of the w × h rectangle `orig` (row-major) into `blur`, by way of `t`: two rounds
// (one when k = 1) of the (2k + 1)² box mean, each a vertical and then a horizontal column-mean
// pass. Only the means the cells in `xs` × `zs` depend on are computed: working back from them,
// each pass needs of the one before it k more cells on each side along its own direction.
void box_blur(const float* orig, size_t w, size_t h, size_t k, Span xs, Span zs, float* t, float* blur) {
  const size_t passes = k > 1 ? 4 : 2;
  Span out_x[4], out_z[4];
  for (size_t i = passes; i-- > 0;) {
    out_x[i] = xs;
    out_z[i] = zs;
    const bool vertical = i % 2 == 0;
    Span& along = vertical ? zs : xs;
    along = {along.lo > k ? along.lo - k : 0, std::min(vertical ? h : w, along.hi + k)};
  }
  const float* in = orig;
  for (size_t i = 0; i < passes; ++i) {
    float* out = i % 2 == 0 ? t : blur;
    if (i % 2 == 0) {
      column_means({in, h, w, k, out, out_z[i].lo, out_z[i].hi, out_x[i].lo, out_x[i].hi});
    } else {
      column_means({in, w, h, k, out, out_x[i].lo, out_x[i].hi, out_z[i].lo, out_z[i].hi});
    }
    in = out;
  }
}

// The dab's bounding box (inclusive), and whether its cells run in strictly increasing (z, x)
// order, as `brush_cells` lists them: then no cell is listed twice, and the list may be written in
// pieces at once. The list is not empty.
struct Box {
  uint64_t xmin, xmax, zmin, zmax;
  bool ordered = true;
};

Box survey(std::span<const CellWeight> cells) {
  const Box first{cells[0].x, cells[0].x, cells[0].z, cells[0].z};
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, cells.size(), 16384), first,
      [&](const tbb::blocked_range<size_t>& r, Box b) {
        // Cell 0 is in `first` already. Without branches: the comparisons' outcomes follow the
        // footprint's shape, not a pattern the processor could predict cheaply.
        bool ordered = b.ordered;
        for (size_t i = std::max<size_t>(r.begin(), 1); i < r.end(); ++i) {
          const CellWeight& c = cells[i];
          const CellWeight& before = cells[i - 1];
          b.xmin = std::min(b.xmin, c.x);
          b.xmax = std::max(b.xmax, c.x);
          b.zmin = std::min(b.zmin, c.z);
          b.zmax = std::max(b.zmax, c.z);
          ordered &= (before.z < c.z) | ((before.z == c.z) & (before.x < c.x));
        }
        b.ordered = ordered;
        return b;
      },
      [](Box a, const Box& b) {
        return Box{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.zmin, b.zmin),
                   std::max(a.zmax, b.zmax), a.ordered && b.ordered};
      });
}

// The box's tiles hold changed heights: the project's range rescans them alone.
void mark_changed(TerrainProject& project, const Box& box) {
  project.mark_range_stale(box.xmin, box.zmin, box.xmax, box.zmax);
}

// The first position of [lo, hi) where below(cells[i]) turns false (it holds, then fails, along
// the range), searched outward from `guess`: a few probes when the guess is close, as the next
// row's start or a tile's edge in a row of consecutive cells is.
template <class Below>
size_t boundary_near(std::span<const CellWeight> cells, size_t lo, size_t hi, size_t guess, const Below& below) {
  guess = std::clamp(guess, lo, hi);
  size_t a = lo, b = hi;  // the boundary lies in [a, b]
  if (guess < hi && below(cells[guess])) {
    a = guess + 1;
    for (size_t step = 1; a + step - 1 < hi; step *= 2) {
      const size_t probe = a + step - 1;
      if (!below(cells[probe])) {
        b = probe;
        break;
      }
      a = probe + 1;
    }
  } else {
    b = guess;
    for (size_t step = 1; b >= lo + step; step *= 2) {
      const size_t probe = b - step;
      if (below(cells[probe])) {
        a = probe + 1;
        break;
      }
      b = probe;
    }
  }
  const auto first = cells.begin() + static_cast<ptrdiff_t>(a), last = cells.begin() + static_cast<ptrdiff_t>(b);
  return static_cast<size_t>(std::partition_point(first, last, below) - cells.begin());
}

// Replaces the height h of the i-th cell of an ordered list (no cell twice) whose bounding box is
// `box` by value(i, h), in parallel: dense planes in pieces of the list, paged planes a tile at a time,
// each tile locked once and its cells written in pieces under that lock (pieces of the list that
// each locked their tiles would only queue at the locks). Returns the cells dropped because their
// tile could not be loaded.
template <class Value>
uint64_t write_ordered(TerrainProject& project, std::span<const CellWeight> cells, const Box& box, const Value& value) {
  if (DensePlanes* d = project.planes.dense()) {
    float* heights = d->heights.data();
    const uint64_t w = project.width;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, cells.size(), 8192), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i < r.end(); ++i) {
        float& cell = heights[cells[i].x + cells[i].z * w];
        cell = value(i, cell);
      }
    });
    return 0;
  }
  // Where each row of the box starts in the list (and, last, the list's end), each found near the
  // previous start plus the previous row's length.
  const size_t rows = box.zmax - box.zmin + 1;
  std::vector<size_t> row_start(rows + 1);
  for (size_t j = 1; j <= rows; ++j) {
    const size_t guess = row_start[j - 1] + (j >= 2 ? row_start[j - 1] - row_start[j - 2] : 0);
    const uint64_t z = box.zmin + j;
    const auto above = [z](const CellWeight& c) { return c.z < z; };
    row_start[j] = boundary_near(cells, row_start[j - 1], cells.size(), guess, above);
  }
  // The part of row j (from the box's top) in the columns from x on.
  const auto column_from = [&](size_t j, uint64_t x) {
    const size_t lo = row_start[j], hi = row_start[j + 1];
    if (lo == hi || cells[lo].x >= x) return lo;
    return boundary_near(cells, lo, hi, lo + (x - cells[lo].x), [x](const CellWeight& c) { return c.x < x; });
  };
  TileStore& store = *project.planes.store();
  const uint64_t tx0 = box.xmin >> Tile::kShift, tz0 = box.zmin >> Tile::kShift;
  const uint64_t across = (box.xmax >> Tile::kShift) - tx0 + 1, down = (box.zmax >> Tile::kShift) - tz0 + 1;
  const auto tile = [&](const tbb::blocked_range<uint64_t>& r, uint64_t dropped) {
    std::vector<std::pair<size_t, size_t>> runs;  // per row of the tile, its cells in the list
    for (uint64_t t = r.begin(); t < r.end(); ++t) {
      const uint64_t tx = tx0 + t % across, tz = tz0 + t / across;
      const uint64_t left = tx << Tile::kShift, right = left + Tile::kSide;
      const size_t j0 = static_cast<size_t>(std::max(box.zmin, tz << Tile::kShift) - box.zmin);
      const size_t j1 = static_cast<size_t>(std::min(box.zmax + 1, (tz + 1) << Tile::kShift) - box.zmin);
      runs.clear();
      uint64_t met = 0;
      for (size_t j = j0; j < j1; ++j) {
        runs.emplace_back(column_from(j, left), column_from(j, right));
        met += runs.back().second - runs.back().first;
      }
      if (met == 0) continue;  // a tile the dab does not meet is not loaded
      Result<TileHandle> h = store.get_or_fault(tx, tz);
      if (!h) {
        residency::report_fault(batch_detail::kWrite, h.error());
        dropped += met;
        continue;
      }
      MinMax range;
      {
        std::unique_lock lock((*h)->lock);
        float* heights = (*h)->tile.heights.data();
        // The tile's rows in pieces at once under its one lock; isolated, so that a thread
        // waiting here for the pieces takes no outside task that might want this tile.
        tbb::this_task_arena::isolate([&] {
          range = tbb::parallel_reduce(
              tbb::blocked_range<size_t>(0, runs.size(), 16), MinMax{},
              [&](const tbb::blocked_range<size_t>& part, MinMax m) {
                for (size_t row = part.begin(); row < part.end(); ++row) {
                  for (size_t i = runs[row].first; i < runs[row].second; ++i) {
                    const CellWeight& c = cells[i];
                    float& cell = heights[Tile::index(c.x & (Tile::kSide - 1), c.z & (Tile::kSide - 1))];
                    cell = value(i, cell);
                    m.take(cell);
                  }
                }
                return m;
              },
              [](MinMax x, const MinMax& y) {
                // An empty part's range is (max float, −max float): taken as values it would
                // widen the other to every height.
                x.min = std::min(x.min, y.min);
                x.max = std::max(x.max, y.max);
                return x;
              });
        });
        (*h)->tile.dirty = true;
      }
      if (!range.is_empty()) {
        store.grow_minmax(left, tz << Tile::kShift, range.min);
        store.grow_minmax(left, tz << Tile::kShift, range.max);
      }
    }
    return dropped;
  };
  return tbb::parallel_reduce(tbb::blocked_range<uint64_t>(0, across * down, 1), uint64_t{0}, tile, std::plus<>());
}

}  // namespace

std::vector<float> mean_columns_transposed(std::span<const float> grid, size_t rows, size_t cols, size_t k) {
  std::vector<float> out(rows * cols, 0.0f);
  column_means({grid.data(), rows, cols, k, out.data(), 0, rows, 0, cols});
  return out;
}

uint64_t smooth_scratch(TerrainProject& project, std::span<const CellWeight> cells, float strength) {
  if (cells.empty()) return 0;
  const float a = std::clamp(or_zero(strength) * 0.0625f, 0.0f, 1.0f);
  const Box box = survey(cells);
  mark_changed(project, box);
  const uint64_t extent = std::max(box.xmax - box.xmin, box.zmax - box.zmin) + 1;
  const uint64_t k = std::clamp<uint64_t>(extent / 32, 1, 48);
  const uint64_t m = k == 1 ? 1 : 2 * k;
  const uint64_t x0 = box.xmin >= m ? box.xmin - m : 0, x1 = std::min(box.xmax + m, project.width - 1);
  const uint64_t z0 = box.zmin >= m ? box.zmin - m : 0, z1 = std::min(box.zmax + m, project.depth - 1);
  const size_t w = x1 - x0 + 1, h = z1 - z0 + 1;
  SmoothScratch& mem = smooth_scratch_memory();
  float* orig = SmoothScratch::room(mem.orig, w * h);
  read_rect(project, x0, z0, w, h, orig);
  float* blur = SmoothScratch::room(mem.b, w * h);
  box_blur(orig, w, h, k, {box.xmin - x0, box.xmax - x0 + 1}, {box.zmin - z0, box.zmax - z0 + 1},
           SmoothScratch::room(mem.a, w * h), blur);
  const auto b = bounds(project);
  const auto blend = [&](size_t i) {
    const size_t at = (cells[i].x - x0) + (cells[i].z - z0) * w;
    return clamp_height(orig[at] + (blur[at] - orig[at]) * a * cells[i].weight, b);
  };
  if (box.ordered) {
    // Each value reads the copies taken before any write, so it is blended where it is written.
    const uint64_t dropped = write_ordered(project, cells, box, [&](size_t i, float) { return blend(i); });
    mem.trim();
    return dropped;
  }
  float* values = SmoothScratch::room(mem.values, cells.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, cells.size(), 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i < r.end(); ++i) values[i] = blend(i);
  });
  // Written in list order, after every value is known: a cell listed twice keeps its later value.
  const uint64_t dropped = write_dab(project, cells, [&](size_t i) { return values[i]; });
  mem.trim();
  return dropped;
}

namespace {

// h <- raised(h, weight) for every listed cell, each from its height before the dab. A list in
// strictly increasing (z, x) order, as `brush_cells` gives, is changed where it lies, in parallel;
// any other is read whole first and written in list order.
template <class Change>
uint64_t change_listed(TerrainProject& project, std::span<const CellWeight> cells, const Change& change) {
  if (cells.empty()) return 0;
  const Box box = survey(cells);
  mark_changed(project, box);
  if (box.ordered) {
    return write_ordered(project, cells, box, [&](size_t i, float old) { return change(old, cells[i].weight); });
  }
  std::vector<float> values = read_heights(project, cells);
  for (size_t i = 0; i < cells.size(); ++i) values[i] = change(values[i], cells[i].weight);
  return write_heights(project, cells, values);
}

// The raise of a dab by `delta`, clamped into the bounds.
auto raise_change(const TerrainProject& project, float delta) {
  const auto b = bounds(project);
  const float d = or_zero(delta);
  return [b, d](float old, float w) { return clamp_height(w * d + old, b); };
}

// The move of a dab toward `target` (clamped into the bounds) by (strength / 16, clamped) × weight.
auto flatten_change(const TerrainProject& project, int16_t target, float strength) {
  const float a = std::clamp(or_zero(strength) * 0.0625f, 0.0f, 1.0f);
  const float t = static_cast<float>(std::clamp(target, project.min_height, project.max_height));
  return [a, t](float old, float w) { return (t - old) * a * w + old; };
}

// The dab's change applied cell by cell over its footprint without listing it. A constrained dab
// is gathered into `scratch` first: the constraints may read the heights the dab changes, and
// each is tested against the terrain before the dab.
template <class Change>
uint64_t change_dab(TerrainProject& project, std::vector<CellWeight>& scratch, const DabSpot& spot,
                    const brush::Brush& brush, const brush::ConstraintSet& constraints, const Change& change) {
  if (!constraints.constraints.empty()) {
    brush_cells(project, scratch, spot.x, spot.z, spot.radius, brush, constraints, spot.angle);
    return change_listed(project, scratch, change);
  }
  uint64_t dropped = 0;
  with_footprint(project, spot.x, spot.z, spot.radius, brush, spot.angle, [&](const Footprint& fp) {
    project.mark_range_stale(static_cast<uint64_t>(fp.xs.lo), static_cast<uint64_t>(fp.zs.lo),
                             static_cast<uint64_t>(fp.xs.hi), static_cast<uint64_t>(fp.zs.hi));
    dropped = edit_footprint(project, fp, change);
  });
  return dropped;
}

}  // namespace

uint64_t raise_scratch(TerrainProject& project, std::span<const CellWeight> cells, float delta) {
  return change_listed(project, cells, raise_change(project, delta));
}

uint64_t flatten_scratch(TerrainProject& project, std::span<const CellWeight> cells, int16_t target, float strength) {
  return change_listed(project, cells, flatten_change(project, target, strength));
}

uint64_t raise_dab(TerrainProject& project, std::vector<CellWeight>& scratch, const DabSpot& spot,
                   const brush::Brush& brush, const brush::ConstraintSet& constraints, float delta) {
  return change_dab(project, scratch, spot, brush, constraints, raise_change(project, delta));
}

uint64_t flatten_dab(TerrainProject& project, std::vector<CellWeight>& scratch, const DabSpot& spot,
                     const brush::Brush& brush, const brush::ConstraintSet& constraints, int16_t target,
                     float strength) {
  return change_dab(project, scratch, spot, brush, constraints, flatten_change(project, target, strength));
}

float rough_noise(uint64_t x, uint64_t z) {
  uint32_t e = (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(z) * 0x85EBCA6Bu);
  e ^= e >> 16;
  e *= 0x7FEB352Du;
  const uint32_t q = (e >> 8) ^ (e >> 23);
  const float t = static_cast<float>(q) * 0x1.0p-24f;
  return (t + t) - 1.0f;
}

uint64_t apply_rough_masked(TerrainProject& project, std::vector<CellWeight>& scratch, int64_t cx, int64_t cz,
                            uint64_t radius, const brush::Brush& brush, const brush::ConstraintSet& constraints,
                            float strength, float angle) {
  brush_cells(project, scratch, cx, cz, radius, brush, constraints, angle);
  const float amplitude = std::clamp(or_zero(strength) * 0.0625f * 2.0f, 0.0f, 2.0f);
  const auto b = bounds(project);
  const uint64_t faults_before = project.paging_faults();
  for (const CellWeight& c : scratch) {
    if (!constraints.constraints.empty() && !passes(project, c.x, c.z, constraints)) continue;
    const uint64_t i = c.x + c.z * project.width;
    project.set_height_at(i, clamp_height(project.height_at(i) + c.weight * (rough_noise(c.x, c.z) * amplitude), b));
  }
  if (!scratch.empty()) mark_changed(project, survey(scratch));
  return project.paging_faults() - faults_before;
}

}  // namespace quarrend::core::brush_ops
