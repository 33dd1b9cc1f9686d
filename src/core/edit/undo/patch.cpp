// Undo patches and how they write themselves back.
#include "core/edit/undo/patch.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>
#include <optional>

#include <tbb/parallel_for.h>

#include "core/project/batched_access.hpp"
#include "core/project/tile_carve.hpp"
#include "core/store/residency.hpp"
#include "core/store/tile_store.hpp"

namespace quarrend::core {

namespace {

// Hands write_cells one (cell, value) pair per list entry, so the whole list goes through the
// batched path in list order; the result is the number of cells that could not be written.
template <class P, class T>
uint64_t write_changes(TerrainProject& project, const std::vector<CellChange<T>>& cells, bool redo) {
  return write_cells<P>(project, cells.size(), [&](size_t i) {
    const CellChange<T>& c = cells[i];
    return std::pair<uint64_t, T>{c.cell, redo ? c.after : c.before};
  });
}

// Walks `layers` with a running offset, since each cell stores only its two lengths. For cells
// with lengths (2, 1) and (0, 3), undo reads 2 instances at 0 and then none, while redo reads 1 at
// 2 and then 3 at 3.
void apply_stacks(TerrainProject& project, const SparsePatch::Stacks& s, bool redo) {
  assert(s.kind < kLayerKindCount && "layer kind past the six grids");
  StackGrid& grid = project.stacks[s.kind];
  grid.fit(static_cast<uint32_t>(project.width), static_cast<uint32_t>(project.depth));
  size_t offset = 0;
  for (const StackDiffCell& c : s.diff.cells) {
    const size_t start = redo ? offset + c.before_len : offset;
    const size_t len = redo ? c.after_len : c.before_len;
    // Advanced by both lengths whichever side is written, and before either branch, so that an
    // empty stack still leaves the offset at the next cell's pair.
    offset += size_t{c.before_len} + c.after_len;
    assert(offset <= s.diff.layers.size() && "stack lengths past the stored instances");
    if (len != 0) {
      grid.insert(c.cell, LayerStack(std::span<const LayerInst>(s.diff.layers).subspan(start, len)));
      continue;
    }
    // Clearing a cell that is already empty would allocate a whole grid for nothing.
    if (grid.allocated() && !grid.get(c.cell).empty()) grid.insert(c.cell, LayerStack{});
  }
}

// Redo repeats the operation itself, as the change list holds only the old state of each cell.
// Undo works from that old state alone and does not look at `remove`.
void apply_global_layer(TerrainProject& project, const SparsePatch::GlobalLayer& g, bool redo) {
  assert(g.kind < kLayerKindCount && "layer kind past the six grids");
  StackGrid& grid = project.stacks[g.kind];
  grid.fit(static_cast<uint32_t>(project.width), static_cast<uint32_t>(project.depth));
  for (const LayerChange& c : g.changes) {
    if (redo) {
      if (g.remove) {
        grid.remove_layer(c.cell, g.layer);
      } else {
        // An add gives the layer full alpha on every listed cell, so no after value has to be
        // stored.
        grid.add_layer(c.cell, g.layer, 255);
      }
      continue;
    }
    // The cell did not have the layer before the step, so undoing means taking it out.
    if (!c.had_layer) {
      grid.remove_layer(c.cell, g.layer);
      continue;
    }
    grid.update(c.cell, [&](LayerStack& stack) {
      // When the layer is still in the stack, as after an add over an existing instance, only its
      // alpha goes back and its place in the stack is left alone. Inserting without this search
      // would list the layer twice.
      for (LayerInst& inst : stack) {
        if (inst.id == g.layer) {
          inst.alpha = c.old_alpha;
          return;
        }
      }
      // Back where it stood; a stack changed since by other means still takes it, at its end.
      stack.insert(stack.begin() + std::min<size_t>(c.old_position, stack.size()), LayerInst{g.layer, c.old_alpha});
    });
  }
}

// Water and fluid are written cell by cell; a paged tile that drops the write raises the project's
// fault count, which is how the lost cells are told.
template <class T, class Set>
uint64_t write_one_by_one(TerrainProject& project, const std::vector<CellChange<T>>& cells, bool redo, Set set) {
  uint64_t lost = 0;
  for (const CellChange<T>& c : cells) {
    // Read anew for each cell, so a cell counts as lost once, even if its write raises the count
    // by more than one.
    const uint64_t faults = project.paging_faults();
    set(project, c.cell, redo ? c.after : c.before);
    if (project.paging_faults() != faults) ++lost;
  }
  return lost;
}

// The decoded tile's five planes replace the map's at (col, row); on paged planes the tile's stored
// form is not read first (the tile's planes then hold the old ones, unused).
bool put_planes(Tile& tile, TerrainProject& project, uint64_t col, uint64_t row) {
  // Without a store the planes are not paged and the tile is copied straight into the map. `col`
  // and `row` are tile coordinates, not cells.
  TileStore* store = project.planes.store();
  if (!store) return blit_planes_into(tile, project, col, row).has_value();
  Status st = store->put_planes(col, row, tile);
  if (!st) residency::report_fault("blit", st.error());
  return st.has_value();
}

}  // namespace

// Picks the writer by the alternative held. Only height changes mark the range dirty here, and the
// two stack cases report no losses.
Losses SparsePatch::apply(TerrainProject& project, bool redo) const {
  Losses lost;
  if (const auto* h = std::get_if<Heights>(&v)) {
    lost.cells = write_changes<plane_batch::Heights>(project, h->cells, redo);
    project.range_dirty = true;
  } else if (const auto* s = std::get_if<Surface>(&v)) {
    lost.cells = write_changes<plane_batch::Surface>(project, s->cells, redo);
  } else if (const auto* b = std::get_if<Biome>(&v)) {
    lost.cells = write_changes<plane_batch::Biome>(project, b->cells, redo);
  } else if (const auto* w = std::get_if<Water>(&v)) {
    lost.cells = write_one_by_one(project, w->cells, redo,
                                  [](TerrainProject& p, uint64_t i, int16_t x) { p.set_tile_water_at(i, x); });
  } else if (const auto* f = std::get_if<Fluid>(&v)) {
    lost.cells = write_one_by_one(project, f->cells, redo,
                                  [](TerrainProject& p, uint64_t i, uint8_t x) { p.set_fluid_at(i, x); });
  } else if (const auto* g = std::get_if<GlobalLayer>(&v)) {
    apply_global_layer(project, *g, redo);
  } else {
    apply_stacks(project, std::get<Stacks>(v), redo);
  }
  return lost;
}

CellRect SparsePatch::rect() const {
  return std::visit([](const auto& p) { return p.rect; }, v);
}

// Counts the fields without padding: a height change is 4 bytes of index and two 4-byte floats, so
// 1000 of them count as 12000. A surface change counts 4 + 1 + 1 = 6, although alignment makes the
// struct larger in memory.
uint64_t SparsePatch::bytes() const {
  if (const auto* h = std::get_if<Heights>(&v)) return 12 * h->cells.size();
  if (const auto* s = std::get_if<Surface>(&v)) return 6 * s->cells.size();
  if (const auto* b = std::get_if<Biome>(&v)) return 6 * b->cells.size();
  if (const auto* w = std::get_if<Water>(&v)) return 8 * w->cells.size();
  if (const auto* f = std::get_if<Fluid>(&v)) return 6 * f->cells.size();
  if (const auto* g = std::get_if<GlobalLayer>(&v)) return 6 * g->changes.size();
  const StackDiff& d = std::get<Stacks>(v).diff;
  return 8 * d.cells.size() + 2 * d.layers.size();
}

Losses TiledPatch::apply(TerrainProject& project, bool redo) const {
  // A batch of tiles is decoded and its planes written on the pool (a paged tile's load, the
  // decoding and the copy were one tile after another, seconds for a big stroke); the stacks of
  // the batch follow on this thread, as the grids take one writer. A step holds each tile once.
  // Every plane of a tile is overwritten whole, so a paged tile is not loaded first.
  constexpr size_t kBatch = 32;
  Losses lost;
  std::vector<std::optional<Tile>> decoded;
  std::vector<uint8_t> failed;
  for (size_t first = 0; first < tiles.size(); first += kBatch) {
    const size_t n = std::min(kBatch, tiles.size() - first);
    decoded.assign(n, std::nullopt);
    // One byte per tile, so each worker sets only its own element and no locking is needed.
    failed.assign(n, 0);
    tbb::parallel_for(size_t{0}, n, size_t{1}, [&](size_t k) {
      const TileEdit& e = tiles[first + k];
      const std::vector<Bytes>& slots = redo ? e.after : e.before;
      // Tiles on the far edges are cut to the map: with a width of 1000, tile column 1 is min(1000
      // − 512, 512) = 488 cells wide. The subtraction is unsigned, so every tile must start inside
      // the map.
      const uint64_t w = std::min<uint64_t>(project.width - e.tx * Tile::kSide, Tile::kSide);
      const uint64_t h = std::min<uint64_t>(project.depth - e.tz * Tile::kSide, Tile::kSide);
      Result<Tile> tile = Tile::decode_planes(w, h, slots);
      // The slot in `decoded` stays empty, so the loop below skips this tile's stacks too and the
      // map keeps its current content there.
      if (!tile) {
        failed[k] = 1;
        return;
      }
      // A tile whose planes could not be written is still moved into `decoded`: its stacks are
      // restored although it counts as lost. The move has to come last, as put_planes still needs
      // the tile.
      if (!put_planes(*tile, project, e.tx, e.tz)) failed[k] = 1;
      decoded[k] = std::move(*tile);
    });
    for (size_t k = 0; k < n; ++k) {
      if (decoded[k]) blit_stacks_into(*decoded[k], project, tiles[first + k].tx, tiles[first + k].tz);
      lost.tiles += failed[k];
    }
  }
  project.range_dirty = true;
  return lost;
}

// Sums the real encoded sizes of both sides, unlike the fixed per-cell formula of the sparse
// patches.
uint64_t TiledPatch::bytes() const {
  uint64_t n = 0;
  for (const TileEdit& e : tiles) {
    for (const Bytes& b : e.before) n += b.size();
    for (const Bytes& b : e.after) n += b.size();
  }
  return n;
}

// ---- placed objects -----------------------------------------------------------------------------

CellRect PlacedPatch::rect(uint64_t width, uint64_t depth) const {
  if (before.empty() && after.empty()) return {};
  // An empty map gets 0 as its upper bound, since −1 would be below the lower bound and std::clamp
  // requires the bounds in order.
  const int64_t wmax = width == 0 ? 0 : static_cast<int64_t>(width - 1);
  const int64_t dmax = depth == 0 ? 0 : static_cast<int64_t>(depth - 1);
  uint64_t x0 = std::numeric_limits<uint64_t>::max(), z0 = x0, x1 = 0, z1 = 0;
  // Both lists count, so a moved object covers its old and its new place. On a map 100 wide,
  // objects at x = −5 and x = 120 are taken as 0 and 99.
  for (const std::vector<PlacedObject>* list : {&before, &after}) {
    for (const PlacedObject& o : *list) {
      const auto x = static_cast<uint64_t>(std::clamp<int64_t>(o.x, 0, wmax));
      const auto z = static_cast<uint64_t>(std::clamp<int64_t>(o.z, 0, dmax));
      x0 = std::min(x0, x);
      z0 = std::min(z0, z);
      x1 = std::max(x1, x);
      z1 = std::max(z1, z);
    }
  }
  return {x0, z0, x1, z1};
}

void PlacedPatch::apply(TerrainProject& project, bool redo) const {
  // Copies the list rather than moving it, so the patch can be applied again in either direction.
  project.placed_objects = redo ? after : before;
}

// ---- patch --------------------------------------------------------------------------------------

const PackedPatch* share_written(const Patch& patch) {
  const auto* packed = std::get_if<std::unique_ptr<PackedPatch>>(&patch);
  // The limit itself is still written at once: 16 tiles give null, 17 give the patch. The returned
  // pointer does not own it and is valid only while `patch` keeps it.
  if (!packed || !*packed || (*packed)->tiles.size() <= kShareWriteTiles) return nullptr;
  return packed->get();
}

// Tries the alternatives in turn, and the last get can rely on the packed one being all that is
// left. The pointers are followed unchecked, so a patch passed here must not hold a null one.
uint64_t patch_bytes(const Patch& patch) {
  if (const auto* t = std::get_if<std::unique_ptr<TiledPatch>>(&patch)) return (*t)->bytes();
  if (const auto* s = std::get_if<SparsePatch>(&patch)) return s->bytes();
  if (const auto* l = std::get_if<std::vector<SparsePatch>>(&patch)) {
    uint64_t n = 0;
    for (const SparsePatch& s : *l) n += s.bytes();
    return n;
  }
  if (const auto* p = std::get_if<std::unique_ptr<PlacedPatch>>(&patch)) {
    return 20 * ((*p)->before.size() + (*p)->after.size());
  }
  return std::get<std::unique_ptr<PackedPatch>>(patch)->bytes();
}

CellRect patch_rect(const Patch& patch, uint64_t width, uint64_t depth) {
  if (const auto* t = std::get_if<std::unique_ptr<TiledPatch>>(&patch)) return (*t)->rect;
  if (const auto* s = std::get_if<SparsePatch>(&patch)) return s->rect();
  if (const auto* l = std::get_if<std::vector<SparsePatch>>(&patch)) {
    CellRect r;
    // The first rectangle is taken as it is, because uniting it with the default one would stretch
    // the result to cell (0, 0). An empty list returns that default.
    for (size_t i = 0; i < l->size(); ++i) r = i == 0 ? (*l)[i].rect() : unite(r, (*l)[i].rect());
    return r;
  }
  if (const auto* p = std::get_if<std::unique_ptr<PlacedPatch>>(&patch)) return (*p)->rect(width, depth);
  return std::get<std::unique_ptr<PackedPatch>>(patch)->rect;
}

StepResult apply_patch(const Patch& patch, TerrainProject& project, bool redo) {
  StepResult out{patch_rect(patch, project.width, project.depth), {}, false};
  if (const auto* t = std::get_if<std::unique_ptr<TiledPatch>>(&patch)) {
    out.losses = (*t)->apply(project, redo);
  } else if (const auto* s = std::get_if<SparsePatch>(&patch)) {
    out.losses = s->apply(project, redo);
  } else if (const auto* l = std::get_if<std::vector<SparsePatch>>(&patch)) {
    // Members run in list order for undo as well as redo, so they must not change the same cell of
    // the same plane: with a → b followed by b → c, undo would end on b instead of a.
    for (const SparsePatch& member : *l) out.losses += member.apply(project, redo);
  } else if (const auto* p = std::get_if<std::unique_ptr<PlacedPatch>>(&patch)) {
    (*p)->apply(project, redo);
    // Set for this alternative only; replacing the list cannot lose cells or tiles, so the losses
    // stay zero.
    out.placed_changed = true;
  } else {
    out.losses = std::get<std::unique_ptr<PackedPatch>>(patch)->apply(project, redo);
  }
  return out;
}

}  // namespace quarrend::core
