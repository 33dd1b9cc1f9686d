#include "core/edit/global_ops.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/project/batched_access.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::global_ops {

namespace {

using Plane = GlobalTarget::Plane;

// The cells of tile (tx, tz) inside the map: [x0, x1) × [z0, z1).
struct Box {
  uint64_t x0, z0, x1, z1;
};

Box tile_box(const TerrainProject& p, uint64_t tx, uint64_t tz) {
  const uint64_t x0 = tx * Tile::kSide, z0 = tz * Tile::kSide;
  return {x0, z0, std::min(x0 + Tile::kSide, p.width), std::min(z0 + Tile::kSide, p.depth)};
}

// The stack a cell takes: (id, 255) added or raised in place, or every instance of id removed (with
// `replace`: (id, 255) alone, or nothing); false when it stays as it is.
bool next_stack(StackSpan before, uint8_t id, bool remove, bool replace, LayerStack& after) {
  after.clear();
  if (replace) {
    if (remove) return !before.empty();
    if (before.size() == 1 && before[0] == LayerInst{id, 255}) return false;
    after.push_back({id, 255});
    return true;
  }
  const auto found = std::find_if(before.begin(), before.end(), [&](const LayerInst& l) { return l.id == id; });
  after.clear();
  if (remove) {
    if (found == before.end()) return false;
    for (const LayerInst& l : before) {
      if (l.id != id) after.push_back(l);
    }
    return true;
  }
  if (found != before.end() && found->alpha == 255) return false;
  for (const LayerInst& l : before) after.push_back(l);
  if (found == before.end()) {
    after.push_back({id, 255});
  } else {
    after[static_cast<size_t>(found - before.begin())].alpha = 255;
  }
  return true;
}

// Plans tile w's changes from what the project holds. `copy` keeps a paged tile's plane.
void plan_tile(const TerrainProject& p, const GlobalTarget& t, const brush::ConstraintSet& constraints,
               const CellMask& mask, TilePaint& w, std::vector<uint8_t>& copy) {
  const Box box = tile_box(p, w.tx, w.tz);
  // A tile the area misses is not even read.
  if (t.area && (t.area->x0 >= box.x1 || t.area->x1 < box.x0 || t.area->z0 >= box.z1 || t.area->z1 < box.z0)) return;
  const bool layer = t.plane == Plane::Layer;
  const uint8_t* plane = nullptr;
  uint64_t stride = Tile::kSide;
  bool readable = true;
  if (const DensePlanes* d = p.planes.dense()) {
    const uint8_t* array = t.plane == Plane::Biome ? d->biome.data() : d->surface.data();
    plane = array + box.z0 * p.width + box.x0;
    stride = p.width;
  } else {
    // Copied out under the read lock: the constraints read the project themselves.
    Result<bool> read = p.planes.store()->with_tile_read(w.tx, w.tz, [&](const Tile& tile) {
      if (!layer) copy.assign((t.plane == Plane::Biome ? tile.biome : tile.surface).begin(),
                              (t.plane == Plane::Biome ? tile.biome : tile.surface).end());
      return true;
    });
    if (read) {
      plane = copy.data();
    } else {
      residency::report_fault(batch_detail::kRead, read.error());
      readable = false;
    }
  }
  // A plane painted with no constraint, mask or area looks at nothing but the old values: one
  // compare per cell, the changed cells listed in the same ascending order.
  if (!layer && readable && !mask && !t.area && constraints.constraints.empty()) {
    w.bytes.reserve(static_cast<size_t>((box.x1 - box.x0) * (box.z1 - box.z0)));
    for (uint64_t z = box.z0; z < box.z1; ++z) {
      const uint8_t* row = plane + (z - box.z0) * stride;
      const uint64_t first = box.x0 + z * p.width;
      for (uint64_t x = 0; x < box.x1 - box.x0; ++x) {
        if (row[x] != t.value) w.bytes.push_back({static_cast<uint32_t>(first + x), row[x], t.value});
      }
    }
    return;
  }
  LayerStack after;
  for (uint64_t z = box.z0; z < box.z1; ++z) {
    for (uint64_t x = box.x0; x < box.x1; ++x) {
      const uint64_t i = x + z * p.width;
      if (mask && (i >= mask->size() || (*mask)[i] == 0)) continue;
      if (t.area && !t.area->covers(x, z)) continue;
      if (!readable) {
        ++w.faulted;
        continue;
      }
      if (!brush::cell_passes(p, x, z, constraints)) continue;
      const uint32_t cell = static_cast<uint32_t>(i);
      if (!layer) {
        const uint8_t old = plane[(z - box.z0) * stride + (x - box.x0)];
        if (old != t.value) w.bytes.push_back({cell, old, t.value});
        continue;
      }
      const StackSpan before = p.stack_at(t.kind, cell);
      if (!next_stack(before, t.value, t.remove, t.replace, after)) continue;
      w.stacks.push_back({cell, static_cast<uint16_t>(before.size()), static_cast<uint16_t>(after.size())});
      w.layers.insert(w.layers.end(), before.begin(), before.end());
      w.layers.insert(w.layers.end(), after.begin(), after.end());
    }
  }
}

// Writes tile w's planned changes. A paged tile that cannot be loaded drops them all (counted as
// faulted). Stack cells are put into their blocks, which are then settled: a tile painted whole
// goes back to one shared stack per block at once instead of 256 slots each until the end.
void write_tile(TerrainProject& p, const GlobalTarget& t, TilePaint& w, StackGrid* grid,
                std::atomic<int64_t>& entries) {
  if (!w.bytes.empty()) {
    const auto entry = [&](size_t k) { return std::pair<uint64_t, uint8_t>(w.bytes[k].cell, w.bytes[k].new_value); };
    const uint64_t dropped = t.plane == Plane::Biome ? write_cells<plane_batch::Biome>(p, w.bytes.size(), entry)
                                                     : write_cells<plane_batch::Surface>(p, w.bytes.size(), entry);
    if (dropped != 0) {
      w.faulted += w.bytes.size();
      w.bytes.clear();
    }
  }
  if (w.stacks.empty() || !grid) return;
  const std::span<const LayerInst> layers(w.layers);
  int64_t delta = 0;
  size_t offset = 0;
  for (const TilePaint::StackCell& c : w.stacks) {
    delta += grid->put(c.cell, layers.subspan(offset + c.before_len, c.after_len));
    offset += size_t{c.before_len} + c.after_len;
  }
  entries.fetch_add(delta, std::memory_order_relaxed);
  const Box box = tile_box(p, w.tx, w.tz);
  (void)grid->settle_blocks(static_cast<uint32_t>(box.x0), static_cast<uint32_t>(box.x1 - box.x0),
                            static_cast<uint32_t>(box.z0), static_cast<uint32_t>(box.z1 - box.z0));
}

}  // namespace

