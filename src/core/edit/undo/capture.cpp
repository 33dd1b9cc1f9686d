// Edit captures and their close into one step.
#include "core/edit/undo/capture.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include <tbb/parallel_for.h>

#include "core/project/tile_carve.hpp"

namespace quarrend::core {

namespace {

// Must stay 64: each row of a block keeps its flags in one 64-bit word. It also divides the
// 512-cell tile side, so a block never straddles two tiles, which the fault handling relies on.
constexpr uint32_t kCapSide = 64;
// Stack captures use the grid's own block size because their block numbers are passed straight to
// StackGrid::snapshot.
constexpr uint64_t kStackSide = StackGrid::kBlockSide;

// Rounds up, so a map 100 cells wide has 2 blocks per row. This is the stride of the block
// numbers, so capture and changes must see the same map width.
uint32_t cap_blocks_per_row(uint64_t width) { return static_cast<uint32_t>((width + kCapSide - 1) / kCapSide); }
uint64_t stack_blocks_per_row(uint64_t width) { return (width + kStackSide - 1) / kStackSide; }

template <class T>
bool value_changed(T before, T after) {
  if constexpr (std::is_same_v<T, float>) {
    // Numerically different and not bit-identical: −0.0 over 0.0 is none, and so is a NaN left
    // as it was.
    return before != after && std::bit_cast<uint32_t>(before) != std::bit_cast<uint32_t>(after);
  } else {
    return before != after;
  }
}

// Order counts: the same instances in a different order are a change.
bool same_stack(StackSpan a, StackSpan b) { return std::ranges::equal(a, b); }

}  // namespace

// ---- plane captures -----------------------------------------------------------------------------

template <class P>
template <class XZ>
void PlaneCapture<P>::capture(const TerrainProject& project, size_t n, XZ&& xz) {
  // Keeps the value each cell had when it was first met; later calls find its bit set and leave it
  // alone. Overlapping dabs thus keep the state from before the first of them, provided that cells
  // are captured before they are written.
  const uint32_t per_row = cap_blocks_per_row(project.width);
  CapBlock<Value>* current = nullptr;
  uint32_t current_no = 0;
  std::vector<uint16_t> slots;
  std::vector<uint64_t> flat;
  // Reads the cells collected for the current block in one batch. It must run before `current`
  // moves on, because the slots are positions within that block.
  auto read_listed = [&] {
    if (current == nullptr || flat.empty()) return;
    const uint64_t faulted = read_cells<P>(project, flat, [&](size_t k, Value v) { current->values[slots[k]] = v; });
    // A 64-cell block lies inside one tile, so a fault means none of the listed values is real.
    if (faulted != 0) {
      // Moving the bits from `mask` to `lost` lets changes() count these cells instead of
      // comparing them. It also stops a later capture from retrying them, when the edit may
      // already have written there.
      for (uint16_t s : slots) {
        current->mask[s / kCapSide] &= ~(uint64_t{1} << (s % kCapSide));
        current->lost[s / kCapSide] |= uint64_t{1} << (s % kCapSide);
      }
    }
    slots.clear();
    flat.clear();
  };
  for (size_t i = 0; i < n; ++i) {
    const auto [x, z] = xz(i);
    // On a map 1000 cells wide there are 16 blocks per row, so cell (130, 70) lies in block 1 × 16
    // + 2 = 18, at word 6 and bit 2, which is slot 386.
    const uint32_t no = static_cast<uint32_t>(z / kCapSide) * per_row + static_cast<uint32_t>(x / kCapSide);
    if (current == nullptr || no != current_no) {
      read_listed();
      auto& block = blocks[no];
      if (!block) block = std::make_unique<CapBlock<Value>>();
      current = block.get();
      current_no = no;
    }
    const uint64_t word = z % kCapSide, bit = x % kCapSide;
    const uint64_t m = uint64_t{1} << bit;
    if (((current->mask[word] | current->lost[word]) & m) != 0) continue;
    // The bit is set before the value is read, so a cell listed twice in the same batch is queued
    // once.
    current->mask[word] |= m;
    slots.push_back(static_cast<uint16_t>(word * kCapSide + bit));
    flat.push_back(x + z * project.width);
  }
  // The last block has no successor to trigger its read; without this call its cells would stay
  // marked as captured with values never read.
  read_listed();
}

template <class P>
void PlaneCapture<P>::capture_row(const TerrainProject& project, uint64_t z, uint64_t x0,
                                  std::span<const float> weights) {
  // First-touch capture as in `capture`, for one run of cells along a row. Only weights above 0
  // are recorded, so NaN is passed over. The run must end within the map's width, or its indices
  // would spill into the next row.
  const uint32_t per_row = cap_blocks_per_row(project.width);
  const uint64_t word = z % kCapSide;
  std::vector<uint16_t> slots;
  std::vector<uint64_t> flat;
  // A row meets each 64-cell block once: the block's new cells are marked together, then read.
  for (size_t i = 0; i < weights.size();) {
    const uint64_t x = x0 + i;
    // Stops at the block's right edge: from x = 100 at most 28 cells remain before column 128.
    const size_t span = std::min<size_t>(weights.size() - i, kCapSide - x % kCapSide);
    uint64_t wanted = 0;
    for (size_t k = 0; k < span; ++k) wanted |= uint64_t{weights[i + k] > 0.0f} << ((x + k) % kCapSide);
    i += span;
    if (wanted == 0) continue;
    const uint32_t no = static_cast<uint32_t>(z / kCapSide) * per_row + static_cast<uint32_t>(x / kCapSide);
    auto& block = blocks[no];
    if (!block) block = std::make_unique<CapBlock<Value>>();
    CapBlock<Value>& b = *block;
    // Leaves only the cells not yet captured or lost, so an earlier before value is never
    // overwritten.
    const uint64_t fresh = wanted & ~(b.mask[word] | b.lost[word]);
    if (fresh == 0) continue;
    b.mask[word] |= fresh;
    slots.clear();
    flat.clear();
    // Flat index of the block's first column in this row. With width 1000, x = 100 and z = 2 it is
    // 2064, and bit 36 leads back to cell 2100.
    const uint64_t base = x - x % kCapSide + z * project.width;
    // Clearing the lowest set bit each time visits just the fresh cells, in ascending column
    // order.
    for (uint64_t bits = fresh; bits != 0; bits &= bits - 1) {
      const uint64_t bit = static_cast<uint64_t>(std::countr_zero(bits));
      slots.push_back(static_cast<uint16_t>(word * kCapSide + bit));
      flat.push_back(base + bit);
    }
    const uint64_t faulted = read_cells<P>(project, flat, [&](size_t k, Value v) { b.values[slots[k]] = v; });
    // A 64-cell block lies inside one tile, so a fault means none of the values is real.
    if (faulted != 0) {
      b.mask[word] &= ~fresh;
      b.lost[word] |= fresh;
    }
  }
}

// Compares the captured values with what the project holds now and lists the cells that differ, so
// it belongs after the edit's writes. Cells that could not be read at either end are added to
// `lost` and left out of the list.
template <class P>
std::vector<CellChange<typename PlaneCapture<P>::Value>> PlaneCapture<P>::changes(const TerrainProject& project,
                                                                                  Losses& lost) const {
  std::vector<uint32_t> order;
  order.reserve(blocks.size());
  for (const auto& [no, block] : blocks) order.push_back(no);
  // Sorting makes the output independent of the container's iteration order. The result ascends by
  // block and then by cell within the block, not by flat index across the map: on a map 1000 wide,
  // cell 63000 of block 0 comes before cell 64 of block 1.
  std::ranges::sort(order);
  const uint32_t per_row = cap_blocks_per_row(project.width);
  std::vector<CellChange<Value>> out;
  std::vector<uint64_t> flat;
  std::vector<uint16_t> slots;
  std::vector<Value> now;
  for (uint32_t no : order) {
    const CapBlock<Value>& b = *blocks.at(no);
    const uint64_t row = no / per_row, col = no % per_row;
    flat.clear();
    slots.clear();
    for (uint64_t word = 0; word < kCapSide; ++word) {
      lost.cells += static_cast<uint64_t>(std::popcount(b.lost[word]));
      for (uint64_t bits = b.mask[word]; bits != 0; bits &= bits - 1) {
        const uint64_t bit = static_cast<uint64_t>(std::countr_zero(bits));
        // Reverses the split made during capture: block 18 at 16 per row is row 1, column 2, so
        // word 6 and bit 2 give 70 × 1000 + 130 = 70130.
        flat.push_back((row * kCapSide + word) * project.width + col * kCapSide + bit);
        slots.push_back(static_cast<uint16_t>(word * kCapSide + bit));
      }
    }
    now.resize(flat.size());
    if (read_cells<P>(project, flat, [&](size_t k, Value v) { now[k] = v; }) != 0) {
      // The tile reads blank now: recording blank values as the after state would make redo
      // flatten the real terrain.
      lost.cells += flat.size();
      continue;
    }
    for (size_t k = 0; k < flat.size(); ++k) {
      const Value before = b.values[slots[k]];
      if (value_changed(before, now[k])) out.push_back({static_cast<uint32_t>(flat[k]), before, now[k]});
    }
  }
  return out;
}

// ---- sparse captures ----------------------------------------------------------------------------

template <class XZ>
void SparsePending::capture_cells(const TerrainProject& project, size_t n, XZ&& xz) {
  // Plane targets are captured cell by cell and return from the switch; stacks leave it and are
  // captured as whole blocks below.
  switch (target.what) {
    case SparseTarget::What::Heights: heights.capture(project, n, xz); return;
    case SparseTarget::What::Surface: surface.capture(project, n, xz); return;
    case SparseTarget::What::Biome: biome.capture(project, n, xz); return;
    case SparseTarget::What::Stacks: break;
  }
  const uint64_t per_row = stack_blocks_per_row(project.width);
  const StackGrid& grid = project.stacks[target.kind];
  std::optional<size_t> last;
  for (size_t i = 0; i < n; ++i) {
    const auto [x, z] = xz(i);
    const size_t b = (z / kStackSide) * per_row + x / kStackSide;
    // A shortcut for runs of cells in one block; the `contains` check below is what protects an
    // earlier snapshot from being replaced.
    if (last == b) continue;
    last = b;
    // The snapshot covers the whole block, so close also compares cells of it that were never
    // listed.
    if (!stacks.contains(b)) stacks.emplace(b, grid.snapshot(b));
  }
}

void SparsePending::capture_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  // Both corners are inclusive. Returning on a reversed rectangle keeps the unsigned subtractions
  // below from wrapping. Nothing is clamped to the map here, so the corners must already lie on
  // it.
  if (x0 > x1 || z0 > z1) return;
  const uint64_t w = x1 - x0 + 1;
  // Walks the rectangle row by row: with x0 = 10 and x1 = 12 the width is 3, and i = 4 gives (11,
  // z0 + 1).
  capture_cells(project, w * (z1 - z0 + 1), [&](size_t i) { return std::pair<uint64_t, uint64_t>{x0 + i % w, z0 + i / w}; });
}

