// Whole-project differences: the tile-by-tile comparison, the packed record of one tile's changes
// and the pipelined write-back of a packed step.
#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cstring>
#include <limits>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "core/codec/zstd.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/residency.hpp"
#include "core/store/tile_store.hpp"

namespace quarrend::core {

namespace {

constexpr size_t kBatch = 32;
// The frames are made in this process from at most one tile's changes; the cap only keeps a
// damaged buffer from asking for unbounded memory.
constexpr size_t kMaxRecordBytes = size_t{1} << 30;

template <class T>
void delta_cells(std::vector<T>& list, bool encode) {
  uint32_t prev = 0;
  for (T& e : list) {
    if (encode) {
      const uint32_t cell = e.cell;
      e.cell = cell - prev;
      prev = cell;
    } else {
      e.cell += prev;
      prev = e.cell;
    }
  }
}

struct TileBox {
  uint64_t x0, z0, w, h;
};

// One tile's planes as a comparison reads them. Dense planes are read in place; a paged tile is
// copied under its read lock into a buffer of the worker thread, reused from tile to tile: a
// fresh tile per comparison (two per tile, 2.5 MiB each, filled blank before the copy) cost more
// in page mapping and filling than the comparison itself.
struct TilePlanes {
  const float* heights = nullptr;
  const uint8_t* surface = nullptr;
  const int16_t* water = nullptr;
  const uint8_t* fluid = nullptr;
  const uint8_t* biome = nullptr;
  uint64_t stride = 0;  // entries from one row of the tile to the next