uint64_t ShapeArea::cells() const {
  if (x1 < x0 || z1 < z0) return 0;
  if (!ellipse) return (x1 - x0 + 1) * (z1 - z0 + 1);
  // The first cell right of the centre (or on it) and the last one left of it.
  const uint64_t right = (x0 + x1 + 1) / 2;
  uint64_t total = 0;
  for (uint64_t z = z0; z <= z1; ++z) {
    if (covers(right, z)) {
      uint64_t lo = right, hi = x1;  // covers(lo) holds; the last covered cell is in [lo, hi]
      while (lo < hi) {
        const uint64_t mid = lo + (hi - lo + 1) / 2;
        if (covers(mid, z)) lo = mid; else hi = mid - 1;
      }
      total += lo - right + 1;
    }
    if (right > x0 && covers(right - 1, z)) {
      uint64_t lo = x0, hi = right - 1;  // covers(hi) holds; the first covered cell is in [lo, hi]
      while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (covers(mid, z)) hi = mid; else lo = mid + 1;
      }
      total += right - lo;
    }
  }
  return total;
}

void paint_rounds(TerrainProject& p, const GlobalTarget& t, const brush::ConstraintSet& constraints, CellMask mask,
                  const KeepRound& keep) {
  if (p.width == 0 || p.depth == 0) return;
  if (t.plane == Plane::Layer && t.value == 0) return;
  StackGrid* grid = t.plane == Plane::Layer ? &p.stack_grid_mut(t.kind) : nullptr;
  plan_rounds(p, t, constraints, mask, [&](std::span<TilePaint> work) {
    // The block table exists before the tiles put stacks into it from several threads.
    if (grid && std::any_of(work.begin(), work.end(), [](const TilePaint& w) { return !w.stacks.empty(); })) {
      grid->allocate_blocks();
    }
    std::atomic<int64_t> entries{0};
    tbb::parallel_for(size_t{0}, work.size(), size_t{1}, [&](size_t k) { write_tile(p, t, work[k], grid, entries); });
    if (grid) grid->adjust_entries(entries.load());
    return keep(work);
  });
}