void SparsePending::capture_scratch(const TerrainProject& project, std::span<const CellWeight> scratch) {
  capture_cells(project, scratch.size(), [&](size_t i) { return std::pair<uint64_t, uint64_t>{scratch[i].x, scratch[i].z}; });
}

void SparsePending::capture_row(const TerrainProject& project, uint64_t z, uint64_t x0, std::span<const float> weights) {
  switch (target.what) {
    case SparseTarget::What::Heights: heights.capture_row(project, z, x0, weights); return;
    case SparseTarget::What::Surface: surface.capture_row(project, z, x0, weights); return;
    case SparseTarget::What::Biome: biome.capture_row(project, z, x0, weights); return;
    case SparseTarget::What::Stacks: break;
  }
  // Stacks have no row capture of their own, so the columns with a positive weight are listed and
  // sent through capture_cells.
  std::vector<uint64_t> xs;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] > 0.0f) xs.push_back(x0 + i);
  }
  capture_cells(project, xs.size(), [&](size_t i) { return std::pair<uint64_t, uint64_t>{xs[i], z}; });
}

namespace {

StackDiff stack_changes(const TerrainProject& project, const std::map<size_t, BlockSnapshot>& captured, size_t kind) {
  const uint64_t per_row = stack_blocks_per_row(project.width);
  const StackGrid& grid = project.stacks[kind];
  StackDiff diff;
  for (const auto& [b, snap] : captured) {
    const uint64_t brow = b / per_row, bcol = b % per_row;
    for (uint32_t i = 0; i < kStackSide * kStackSide; ++i) {
      const uint64_t x = bcol * kStackSide + i % kStackSide, z = brow * kStackSide + i / kStackSide;
      // Blocks at the far edges may overhang the map. Those positions have no cell, and an x
      // beyond the width would otherwise be taken for a cell of the next row.
      if (x >= project.width || z >= project.depth) continue;
      const uint32_t cell = static_cast<uint32_t>(z * project.width + x);
      const StackSpan before = snap.get(static_cast<uint8_t>(i));
      const StackSpan after = grid.get(cell);
      if (same_stack(before, after)) continue;
      diff.cells.push_back({cell, static_cast<uint16_t>(before.size()), static_cast<uint16_t>(after.size())});
      // Both stacks go back to back into one array, in step with `cells`: lengths 2 and 1 mean
      // that the next three entries belong to this cell. A reader finds its place only by adding
      // up the lengths in order.
      diff.layers.insert(diff.layers.end(), before.begin(), before.end());
      diff.layers.insert(diff.layers.end(), after.begin(), after.end());
    }
  }
  return diff;
}

}  // namespace