  uint64_t at(uint64_t c, uint64_t r) const { return r * stride + c; }
};

// A paged tile's planes, copied out of the store.
struct PlaneCopy {
  std::vector<float> heights;
  std::vector<uint8_t> surface;
  std::vector<int16_t> water;
  std::vector<uint8_t> fluid;
  std::vector<uint8_t> biome;
};

// The planes of tile (tx, tz); false (the fault reported, as a carve reports it) when the tile
// cannot be read. `copy` holds a paged tile's planes.
bool tile_planes(const TerrainProject& p, uint64_t tx, uint64_t tz, PlaneCopy& copy, TilePlanes& out) {
  if (const DensePlanes* d = p.planes.dense()) {
    const uint64_t first = tz * Tile::kSide * p.width + tx * Tile::kSide;
    out = {d->heights.data() + first, d->surface.data() + first, d->water.data() + first,
           d->fluid.data() + first,   d->biome.data() + first,   p.width};
    return true;
  }
  Result<bool> read = p.planes.store()->with_tile_read(tx, tz, [&](const Tile& t) {
    copy.heights = t.heights;
    copy.surface = t.surface;
    copy.water = t.water;
    copy.fluid = t.fluid;
    copy.biome = t.biome;
    return true;
  });
  if (!read) {
    residency::report_fault("carve", read.error());
    return false;
  }
  out = {copy.heights.data(), copy.surface.data(), copy.water.data(), copy.fluid.data(), copy.biome.data(),
         Tile::kSide};
  return true;
}

// Compares one tile of both projects into `out` and widens `rect`; false when either project's
// tile could not be read.
bool compare_tile(const TerrainProject& a, const TerrainProject& b, uint64_t tx, uint64_t tz,
                  const std::vector<size_t>& kinds, TileChanges& out, std::optional<CellRect>& rect) {
  thread_local PlaneCopy copy_a, copy_b;
  TilePlanes ta, tb;
  if (!tile_planes(a, tx, tz, copy_a, ta) || !tile_planes(b, tx, tz, copy_b, tb)) return false;
  const TileBox box{tx * Tile::kSide, tz * Tile::kSide, std::min<uint64_t>(a.width - tx * Tile::kSide, Tile::kSide),
                    std::min<uint64_t>(a.depth - tz * Tile::kSide, Tile::kSide)};
  std::vector<StackDiff> stacks(kinds.size());
  for (uint64_t r = 0; r < box.h; ++r) {
    for (uint64_t c = 0; c < box.w; ++c) {
      const uint32_t cell = static_cast<uint32_t>((box.z0 + r) * a.width + box.x0 + c);
      const uint64_t ia = ta.at(c, r), ib = tb.at(c, r);
      bool changed = false;
      const float ha = ta.heights[ia], hb = tb.heights[ib];
      if (std::bit_cast<uint32_t>(ha) != std::bit_cast<uint32_t>(hb)) {
        out.heights.push_back({cell, ha, hb});
        changed = true;
      }
      auto byte_plane = [&](const uint8_t* pa, const uint8_t* pb, std::vector<CellChange<uint8_t>>& list) {
        if (pa[ia] == pb[ib]) return;
        list.push_back({cell, pa[ia], pb[ib]});
        changed = true;
      };
      byte_plane(ta.surface, tb.surface, out.surface);
      byte_plane(ta.biome, tb.biome, out.biome);
      if (ta.water[ia] != tb.water[ib]) {
        out.water.push_back({cell, ta.water[ia], tb.water[ib]});
        changed = true;
      }
      byte_plane(ta.fluid, tb.fluid, out.fluid);
      for (size_t k = 0; k < kinds.size(); ++k) {
        const StackSpan sa = a.stacks[kinds[k]].get(cell);
        const StackSpan sb = b.stacks[kinds[k]].get(cell);
        if (std::ranges::equal(sa, sb)) continue;
        stacks[k].cells.push_back({cell, static_cast<uint16_t>(sa.size()), static_cast<uint16_t>(sb.size())});
        stacks[k].layers.insert(stacks[k].layers.end(), sa.begin(), sa.end());
        stacks[k].layers.insert(stacks[k].layers.end(), sb.begin(), sb.end());
        changed = true;
      }
      if (!changed) continue;
      const CellRect at{box.x0 + c, box.z0 + r, box.x0 + c, box.z0 + r};
      rect = rect ? unite(*rect, at) : at;
    }
  }
  for (size_t k = 0; k < kinds.size(); ++k) {
    if (!stacks[k].cells.empty()) out.stacks.push_back({kinds[k], std::move(stacks[k])});
  }
  return true;
}

}  // namespace

// ---- tile records -------------------------------------------------------------------------------

namespace {
namespace flat_record {

// The record of one tile's changes written and read in one pass over flat bytes, the cells'
// differences taken on the way: the very layout of the described fields (each list a u64 count
// then its entries field by field at full width, little-endian), at a fraction of the cost of
// going field by field, which was most of the time a whole-map step spent packing and unpacking.
static_assert(std::endian::native == std::endian::little, "the record's entries are copied as they lie in memory");

template <class T>
constexpr size_t kEntry = 4 + 2 * sizeof(T);
constexpr size_t kStackCell = 8;
constexpr size_t kInst = 2;

template <class U>
uint8_t* put(uint8_t* at, U v) {
  std::memcpy(at, &v, sizeof v);
  return at + sizeof v;
}

template <class T>
uint8_t* put_list(uint8_t* at, const std::vector<CellChange<T>>& list) {
  at = put<uint64_t>(at, list.size());
  uint32_t prev = 0;
  for (const CellChange<T>& c : list) {
    at = put<uint32_t>(at, c.cell - prev);
    prev = c.cell;
    at = put<T>(at, c.before);
    at = put<T>(at, c.after);
  }
  return at;
}

size_t size_of(const TileChanges& c) {
  size_t n = 6 * 8 + c.heights.size() * kEntry<float> + c.surface.size() * kEntry<uint8_t> +
             c.biome.size() * kEntry<uint8_t> + c.water.size() * kEntry<int16_t> + c.fluid.size() * kEntry<uint8_t>;
  for (const KindStackDiff& s : c.stacks) n += 3 * 8 + s.diff.cells.size() * kStackCell + s.diff.layers.size() * kInst;
  return n;
}

// Writes the record into `at`, which holds `size_of(c)` bytes.
void write(const TileChanges& c, uint8_t* at) {
  at = put_list(at, c.heights);
  at = put_list(at, c.surface);
  at = put_list(at, c.biome);
  at = put_list(at, c.water);
  at = put_list(at, c.fluid);
  at = put<uint64_t>(at, c.stacks.size());
  for (const KindStackDiff& s : c.stacks) {
    at = put<uint64_t>(at, s.kind);
    at = put<uint64_t>(at, s.diff.cells.size());
    uint32_t prev = 0;
    for (const StackDiffCell& e : s.diff.cells) {
      at = put<uint32_t>(at, e.cell - prev);
      prev = e.cell;
      at = put<uint16_t>(at, e.before_len);
      at = put<uint16_t>(at, e.after_len);
    }
    at = put<uint64_t>(at, s.diff.layers.size());
    for (const LayerInst& l : s.diff.layers) {
      at = put<uint8_t>(at, l.id);
      at = put<uint8_t>(at, l.alpha);
    }
  }
}

// Reads from the front of a record; every read is checked against what is left, and a list's
// count against the bytes its entries would take, before anything is reserved.
class In {
 public:
  explicit In(ByteSpan bytes) : at_(bytes.data()), left_(bytes.size()) {}