void plan_rounds(const TerrainProject& p, const GlobalTarget& t, const brush::ConstraintSet& constraints, CellMask mask,
                 const KeepRound& keep) {
  if (p.width == 0 || p.depth == 0) return;
  if (t.plane == Plane::Layer && t.value == 0) return;
  const uint64_t across = (p.width + Tile::kSide - 1) / Tile::kSide;
  const uint64_t down = (p.depth + Tile::kSide - 1) / Tile::kSide;
  const uint64_t tiles = across * down;
  const uint64_t round = static_cast<uint64_t>(std::clamp(2 * tbb::this_task_arena::max_concurrency(), 8, 64));
  std::vector<TilePaint> work;
  for (uint64_t first = 0; first < tiles; first += round) {
    work.assign(static_cast<size_t>(std::min(round, tiles - first)), TilePaint{});
    for (size_t k = 0; k < work.size(); ++k) {
      work[k].tx = (first + k) % across;
      work[k].tz = (first + k) / across;
    }
    tbb::parallel_for(size_t{0}, work.size(), size_t{1}, [&](size_t k) {
      thread_local std::vector<uint8_t> copy;
      plan_tile(p, t, constraints, mask, work[k], copy);
    });
    if (!keep(work)) return;
  }
}

namespace {

template <class Change, class Convert>
ChangeList<Change> collect(TerrainProject& p, const GlobalTarget& t, const brush::ConstraintSet& constraints,
                           const CellMask& mask, Convert&& convert) {
  ChangeList<Change> out;
  paint_rounds(p, t, constraints, mask, [&](std::span<TilePaint> round) {
    for (TilePaint& w : round) {
      out.faulted_cells += w.faulted;
      convert(w, out.changes);
    }
    return true;
  });
  std::sort(out.changes.begin(), out.changes.end(), [](const Change& a, const Change& b) { return a.cell < b.cell; });
  return out;
}

ChangeList<ByteChange> collect_bytes(TerrainProject& p, const GlobalTarget& t, const brush::ConstraintSet& constraints,
                                     const CellMask& mask) {
  return collect<ByteChange>(p, t, constraints, mask, [](TilePaint& w, std::vector<ByteChange>& out) {
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  });
}

}  // namespace

ChangeList<ByteChange> apply_global_paint(TerrainProject& project, uint8_t material,
                                          const brush::ConstraintSet& constraints, CellMask mask) {
  return collect_bytes(project, GlobalTarget{Plane::Surface, material}, constraints, mask);
}

ChangeList<ByteChange> apply_global_biome(TerrainProject& project, uint8_t biome,
                                          const brush::ConstraintSet& constraints, CellMask mask) {
  return collect_bytes(project, GlobalTarget{Plane::Biome, biome}, constraints, mask);
}

ChangeList<LayerChange> apply_global_layer(TerrainProject& project, LayerKind kind, uint8_t id, bool remove,
                                           const brush::ConstraintSet& constraints, CellMask mask) {
  if (id == 0) return {};
  const GlobalTarget target{Plane::Layer, id, kind, remove};
  ChangeList<LayerChange> list =
      collect<LayerChange>(project, target, constraints, mask, [&](TilePaint& w, std::vector<LayerChange>& out) {
        size_t offset = 0;
        for (const TilePaint::StackCell& cell : w.stacks) {
          const auto before = std::span<const LayerInst>(w.layers).subspan(offset, cell.before_len);
          offset += size_t{cell.before_len} + cell.after_len;
          const auto found = std::find_if(before.begin(), before.end(), [&](const LayerInst& l) { return l.id == id; });
          if (found == before.end()) {
            out.push_back({cell.cell, false, 0});
          } else {
            out.push_back({cell.cell, true, found->alpha, static_cast<uint16_t>(found - before.begin())});
          }
        }
      });
  compact_stacks(project);
  return list;
}

}  // namespace quarrend::core::global_ops