// Yields nothing when no captured cell differs, yet `lost` has been updated even then, so a caller
// must look at it in both cases.
std::optional<SparsePatch> SparsePending::close(const TerrainProject& project, Losses& lost) const {
  // `rect` must have been set before closing; it is read without a check, even when nothing has
  // changed.
  const CellRect r = *rect;
  switch (target.what) {
    case SparseTarget::What::Heights: {
      auto cells = heights.changes(project, lost);
      if (cells.empty()) return std::nullopt;
      return SparsePatch{SparsePatch::Heights{std::move(cells), r}};
    }
    case SparseTarget::What::Surface: {
      auto cells = surface.changes(project, lost);
      if (cells.empty()) return std::nullopt;
      return SparsePatch{SparsePatch::Surface{std::move(cells), r}};
    }
    case SparseTarget::What::Biome: {
      auto cells = biome.changes(project, lost);
      if (cells.empty()) return std::nullopt;
      return SparsePatch{SparsePatch::Biome{std::move(cells), r}};
    }
    case SparseTarget::What::Stacks: break;
  }
  StackDiff diff = stack_changes(project, stacks, target.kind);
  if (diff.cells.empty()) return std::nullopt;
  return SparsePatch{SparsePatch::Stacks{std::move(diff), r, target.kind}};
}