  template <class U>
  bool get(U& v) {
    if (left_ < sizeof v) return false;
    std::memcpy(&v, at_, sizeof v);
    at_ += sizeof v;
    left_ -= sizeof v;
    return true;
  }
  bool count(size_t entry, uint64_t& n) { return get(n) && n <= left_ / entry; }

  template <class T>
  bool list(std::vector<CellChange<T>>& out) {
    uint64_t n = 0;
    if (!count(kEntry<T>, n)) return false;
    out.resize(static_cast<size_t>(n));
    uint32_t prev = 0;
    for (CellChange<T>& c : out) {
      uint32_t d = 0;
      (void)get(d);
      prev += d;
      c.cell = prev;
      (void)get(c.before);
      (void)get(c.after);
    }
    return true;
  }

 private:
  const uint8_t* at_;
  size_t left_;
};

Result<TileChanges> read(ByteSpan bytes) {
  const auto short_record = [] { return Error::invalid_data("record shorter than its counts"); };
  In in(bytes);
  TileChanges c;
  if (!in.list(c.heights) || !in.list(c.surface) || !in.list(c.biome) || !in.list(c.water) || !in.list(c.fluid)) {
    return short_record();
  }
  uint64_t kinds = 0;
  if (!in.count(3 * 8, kinds)) return short_record();
  c.stacks.resize(static_cast<size_t>(kinds));
  for (KindStackDiff& s : c.stacks) {
    uint64_t cells = 0, layers = 0;
    if (!in.get(s.kind) || !in.count(kStackCell, cells)) return short_record();
    s.diff.cells.resize(static_cast<size_t>(cells));
    uint32_t prev = 0;
    for (StackDiffCell& e : s.diff.cells) {
      uint32_t d = 0;
      (void)in.get(d);
      prev += d;
      e.cell = prev;
      (void)in.get(e.before_len);
      (void)in.get(e.after_len);
    }
    if (!in.count(kInst, layers)) return short_record();
    s.diff.layers.resize(static_cast<size_t>(layers));
    for (LayerInst& l : s.diff.layers) {
      (void)in.get(l.id);
      (void)in.get(l.alpha);
    }
  }
  return c;
}

}  // namespace flat_record
}  // namespace

bool TileChanges::empty() const {
  return heights.empty() && surface.empty() && biome.empty() && water.empty() && fluid.empty() && stacks.empty();
}

void TileChanges::delta(TileChanges& changes, bool encode) {
  delta_cells(changes.heights, encode);
  delta_cells(changes.surface, encode);
  delta_cells(changes.biome, encode);
  delta_cells(changes.water, encode);
  delta_cells(changes.fluid, encode);
  for (KindStackDiff& s : changes.stacks) delta_cells(s.diff.cells, encode);
}

std::vector<SparsePatch> TileChanges::into_patches(TileChanges&& changes) {
  std::vector<SparsePatch> out;
  if (!changes.heights.empty()) out.push_back({SparsePatch::Heights{std::move(changes.heights), {}}});
  if (!changes.surface.empty()) out.push_back({SparsePatch::Surface{std::move(changes.surface), {}}});
  if (!changes.biome.empty()) out.push_back({SparsePatch::Biome{std::move(changes.biome), {}}});
  if (!changes.water.empty()) out.push_back({SparsePatch::Water{std::move(changes.water), {}}});
  if (!changes.fluid.empty()) out.push_back({SparsePatch::Fluid{std::move(changes.fluid), {}}});
  for (KindStackDiff& s : changes.stacks) {
    out.push_back({SparsePatch::Stacks{std::move(s.diff), {}, static_cast<size_t>(s.kind)}});
  }
  return out;
}

Result<Bytes> TileChanges::pack(const TileChanges& changes) {
  // The record is built in a buffer of the thread, reused from tile to tile: a whole-map step
  // packs thousands of records of a megabyte or more, and fresh buffers cost their page faults.
  thread_local Bytes buffer;
  const size_t size = flat_record::size_of(changes);
  if (buffer.size() < size) buffer.resize(size);
  flat_record::write(changes, buffer.data());
  Result<Bytes> frame = zstd::compress(ByteSpan(buffer.data(), size));
  if (!frame) return frame.error().context("compression d'un diff en memoire");
  return frame;
}

Result<TileChanges> TileChanges::unpack(ByteSpan frame) {
  thread_local Bytes buffer;
  ByteSpan record;
  Bytes owned;
  const std::optional<uint64_t> declared = zstd::declared_size(frame);
  if (declared && *declared <= kMaxRecordBytes) {
    if (buffer.size() < *declared) buffer.resize(static_cast<size_t>(*declared));
    Result<size_t> n = zstd::decompress_into(frame, std::span<uint8_t>(buffer.data(), static_cast<size_t>(*declared)));
    if (!n) return n.error().context("decompression d'un diff en memoire");
    record = ByteSpan(buffer.data(), *n);
  } else {
    Result<Bytes> whole = zstd::decompress(frame, kMaxRecordBytes);
    if (!whole) return whole.error().context("decompression d'un diff en memoire");
    owned = std::move(*whole);
    record = owned;
  }
  Result<TileChanges> changes = flat_record::read(record);
  if (!changes) return changes.error().context("decompression d'un diff en memoire");
  for (const KindStackDiff& s : changes->stacks) {
    uint64_t total = 0;
    for (const StackDiffCell& c : s.diff.cells) total += uint64_t{c.before_len} + c.after_len;
    if (s.kind >= kLayerKindCount || total != s.diff.layers.size()) {
      return Error::invalid_data("decompression d'un diff en memoire: stack lengths disagree with the record");
    }
  }
  return changes;
}

// ---- the difference -----------------------------------------------------------------------------

std::optional<UndoDiff> UndoDiff::compute(const TerrainProject& before, const TerrainProject& after, Losses* losses) {
  if (before.width != after.width || before.depth != after.depth) return std::nullopt;
  std::vector<size_t> kinds;
  for (size_t k = 0; k < kLayerKindCount; ++k) {
    if (before.stacks[k].entries() != 0 || after.stacks[k].entries() != 0) kinds.push_back(k);
  }
  const uint64_t across = (before.width + Tile::kSide - 1) / Tile::kSide;
  const uint64_t down = (before.depth + Tile::kSide - 1) / Tile::kSide;
  const size_t n = static_cast<size_t>(across * down);
  std::vector<std::optional<CellRect>> rects(n);
  std::vector<Bytes> frames(n);
  std::vector<uint8_t> unread(n, 0);
  tbb::parallel_for(size_t{0}, n, [&](size_t i) {
    TileChanges changes;
    if (!compare_tile(before, after, i % across, i / across, kinds, changes, rects[i])) {
      unread[i] = 1;
      return;
    }
    if (changes.empty()) return;
    Result<Bytes> frame = TileChanges::pack(std::move(changes));
    if (!frame) {
      rects[i].reset();
      unread[i] = 1;
      return;
    }
    frames[i] = std::move(*frame);
  });
  auto packed = std::make_unique<PackedPatch>();
  Losses lost;
  std::optional<CellRect> rect;
  for (size_t i = 0; i < n; ++i) {
    lost.tiles += unread[i];
    if (!rects[i]) continue;
    rect = rect ? unite(*rect, *rects[i]) : *rects[i];
    packed->tiles.push_back(std::move(frames[i]));
  }
  if (losses != nullptr) *losses += lost;
  packed->water_changed = before.water_level != after.water_level;
  packed->water_before = before.water_level;
  packed->water_after = after.water_level;
  if (!packed->water_changed && packed->tiles.empty()) return std::nullopt;
  if (packed->water_changed) {
    packed->rect = {0, 0, before.width == 0 ? 0 : before.width - 1, before.depth == 0 ? 0 : before.depth - 1};
  } else {
    packed->rect = *rect;
  }
  UndoDiff diff;
  diff.rect = packed->rect;
  diff.patch = std::move(packed);
  diff.lost = lost;
  return diff;
}

// ---- packed patches -----------------------------------------------------------------------------

uint64_t PackedPatch::bytes() const {
  uint64_t n = 0;
  for (const Bytes& t : tiles) n += t.size();
  return n;
}

namespace {

// A tile's cells written back one by one turn its blocks into 256 slots each; settled at once,
// a step over the whole map never holds every block in that form before the final compaction.
void settle_tile_blocks(TerrainProject& project, const SparsePatch::Stacks& s) {
  if (s.diff.cells.empty() || s.kind >= kLayerKindCount) return;
  StackGrid& grid = project.stacks[s.kind];
  uint32_t x0 = UINT32_MAX, z0 = UINT32_MAX, x1 = 0, z1 = 0;
  for (const StackDiffCell& c : s.diff.cells) {
    const auto [x, z] = grid.split(c.cell);
    x0 = std::min(x0, x);
    z0 = std::min(z0, z);
    x1 = std::max(x1, x);
    z1 = std::max(z1, z);
  }
  (void)grid.settle_blocks(x0, x1 - x0 + 1, z0, z1 - z0 + 1);
}

}  // namespace

namespace {

// Walks the increasing cell indices of one tile's change list, giving each cell's place in the
// tile: the division by the map's width is paid once per row met, not once per cell.
class TileCursor {
 public:
  TileCursor(uint64_t width, uint64_t x0, uint64_t z0) : width_(width), x0_(x0), z0_(z0) {}
  uint32_t in_tile(uint64_t cell) {
    if (cell < row_start_ || cell - row_start_ >= width_) {
      z_ = cell / width_;
      row_start_ = z_ * width_;
    }
    assert(cell - row_start_ - x0_ < Tile::kSide && z_ - z0_ < Tile::kSide && "a record's cell outside its tile");
    return Tile::index(cell - row_start_ - x0_, z_ - z0_);
  }

