// Undo patches and how they write themselves back.
#include "core/edit/undo/patch.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>

#include "core/project/batched_access.hpp"
#include "core/project/tile_carve.hpp"

namespace quarrend::core {

CellRect unite(const CellRect& a, const CellRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.z0, b.z0), std::max(a.x1, b.x1), std::max(a.z1, b.z1)};
}

namespace {

template <class P, class T>
uint64_t write_changes(TerrainProject& project, const std::vector<CellChange<T>>& cells, bool redo) {
  return write_cells<P>(project, cells.size(), [&](size_t i) {
    const CellChange<T>& c = cells[i];
    return std::pair<uint64_t, T>{c.cell, redo ? c.after : c.before};
  });
}

void apply_stacks(TerrainProject& project, const SparsePatch::Stacks& s, bool redo) {
  assert(s.kind < kLayerKindCount && "layer kind past the six grids");
  StackGrid& grid = project.stacks[s.kind];
  grid.fit(static_cast<uint32_t>(project.width), static_cast<uint32_t>(project.depth));
  size_t offset = 0;
  for (const StackDiffCell& c : s.diff.cells) {
    const size_t start = redo ? offset + c.before_len : offset;
    const size_t len = redo ? c.after_len : c.before_len;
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

}  // namespace

Losses SparsePatch::apply(TerrainProject& project, bool redo) const {
  Losses lost;
  if (const auto* h = std::get_if<Heights>(&v)) {
    lost.cells = write_changes<plane_batch::Heights>(project, h->cells, redo);
    project.range_dirty = true;
  } else if (const auto* s = std::get_if<Surface>(&v)) {
    lost.cells = write_changes<plane_batch::Surface>(project, s->cells, redo);
  } else if (const auto* b = std::get_if<Biome>(&v)) {
    lost.cells = write_changes<plane_batch::Biome>(project, b->cells, redo);
  } else {
    apply_stacks(project, std::get<Stacks>(v), redo);
  }
  return lost;
}

CellRect SparsePatch::rect() const {
  return std::visit([](const auto& p) { return p.rect; }, v);
}

uint64_t SparsePatch::bytes() const {
  if (const auto* h = std::get_if<Heights>(&v)) return 12 * h->cells.size();
  if (const auto* s = std::get_if<Surface>(&v)) return 6 * s->cells.size();
  if (const auto* b = std::get_if<Biome>(&v)) return 6 * b->cells.size();
  const StackDiff& d = std::get<Stacks>(v).diff;
  return 8 * d.cells.size() + 2 * d.layers.size();
}

Losses TiledPatch::apply(TerrainProject& project, bool redo) const {
  Losses lost;
  for (const TileEdit& e : tiles) {
    const std::vector<Bytes>& slots = redo ? e.after : e.before;
    const uint64_t w = std::min<uint64_t>(project.width - e.tx * Tile::kSide, Tile::kSide);
    const uint64_t h = std::min<uint64_t>(project.depth - e.tz * Tile::kSide, Tile::kSide);
    Result<Tile> tile = Tile::decode_planes(w, h, slots);
    if (!tile || !blit_into(*tile, project, e.tx, e.tz)) ++lost.tiles;
  }
  project.range_dirty = true;
  return lost;
}

uint64_t TiledPatch::bytes() const {
  uint64_t n = 0;
  for (const TileEdit& e : tiles) {
    for (const Bytes& b : e.before) n += b.size();
    for (const Bytes& b : e.after) n += b.size();
  }
  return n;
}

std::optional<UndoDiff> UndoDiff::compute(const TerrainProject& before, const TerrainProject& after) {
  if (before.width != after.width || before.depth != after.depth) return std::nullopt;
  const uint64_t w = before.width;
  uint64_t x0 = std::numeric_limits<uint64_t>::max(), z0 = x0, x1 = 0, z1 = 0;
  bool any = false;
  for (uint64_t z = 0; z < before.depth; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint64_t i = x + z * w;
      if (std::bit_cast<uint32_t>(before.height_at(i)) == std::bit_cast<uint32_t>(after.height_at(i))) continue;
      any = true;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      z0 = std::min(z0, z);
      z1 = std::max(z1, z);
    }
  }
  if (!any) return std::nullopt;
  UndoDiff diff;
  diff.rect = {x0, z0, x1, z1};
  diff.before = before.heights_rect(x0, z0, x1 - x0 + 1, z1 - z0 + 1);
  diff.after = after.heights_rect(x0, z0, x1 - x0 + 1, z1 - z0 + 1);
  return diff;
}

Losses UndoDiff::apply(TerrainProject& project, bool redo) const {
  const std::vector<float>& values = redo ? after : before;
  const uint64_t rw = rect.x1 - rect.x0 + 1;
  Losses lost;
  if (values.empty()) return lost;
  lost.cells = write_cells<plane_batch::Heights>(project, values.size(), [&](size_t i) {
    const uint64_t cell = (rect.z0 + i / rw) * project.width + rect.x0 + i % rw;
    return std::pair<uint64_t, float>{cell, values[i]};
  });
  project.range_dirty = true;
  return lost;
}

uint64_t patch_bytes(const Patch& patch) {
  if (const auto* t = std::get_if<std::unique_ptr<TiledPatch>>(&patch)) return (*t)->bytes();
  if (const auto* s = std::get_if<SparsePatch>(&patch)) return s->bytes();
  return std::get<std::unique_ptr<UndoDiff>>(patch)->bytes();
}

CellRect patch_rect(const Patch& patch) {
  if (const auto* t = std::get_if<std::unique_ptr<TiledPatch>>(&patch)) return (*t)->rect;
  if (const auto* s = std::get_if<SparsePatch>(&patch)) return s->rect();
  return std::get<std::unique_ptr<UndoDiff>>(patch)->rect;
}

Losses apply_patch(const Patch& patch, TerrainProject& project, bool redo) {
  if (const auto* t = std::get_if<std::unique_ptr<TiledPatch>>(&patch)) return (*t)->apply(project, redo);
  if (const auto* s = std::get_if<SparsePatch>(&patch)) return s->apply(project, redo);
  return std::get<std::unique_ptr<UndoDiff>>(patch)->apply(project, redo);
}

}  // namespace quarrend::core