// ---- tiles captures -----------------------------------------------------------------------------

Result<std::vector<Bytes>> encode_tile(const TerrainProject& project, uint64_t tx, uint64_t tz) {
  // Capture and close both encode through here, so comparing the encoded bytes is enough to tell
  // whether a tile changed.
  Result<Tile> tile = carve(project, tx, tz);
  if (!tile) return tile.error();
  return tile->encode_all();
}

void TilesPending::capture_rect(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  // The zero-size check must precede the clamping below, where width - 1 would wrap around.
  if (x0 > x1 || z0 > z1 || project.width == 0 || project.depth == 0) return;
  // A far edge beyond the map is pulled back: with width 1000 and 512-cell tiles, x1 = 5000
  // becomes 999, which is tile 1. A rectangle that starts past the last tile makes the loops run
  // zero times.
  const uint64_t tx1 = std::min(x1, project.width - 1) >> Tile::kShift;
  const uint64_t tz1 = std::min(z1, project.depth - 1) >> Tile::kShift;
  std::vector<std::pair<uint64_t, uint64_t>> fresh;
  for (uint64_t tz = z0 >> Tile::kShift; tz <= tz1; ++tz) {
    for (uint64_t tx = x0 >> Tile::kShift; tx <= tx1; ++tx) {
      // Tiles captured earlier are skipped, so their stored bytes remain those from before the
      // first edit.
      if (!tiles.contains({tx, tz})) fresh.emplace_back(tx, tz);
    }
  }
  std::vector<std::vector<Bytes>> slots(fresh.size());
  // Each worker writes only its own slot; the shared `tiles` container is filled afterwards on the
  // calling thread.
  tbb::parallel_for(size_t{0}, fresh.size(), [&](size_t i) {
    Result<std::vector<Bytes>> s = encode_tile(project, fresh[i].first, fresh[i].second);
    // A tile that fails to encode keeps an empty list. It is still stored, so it is not captured
    // again once the edit has written to it, and close recognises the empty list as a loss.
    if (s) slots[i] = std::move(*s);
  });
  for (size_t i = 0; i < fresh.size(); ++i) tiles.emplace(fresh[i], std::move(slots[i]));
}

std::optional<TiledPatch> TilesPending::close(const TerrainProject& project, Losses& lost) const {
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, const std::vector<Bytes>*>> listed(tiles.size());
  size_t n = 0;
  for (const auto& [at, slots] : tiles) listed[n++] = {at, &slots};
  std::vector<std::optional<TileEdit>> edits(listed.size());
  // Bytes rather than vector<bool>, whose packed bits would make workers on neighbouring entries
  // write to the same memory.
  std::vector<uint8_t> failed(listed.size(), 0);
  tbb::parallel_for(size_t{0}, listed.size(), [&](size_t i) {
    const auto [at, before] = listed[i];
    if (before->empty()) {
      failed[i] = 1;
      return;
    }
    Result<std::vector<Bytes>> after = encode_tile(project, at.first, at.second);
    if (!after) {
      failed[i] = 1;
      return;
    }
    // An unchanged tile yields neither an edit nor a loss.
    if (*after == *before) return;
    edits[i] = TileEdit{*before, std::move(*after), at.first, at.second};
  });
  TiledPatch patch;
  patch.rect = *rect;
  // Gathering on one thread, in listed order, keeps the patch independent of how the workers were
  // scheduled and lets `lost` be updated without locking.
  for (size_t i = 0; i < listed.size(); ++i) {
    lost.tiles += failed[i];
    if (edits[i]) patch.tiles.push_back(std::move(*edits[i]));
  }
  if (patch.tiles.empty()) return std::nullopt;
  return patch;
}

}  // namespace quarrend::core