 private:
  uint64_t width_, x0_, z0_;
  uint64_t row_start_ = UINT64_MAX, z_ = 0;  // no row met yet
};

// The tile a record's cells lie in; none for a record without plane changes.
std::optional<std::pair<uint64_t, uint64_t>> plane_tile(const TileChanges& c, uint64_t width) {
  for (uint64_t cell : {c.heights.empty() ? UINT64_MAX : uint64_t{c.heights.front().cell},
                        c.surface.empty() ? UINT64_MAX : uint64_t{c.surface.front().cell},
                        c.biome.empty() ? UINT64_MAX : uint64_t{c.biome.front().cell},
                        c.water.empty() ? UINT64_MAX : uint64_t{c.water.front().cell},
                        c.fluid.empty() ? UINT64_MAX : uint64_t{c.fluid.front().cell}}) {
    if (cell != UINT64_MAX) return std::pair{(cell % width) >> Tile::kShift, (cell / width) >> Tile::kShift};
  }
  return std::nullopt;
}

template <class T, class Array>
void put_values(const std::vector<CellChange<T>>& list, bool redo, Array& array, TileCursor cursor) {
  for (const CellChange<T>& c : list) array[cursor.in_tile(c.cell)] = redo ? c.after : c.before;
}

template <class T, class Array>
void put_dense(const std::vector<CellChange<T>>& list, bool redo, Array& array) {
  for (const CellChange<T>& c : list) array[c.cell] = redo ? c.after : c.before;
}

// Writes the five plane lists of one tile's record: on dense planes straight into the arrays, on
// paged planes into the tile under one write lock (the store then recomputes its height range).
// Returns the entries lost because the tile could not be loaded.
uint64_t write_tile_planes(TerrainProject& project, const TileChanges& c, bool redo) {
  const std::optional<std::pair<uint64_t, uint64_t>> at = plane_tile(c, project.width);
  if (!at) return 0;
  if (DensePlanes* d = project.planes.dense()) {
    put_dense(c.heights, redo, d->heights);
    put_dense(c.surface, redo, d->surface);
    put_dense(c.biome, redo, d->biome);
    put_dense(c.water, redo, d->water);
    put_dense(c.fluid, redo, d->fluid);
    return 0;
  }
  const auto [tx, tz] = *at;
  const TileCursor cursor(project.width, tx << Tile::kShift, tz << Tile::kShift);
  Status written = project.planes.store()->with_tile_write(tx, tz, [&](Tile& t) {
    put_values(c.heights, redo, t.heights, cursor);
    put_values(c.surface, redo, t.surface, cursor);
    put_values(c.biome, redo, t.biome, cursor);
    put_values(c.water, redo, t.water, cursor);
    put_values(c.fluid, redo, t.fluid, cursor);
  });
  if (written) return 0;
  // Written into a stand-in, the values would show up in every other failing tile.
  residency::report_fault("ecriture de cellule", written.error());
  return c.heights.size() + c.surface.size() + c.biome.size() + c.water.size() + c.fluid.size();
}

}  // namespace

Losses PackedPatch::apply(TerrainProject& project, bool redo) const {
  PackedWrite write(*this, redo);
  (void)write.step(project, std::chrono::nanoseconds::max());
  return write.losses();
}

PackedWrite::Batch PackedWrite::decode(size_t count) {
  const std::vector<Bytes>& tiles = patch_->tiles;
  Batch batch(std::min(count, tiles.size() - next_));
  const size_t first = next_;
  tbb::parallel_for(size_t{0}, batch.size(), [&](size_t k) {
    Result<TileChanges> c = TileChanges::unpack(tiles[first + k]);
    if (c) batch[k] = std::move(*c);
  });
  next_ += batch.size();
  return batch;
}

// Each record holds one tile: the batch's tiles take their planes at once, each whole under its
// own lock, then the stacks follow on this thread (the grids take one writer).
void PackedWrite::write(TerrainProject& project, Batch& batch) {
  std::vector<uint64_t> dropped(batch.size(), 0);
  tbb::parallel_for(size_t{0}, batch.size(), size_t{1}, [&](size_t k) {
    if (batch[k]) dropped[k] = write_tile_planes(project, *batch[k], redo_);
  });
  for (size_t k = 0; k < batch.size(); ++k) {
    std::optional<TileChanges>& c = batch[k];
    if (!c) {
      ++lost_.tiles;
      continue;
    }
    lost_.cells += dropped[k];
    if (!c->heights.empty()) project.range_dirty = true;
    for (KindStackDiff& s : c->stacks) {
      const SparsePatch p{SparsePatch::Stacks{std::move(s.diff), {}, static_cast<size_t>(s.kind)}};
      lost_ += p.apply(project, redo_);
      settle_tile_blocks(project, std::get<SparsePatch::Stacks>(p.v));
    }
    c.reset();
  }
  written_ += batch.size();
}

size_t PackedWrite::batch_for(std::chrono::nanoseconds left, std::chrono::nanoseconds spent, uint64_t timed) const {
  if (left == std::chrono::nanoseconds::max()) return kBatch;
  // No tile timed yet: one, so that a short budget is not overrun by a whole batch.
  if (timed == 0 || left <= std::chrono::nanoseconds{0}) return 1;
  const int64_t per_tile = std::max<int64_t>(1, spent.count() / static_cast<int64_t>(timed));
  return static_cast<size_t>(std::clamp<int64_t>(left.count() / per_tile, 1, kBatch));
}

bool PackedWrite::step(TerrainProject& project, std::chrono::nanoseconds budget) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::nanoseconds;
  const Clock::time_point start = Clock::now();
  const bool unbounded = budget == nanoseconds::max();
  const auto elapsed = [&] { return std::chrono::duration_cast<nanoseconds>(Clock::now() - start); };
  // What is left of the budget once `ahead` more tiles are written, at the pace so far.
  const auto batch_after = [&](size_t ahead) {
    if (unbounded) return kBatch;
    const nanoseconds spent = spent_ + elapsed();
    const nanoseconds pace = written_ == 0 ? nanoseconds{0} : spent / static_cast<int64_t>(written_);
    return batch_for(budget - elapsed() - pace * static_cast<int64_t>(ahead), spent, written_);
  };
  if (!started_) {
    started_ = true;
    if (patch_->water_changed) {
      project.water_level = redo_ ? patch_->water_after : patch_->water_before;
      project.range_dirty = true;
    }
  }
  if (!ready_ && next_ < patch_->tiles.size()) ready_ = decode(batch_after(0));
  // At most two batches are decoded at a time: the next one is decoded beside the write of this.
  while (ready_) {
    Batch current = std::move(*ready_);
    ready_.reset();
    if (next_ < patch_->tiles.size()) {
      const size_t upcoming = batch_after(current.size());
      tbb::parallel_invoke([&] { write(project, current); }, [&] { ready_ = decode(upcoming); });
    } else {
      write(project, current);
    }
    if (!unbounded && elapsed() >= budget) break;
  }
  spent_ += elapsed();
  return done();
}

}  // namespace quarrend::core
