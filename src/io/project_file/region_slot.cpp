#include "io/project_file/region_slot.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/codec/fixed.hpp"
#include "core/codec/zstd.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/project/tile_carve.hpp"
#include "core/store/layer_inst.hpp"
#include "io/project_file/container.hpp"

namespace quarrend::io {
namespace {

using core::Tile;

// The most a stack slot of a region of `cells` cells may decompress to: one record per cell, each
// of at most 256 instances, as the tile encoder never writes more.
uint64_t max_stack_slot_bytes(uint64_t cells) { return 8 + cells * (12 + 2 * 256); }

// One little-endian value: an element of a plane, or a field of a stack list. On a little-endian
// machine it is one load (the byte-by-byte form is not always merged into one).
template <class T>
T load_le(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else if constexpr (sizeof(T) == 1) {
    return static_cast<T>(*p);
  } else {
    using U = std::conditional_t<sizeof(T) == 8, uint64_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
    U v = 0;
    for (size_t k = 0; k < sizeof(T); ++k) v |= static_cast<U>(U{p[k]} << (8 * k));
    return std::bit_cast<T>(v);
  }
}

// Whole rows of raw elements into rows z0, z0 + 1, ... of a whole-map plane.
template <class T>
void store_dense_rows(T* plane, uint64_t map_width, const RegionRect& r, ByteSpan raw, uint64_t rows) {
  const size_t row_bytes = r.w * sizeof(T);
  for (uint64_t row = 0; row < rows; ++row) {
    const uint8_t* src = raw.data() + row * row_bytes;
    T* dst = plane + (r.z0 + row) * map_width + r.x0;
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
      std::memcpy(dst, src, row_bytes);
    } else {
      for (uint64_t x = 0; x < r.w; ++x) dst[x] = load_le<T>(src + x * sizeof(T));
    }
  }
}

// n bytes copied with stores that go around the cache: the planes a load fills are far larger than
// the cache and not read again until the load is over, so ordinary stores would first read every
// destination line in only to evict it. The caller fences once after its last copy.
void copy_streaming(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__SSE2__)
  if (n >= 256) {
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
    std::memcpy(dst, src, head);
    dst += head;
    src += head;
    n -= head;
    for (; n >= 64; n -= 64, dst += 64, src += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), d);
    }
  }
#endif
  std::memcpy(dst, src, n);
}

// Makes streamed stores visible to other threads in order with what follows.
void fence_streaming() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Whole rows of raw little-endian elements into rows z0, z0 + 1, ... of a whole-map plane, streamed.
template <class T>
void stream_dense_rows(T* plane, uint64_t map_width, const RegionRect& r, const uint8_t* raw, uint64_t rows) {
  if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
    const size_t row_bytes = r.w * sizeof(T);
    for (uint64_t row = 0; row < rows; ++row) {
      copy_streaming(reinterpret_cast<uint8_t*>(plane + (r.z0 + row) * map_width + r.x0), raw + row * row_bytes,
                     row_bytes);
    }
    fence_streaming();
  } else {
    store_dense_rows(plane, map_width, r, ByteSpan(raw, rows * r.w * sizeof(T)), rows);
  }
}

// Whole rows of raw elements through a per-cell setter (paged planes).
template <class T, class Set>
void store_rows_by_cell(uint64_t map_width, const RegionRect& r, ByteSpan raw, uint64_t rows, Set&& set) {
  for (uint64_t row = 0; row < rows; ++row) {
    const uint8_t* src = raw.data() + row * r.w * sizeof(T);
    const uint64_t first = (r.z0 + row) * map_width + r.x0;
    for (uint64_t x = 0; x < r.w; ++x) set(first + x, load_le<T>(src + x * sizeof(T)));
  }
}

// Heights a project can hold lie within a few thousand blocks; the format carries no checksum, so
// garbled bytes show as heights orders of magnitude outside that (about half of all random bit
// patterns, so a garbled slot of many cells is caught). Values that are not numbers or infinite
// pass: edits and scripts can leave them, the save keeps a cell's bits, and a file the editor
// wrote itself must open again.
constexpr float kHeightLimit = 65536.0f;

// Whether any of n heights is finite and past the limit, from their bits alone: with the sign
// cleared, such a value lies strictly between the limit's bits and infinity's (NaNs lie above
// infinity). Blocks of a fixed 64 values are one branch-free pass the compiler keeps in wide
// vectors even at -O2, whose cost model leaves a loop of unknown length value by value (a tenth
// of a load's time, as much as the test per cell with its early exit took).
bool any_height_past_limit(const uint8_t* line, uint64_t n) {
  constexpr uint32_t kLimitBits = std::bit_cast<uint32_t>(kHeightLimit);
  constexpr uint32_t kInfinityBits = 0x7f800000u;
  constexpr uint64_t kBlock = 64;
  const auto past = [](uint32_t bits) {
    const uint32_t magnitude = bits & 0x7fffffffu;
    return static_cast<uint32_t>(magnitude - (kLimitBits + 1) < kInfinityBits - (kLimitBits + 1));
  };
  uint32_t any = 0;
  uint64_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + kBlock <= n; x += kBlock) {
      uint32_t bits[kBlock];
      std::memcpy(bits, line + x * sizeof(float), sizeof bits);
      uint32_t block = 0;
      for (uint64_t k = 0; k < kBlock; ++k) block |= past(bits[k]);
      any |= block;
    }
  }
  for (; x < n; ++x) any |= past(std::bit_cast<uint32_t>(load_le<float>(line + x * sizeof(float))));
  return any != 0;
}

// The heights of row `row` of a region; the first finite cell past the limit is named.
Status check_height_row(const uint8_t* line, uint64_t row, const RegionRect& r) {
  if (!any_height_past_limit(line, r.w)) return ok();
  for (uint64_t x = 0; x < r.w; ++x) {
    const float h = load_le<float>(line + x * sizeof(float));
    if (!std::isfinite(h) || std::fabs(h) <= kHeightLimit) continue;
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(h));
    return Error::invalid_data("cell (" + std::to_string(r.x0 + x) + ", " + std::to_string(r.z0 + row) +
                               ") has height " + text + ", outside -65536..65536");
  }
  return ok();
}

Status load_plane(core::TerrainProject& p, size_t plane, const RegionRect& r, ByteSpan bytes) {
  const size_t s = region_plane_cell_bytes(plane);
  QRN_TRY(Bytes raw, core::zstd::decompress(bytes, static_cast<size_t>(r.w * r.d * s)));
  const uint64_t rows = raw.size() / (r.w * s);
  if (plane == 0) {
    for (uint64_t row = 0; row < rows; ++row) QRN_CHECK(check_height_row(raw.data() + row * r.w * s, row, r));
  }
  const uint64_t W = p.width;
  if (core::DensePlanes* d = p.planes.dense()) {
    switch (plane) {
      case 0: store_dense_rows(d->heights.data(), W, r, raw, rows); break;
      case 1: store_dense_rows(d->surface.data(), W, r, raw, rows); break;
      case 2: store_dense_rows(d->water.data(), W, r, raw, rows); break;
      case 3: store_dense_rows(d->biome.data(), W, r, raw, rows); break;
      default: store_dense_rows(d->fluid.data(), W, r, raw, rows); break;
    }
    return ok();
  }
  switch (plane) {
    case 0: store_rows_by_cell<float>(W, r, raw, rows, [&](uint64_t i, float v) { p.set_height_at(i, v); }); break;
    case 1: store_rows_by_cell<uint8_t>(W, r, raw, rows, [&](uint64_t i, uint8_t v) { p.set_surface_at(i, v); }); break;
    case 2: store_rows_by_cell<int16_t>(W, r, raw, rows, [&](uint64_t i, int16_t v) { p.set_tile_water_at(i, v); }); break;
    case 3: store_rows_by_cell<uint8_t>(W, r, raw, rows, [&](uint64_t i, uint8_t v) { p.set_biome_at(i, v); }); break;
    default: store_rows_by_cell<uint8_t>(W, r, raw, rows, [&](uint64_t i, uint8_t v) { p.set_fluid_at(i, v); }); break;
  }
  return ok();
}

Error cell_outside(uint32_t cell, const RegionRect& r) {
  return Error::invalid_data("stack record for cell " + std::to_string(cell) + " outside the region's " +
                             std::to_string(r.w) + " x " + std::to_string(r.d) + " cells");
}

// The map cell of a region-local record.
uint32_t map_cell(uint32_t local, const RegionRect& r, uint64_t map_width) {
  return static_cast<uint32_t>((r.x0 + local % r.w) + (r.z0 + local / r.w) * map_width);
}

// Nothing is written unless every record lies inside the region: the list is walked once to check,
// then again to store (walking it costs far less than holding its records).
Status load_stacks(core::TerrainProject& p, size_t plane, const RegionRect& r, ByteSpan bytes) {
  const uint64_t cells = r.w * r.d;
  QRN_TRY(Bytes raw, core::zstd::decompress(bytes, static_cast<size_t>(max_stack_slot_bytes(cells))));
  QRN_CHECK(core::for_each_cell_stack(raw, [&](uint32_t cell, core::LayerStack&&) -> Status {
    if (cell >= cells) return cell_outside(cell, r);
    return ok();
  }));
  core::StackGrid& grid = p.stack_grid_mut(static_cast<core::LayerKind>(plane - Tile::kPlaneSlotCount));
  return core::for_each_cell_stack(raw, [&](uint32_t cell, core::LayerStack&& stack) -> Status {
    grid.insert(map_cell(cell, r, p.width), std::move(stack));
    return ok();
  });
}

// "heights" for plane 0, "Resource stacks" for plane 7.
std::string slot_name(size_t plane) {
  static constexpr const char* kCellPlanes[] = {"heights", "surface", "water", "biome", "fluid"};
  if (plane < Tile::kPlaneSlotCount) return kCellPlanes[plane];
  return std::string(core::name_of(static_cast<core::LayerKind>(plane - Tile::kPlaneSlotCount))) + " stacks";
}

// A buffer of this thread that holds one decoded cell slot of any plane.
uint8_t* decode_scratch() {
  thread_local Bytes scratch(Tile::kSide * Tile::kSide * sizeof(float));
  return scratch.data();
}

// One cell plane of a region from its slot into the whole-map plane: decoded into a scratch buffer
// of this thread, whole rows copied, every row the slot does not reach set blank. `check_row` sees
// each decoded row (its number and values) while the buffer is still in the cache, before any
// row is copied. Gives the number of decoded rows.
template <class T, class CheckRow>
Result<uint64_t> load_dense_plane(T* plane, uint64_t map_width, const RegionRect& r, ByteSpan bytes, T blank,
                                  CheckRow&& check_row) {
  const size_t row_bytes = r.w * sizeof(T);
  uint64_t rows = 0;
  if (!bytes.empty()) {
    uint8_t* scratch = decode_scratch();
    QRN_TRY(size_t n, core::zstd::decompress_into(bytes, std::span(scratch, r.w * r.d * sizeof(T))));
    rows = n / row_bytes;
    for (uint64_t row = 0; row < rows; ++row) QRN_CHECK(check_row(row, scratch + row * row_bytes));
    stream_dense_rows(plane, map_width, r, scratch, rows);
  }
  for (uint64_t row = rows; row < r.d; ++row) {
    T* dst = plane + (r.z0 + row) * map_width + r.x0;
    std::fill(dst, dst + r.w, blank);
  }
  return rows;
}

// A region's cell-stack list, checked and taken apart record by record: each record's local cell
// and the bytes of its instances. `check` walks it once and answers whether every record is
// whole and inside the region, counting the records of each of the region's 16 × 16 blocks; a
// list it refuses is left to the general decoder, which names the fault.
class RegionStackList {
 public:
  RegionStackList(ByteSpan raw, const RegionRect& r)
      : raw_(raw), r_(r), blocks_x_((r.w + kSide - 1) / kSide), width_reciprocal_(UINT64_MAX / r.w + 1) {}

  // What `check` learns of each of the region's blocks: how many records it receives, and whether
  // they are all the same stack of one or two instances (`first` holds that stack's count and
  // bytes).
  struct BlockTally {
    uint32_t records = 0;
    uint64_t first = 0;
    bool same = true;
  };

  // Also answers in `ascending` whether the records' cells strictly rise, so that no cell comes
  // twice and a block with as many records as cells has every cell filled.
  bool check(std::vector<BlockTally>& per_block, bool& ascending) const {
    per_block.assign(blocks_x_ * ((r_.d + kSide - 1) / kSide), BlockTally{});
    ascending = true;
    if (raw_.size() < 8) return false;
    const uint64_t records = load_le<uint64_t>(raw_.data());
    const uint64_t cells = r_.w * r_.d;
    size_t at = 8;
    uint64_t next_cell = 0;  // the least cell a rising list may name next
    // The tally of the block the last record fell in stays out of the table while the records
    // keep falling in it, as sixteen in a row do in a painted row: kept in the table, each
    // record's count waited on the store of the one before.
    size_t current = per_block.size();
    BlockTally tally;
    // The local cells [row_first, row_end) of the current block's row, whose records need no
    // division to tell their block: most records follow one in the same row of the same block.
    uint64_t row_first = 1;
    uint64_t row_end = 0;
    for (uint64_t i = 0; i < records; ++i) {
      if (raw_.size() - at < 12) return false;
      const uint32_t cell = load_le<uint32_t>(raw_.data() + at);
      const uint64_t n = load_le<uint64_t>(raw_.data() + at + 4);
      at += 12;
      if (cell >= cells || n > (raw_.size() - at) / 2) return false;
      ascending = ascending && cell >= next_cell;
      next_cell = uint64_t{cell} + 1;
      if (cell < row_first || cell >= row_end) {
        const Local local = split(cell);
        row_first = cell - local.x % kSide;
        row_end = cell + std::min<uint64_t>(kSide - local.x % kSide, r_.w - local.x);
        const size_t block = block_of(local);
        if (block != current) {
          if (current != per_block.size()) per_block[current] = tally;
          current = block;
          tally = per_block[block];
        }
      }
      const uint64_t key = n == 0 || n > 2 ? 0 : short_stack_key(raw_.data() + at, n);
      if (tally.records++ == 0) tally.first = key;
      tally.same = tally.same && key != 0 && key == tally.first;
      at += 2 * n;
    }
    if (current != per_block.size()) per_block[current] = tally;
    return true;
  }

  // A stack of one or two instances as one word: its count in the low byte, then its (up to
  // four) bytes, so that no two such stacks share a key.
  static uint64_t short_stack_key(const uint8_t* insts, uint64_t n) {
    const uint64_t bytes = n == 2 ? uint64_t{load_le<uint32_t>(insts)} : uint64_t{load_le<uint16_t>(insts)};
    return n | bytes << 8;
  }

  // Every record of a checked list, in order: f(map cell, local block, in-block index, instance
  // bytes, count). Regions are whole blocks wide, so a cell's in-block index is the same in the
  // region as in the map.
  template <class F>
  void for_each(uint64_t map_width, F&& f) const {
    const uint64_t records = load_le<uint64_t>(raw_.data());
    size_t at = 8;
    for (uint64_t i = 0; i < records; ++i) {
      const Local local = split(load_le<uint32_t>(raw_.data() + at));
      const auto n = static_cast<size_t>(load_le<uint64_t>(raw_.data() + at + 4));
      at += 12;
      const auto in_block = static_cast<uint8_t>(local.z % kSide * kSide + local.x % kSide);
      f(static_cast<uint32_t>((r_.x0 + local.x) + (r_.z0 + local.z) * map_width), block_of(local), in_block,
        raw_.data() + at, n);
      at += 2 * n;
    }
  }

  // The records of one row of one block that a list whose cells rise holds one after another,
  // from the record at byte `at` on: the block, the first record's in-block index and map cell,
  // and the local cell one past the block's row (at the block's right edge or the region's).
  struct Run {
    size_t block;
    uint8_t in_block;
    uint32_t map_cell;
    uint32_t cell;
    uint32_t end;
  };
  Run run_at(size_t at, uint64_t map_width) const {
    const uint32_t cell = load_le<uint32_t>(raw_.data() + at);
    const Local local = split(cell);
    const uint64_t row_left = std::min<uint64_t>(kSide - local.x % kSide, r_.w - local.x);
    return {block_of(local), static_cast<uint8_t>(local.z % kSide * kSide + local.x % kSide),
            static_cast<uint32_t>((r_.x0 + local.x) + (r_.z0 + local.z) * map_width), cell,
            static_cast<uint32_t>(cell + row_left)};
  }

 private:
  static constexpr uint64_t kSide = core::StackGrid::kBlockSide;

  struct Local {
    uint64_t x, z;
  };

  // A local index's column and row, by one multiplication with the rounded-up reciprocal of the
  // width, which is exact for every 32-bit index while the width stays below 2^32. A region one
  // cell wide has no such reciprocal (it wraps to 0): each index is its row.
  Local split(uint32_t cell) const {
    const uint64_t z = width_reciprocal_ == 0
                           ? cell
                           : static_cast<uint64_t>((static_cast<unsigned __int128>(cell) * width_reciprocal_) >> 64);
    return {cell - z * r_.w, z};
  }
  size_t block_of(Local l) const { return l.z / kSide * blocks_x_ + l.x / kSide; }

  ByteSpan raw_;
  RegionRect r_;
  uint64_t blocks_x_;
  uint64_t width_reciprocal_;
};

// A slot's stack list decoded in one call into the size its frame declares: into a buffer this
// thread keeps when it is of a region's usual few megabytes (a fresh buffer per slot would be
// cleared and faulted in only to be read once), else into `owned`. A frame that does not say its
// size, or input that does not decode so, goes the general way, which names what is wrong.
Result<ByteSpan> decode_stack_list(ByteSpan bytes, uint64_t cells, Bytes& owned) {
  constexpr uint64_t kKeptMost = uint64_t{32} << 20;
  const auto most = static_cast<size_t>(max_stack_slot_bytes(cells));
  if (const std::optional<uint64_t> declared = core::zstd::declared_size(bytes); declared && *declared <= most) {
    const auto size = static_cast<size_t>(*declared);
    thread_local Bytes kept;
    uint8_t* out = nullptr;
    if (size <= kKeptMost) {
      if (kept.size() < size) kept.resize(size);
      out = kept.data();
    } else {
      owned.resize(size);
      out = owned.data();
    }
    if (Result<size_t> n = core::zstd::decompress_into(bytes, std::span(out, size))) return ByteSpan(out, *n);
  }
  QRN_TRY(owned, core::zstd::decompress(bytes, most));
  return ByteSpan(owned);
}

// `DenseBlock::put` of a stack of one or two instances into an empty slot, from the (id, alpha)
// byte pairs the list stores them as: the pairs go into the slot as they lie. Building instances
// first and the slot from them wrote the same bytes piecewise and read them back whole, which
// stalls until the pieces are stored, and took most of a covered map's stack decoding. An empty
// slot's bytes are all zero, so a one-instance stack leaves the unused ones zero as the slot's
// form requires. Gives 1, the change of the block's count.
int fill_empty(core::DenseBlock& dense, uint8_t i, const uint8_t* pairs, size_t n) {
  core::Slot& slot = dense.slots[i];
  assert(slot.empty() && (n == 1 || n == 2) && "only an empty slot takes a short stack's pairs");
  std::memcpy(&slot.data[0], pairs, sizeof(core::LayerInst));
  if (n == 2) std::memcpy(&slot.data[1], pairs + sizeof(core::LayerInst), sizeof(core::LayerInst));
  slot.len = static_cast<uint8_t>(n);
  ++dense.count;
  return 1;
}

// One region's stack slot straight into its grid, whose blocks no other region shares (regions are
// whole blocks wide). Gives the change of the grid's entry count. A record outside the region
// fails the slot, and with it the load, which drops the project: what was stored before it
// does not matter. A list without records leaves the grid alone.
//
// A block that receives more records than a sparse block holds is made dense before its first
// record and filled slot by slot, instead of being built up sparse and converted on its 33rd
// cell; the others take their cells one by one. A block whose every cell receives the same stack
// of one or two instances (a painted area's inside) is made uniform at once, where filling it
// dense would allocate and write 256 slots only for the settling after the load to find them
// equal and drop them. What the grid holds is the same either way.
Result<int64_t> load_region_stacks(LoadingGrid& target, const RegionRect& r, uint64_t map_width, ByteSpan bytes) {
  static_assert(kRegionSize % core::StackGrid::kBlockSide == 0, "regions must not share stack blocks");
  constexpr uint32_t kBlockCells = core::StackGrid::kBlockSide * core::StackGrid::kBlockSide;
  const uint64_t cells = r.w * r.d;
  Bytes owned;
  QRN_TRY(ByteSpan raw, decode_stack_list(bytes, cells, owned));
  int64_t entries = 0;
  core::StackGrid* grid = nullptr;
  const RegionStackList list(raw, r);
  thread_local std::vector<RegionStackList::BlockTally> per_block;
  bool ascending = false;
  if (!list.check(per_block, ascending)) {
    QRN_CHECK(core::for_each_cell_stack(raw, [&](uint32_t cell, core::LayerStack&& stack) -> Status {
      if (cell >= cells) return cell_outside(cell, r);
      if (grid == nullptr) grid = &target.with_table();
      entries += grid->put(map_cell(cell, r, map_width), stack.span());
      return ok();
    }));
    return entries;
  }
  // The dense payload of each block being filled slot by slot, found once per block.
  thread_local std::vector<core::DenseBlock*> dense_of;
  dense_of.assign(per_block.size(), nullptr);
  std::array<core::LayerInst, 8> small;
  core::LayerStack large;
  const auto make_uniform = [&](uint32_t at, const uint8_t* insts, size_t n) {
    core::Block& target_block = grid->block_mut(at).first;
    const int64_t before = target_block.len();
    for (size_t k = 0; k < n; ++k) small[k] = {insts[2 * k], insts[2 * k + 1]};
    target_block.install(core::Slot::inline_of(core::StackSpan(small.data(), n)));
    entries += int64_t{kBlockCells} - before;
  };
  const auto store = [&](uint32_t at, size_t block, uint8_t in_block, const uint8_t* insts, size_t n) {
    const RegionStackList::BlockTally& tally = per_block[block];
    if (tally.records > core::Block::kFewMax && (n == 1 || n == 2)) {
      core::DenseBlock*& dense = dense_of[block];
      if (dense == nullptr) dense = &grid->block_mut(at).first.make_dense();
      if (dense->slots[in_block].empty()) {
        entries += fill_empty(*dense, in_block, insts, n);
        return;
      }
    }
    core::StackSpan stack;
    if (n <= small.size()) {
      std::memcpy(small.data(), insts, n * sizeof(core::LayerInst));
      stack = core::StackSpan(small.data(), n);
    } else {
      large.clear();
      for (size_t k = 0; k < n; ++k) large.push_back({insts[2 * k], insts[2 * k + 1]});
      stack = large.span();
    }
    if (tally.records <= core::Block::kFewMax) {
      entries += grid->put(at, stack);
      return;
    }
    core::DenseBlock*& dense = dense_of[block];
    if (dense == nullptr) dense = &grid->block_mut(at).first.make_dense();
    entries += dense->put(in_block, stack);
  };
  const uint64_t records = load_le<uint64_t>(raw.data());
  if (records == 0) return entries;
  grid = &target.with_table();
  if (!ascending) {
    list.for_each(map_width, store);
    return entries;
  }
  // Rising cells come a block's row at a time: each run's block and tally are found once, and the
  // rows of a block made uniform by its first cell are stepped over whole, sixteen records of one
  // length (every cell is there once, with the same short stack).
  constexpr size_t kHeader = 12;
  size_t at = 8;
  for (uint64_t i = 0; i < records;) {
    const RegionStackList::Run run = list.run_at(at, map_width);
    const RegionStackList::BlockTally& tally = per_block[run.block];
    if (tally.same && tally.records == kBlockCells) {
      const auto n = static_cast<size_t>(load_le<uint64_t>(raw.data() + at + 4));
      if (run.in_block == 0) make_uniform(run.map_cell, raw.data() + at + kHeader, n);
      at += core::StackGrid::kBlockSide * (kHeader + 2 * n);
      i += core::StackGrid::kBlockSide;
      continue;
    }
    do {
      const uint32_t step = load_le<uint32_t>(raw.data() + at) - run.cell;
      const auto n = static_cast<size_t>(load_le<uint64_t>(raw.data() + at + 4));
      store(run.map_cell + step, run.block, static_cast<uint8_t>(run.in_block + step), raw.data() + at + kHeader, n);
      at += kHeader + 2 * n;
      ++i;
    } while (i < records && load_le<uint32_t>(raw.data() + at) < run.end);
  }
  return entries;
}

// The largest of n bytes. Blocks of a fixed 64 let the compiler keep wide maxima in registers;
// std::max_element, which must find the first largest, goes byte by byte.
uint8_t highest_byte(const uint8_t* p, size_t n) {
  constexpr size_t kBlock = 64;
  uint8_t m = 0;
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) m = std::max(m, p[i + k]);
  }
  for (; i < n; ++i) m = std::max(m, p[i]);
  return m;
}

// Whether n bytes are all zero: words ORed together a 4 KiB block at a time, which the compiler
// keeps in wide vectors, so a slot's megabyte takes a few microseconds and a nonzero block ends
// the scan.
bool all_zero(const uint8_t* p, size_t n) {
  constexpr size_t kBlock = 4096;
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint64_t any = 0;
    for (size_t k = 0; k < kBlock; k += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, p + i + k, sizeof word);
      any |= word;
    }
    if (any != 0) return false;
  }
  uint8_t rest = 0;
  for (; i < n; ++i) rest |= p[i];
  return rest == 0;
}

// The biome indices of row `row` of a region checked against the project's list; the first cell
// out of range is named.
Status check_biome_row(const uint8_t* line, uint64_t row, const RegionRect& r, size_t biome_count) {
  if (biome_count > 255) return ok();
  // The common case, every index in range, costs one pass of a max.
  if (highest_byte(line, r.w) < biome_count) return ok();
  for (uint64_t x = 0; x < r.w; ++x) {
    if (line[x] < biome_count) continue;
    return Error::invalid_data("cell (" + std::to_string(r.x0 + x) + ", " + std::to_string(r.z0 + row) +
                               ") has biome index " + std::to_string(line[x]) + ", past the project's " +
                               std::to_string(biome_count) + " biomes");
  }
  return ok();
}

// Region (1, 0)'s slot 3 reads "region (1, 0) slot 3 (biome)".
std::string slot_context(const RegionRect& r, size_t plane) {
  return "region (" + std::to_string(r.x0 / kRegionSize) + ", " + std::to_string(r.z0 / kRegionSize) + ") slot " +
         std::to_string(plane) + " (" + slot_name(plane) + ")";
}

// A result's success or error without its value.
template <class T>
Status status_of(Result<T> r) {
  if (!r) return std::move(r).error();
  return ok();
}

Status load_dense_cell_plane(core::DensePlanes& planes, uint64_t map_width, const RegionRect& r, size_t plane,
                             ByteSpan bytes, size_t biome_count) {
  const auto any_row = [](uint64_t, const uint8_t*) { return ok(); };
  switch (plane) {
    case 0:
      return status_of(load_dense_plane(planes.heights.data(), map_width, r, bytes, Tile::kBlankHeight,
                                        [&](uint64_t row, const uint8_t* line) { return check_height_row(line, row, r); }));
    case 1: return status_of(load_dense_plane(planes.surface.data(), map_width, r, bytes, uint8_t{0}, any_row));
    case 2: return status_of(load_dense_plane(planes.water.data(), map_width, r, bytes, Tile::kNoWater, any_row));
    case 3: {
      QRN_TRY(const uint64_t rows,
              load_dense_plane(planes.biome.data(), map_width, r, bytes, uint8_t{0}, [&](uint64_t row, const uint8_t* line) {
                return check_biome_row(line, row, r, biome_count);
              }));
      // Rows the slot does not reach hold the blank index 0, which an empty list refuses too.
      if (rows < r.d && biome_count == 0) {
        const uint8_t blank_row[1] = {0};
        return check_biome_row(blank_row, rows, RegionRect{r.x0, r.z0, 1, r.d}, biome_count);
      }
      return ok();
    }
    default: return status_of(load_dense_plane(planes.fluid.data(), map_width, r, bytes, uint8_t{0}, any_row));
  }
}

// The stacks of a grid inside region r as a cell-stack list keyed by local index (local z × region
// width + local x), ascending, written into `out` (emptied first). Ascending local order is row
// order, so the region's blocks are walked a strip of 16 rows at a time and each strip a cell row
// at a time across its occupied blocks: the list comes out in order straight from the blocks,
// with no records to build and sort. The cells are those the grid's block iteration gives (the
// records are the same, only their order is made by the walk). A grid without stacks is not
// walked at all.
void encode_region_stack_list(const core::StackGrid& grid, const RegionRect& r, Bytes& out) {
  constexpr uint64_t kSide = core::StackGrid::kBlockSide;
  out.clear();
  core::fixed::Writer w(out);
  w.count(0);  // the record count, written once known
  uint64_t records = 0;
  if (grid.allocated() && grid.entries() != 0) {
    // One occupied block of the strip; a sparse block's cells are sorted by in-block index, which
    // puts them in row order, and taken off the front row by row.
    struct StripBlock {
      const core::Block* block;
      uint64_t x0;  // the block's first map column
      std::vector<core::BlockCell> few;
      size_t next = 0;
    };
    std::vector<StripBlock> strip;
    const uint64_t x_end = r.x0 + r.w;
    const uint64_t z_end = r.z0 + r.d;
    const auto emit = [&](uint64_t x, uint64_t z, core::StackSpan stack) {
      w.u32(static_cast<uint32_t>((z - r.z0) * r.w + (x - r.x0)));
      core::encode_layer_stack(w, stack);
      ++records;
    };
    for (uint64_t bz = r.z0 / kSide; bz * kSide < z_end; ++bz) {
      strip.clear();
      for (uint64_t bx = r.x0 / kSide; bx * kSide < x_end; ++bx) {
        const core::Block& block = grid.blocks()[bz * grid.blocks_per_row() + bx];
        if (block.form() == core::Block::Form::Empty) continue;
        StripBlock sb{&block, bx * kSide, {}, 0};
        if (block.form() == core::Block::Form::Few) {
          core::BlockIter it(block);
          while (auto c = it.next()) sb.few.push_back(*c);
          std::sort(sb.few.begin(), sb.few.end(),
                    [](const core::BlockCell& a, const core::BlockCell& b) { return a.index < b.index; });
        }
        strip.push_back(std::move(sb));
      }
      for (uint64_t zz = 0; zz < kSide && bz * kSide + zz < z_end; ++zz) {
        const uint64_t z = bz * kSide + zz;
        for (StripBlock& sb : strip) {
          if (sb.block->form() == core::Block::Form::Few) {
            for (; sb.next < sb.few.size() && sb.few[sb.next].index / kSide == zz; ++sb.next) {
              const uint64_t x = sb.x0 + sb.few[sb.next].index % kSide;
              if (x < x_end) emit(x, z, sb.few[sb.next].stack);
            }
            continue;
          }
          // Every cell of a uniform block holds the shared stack; a dense block's empty slots hold none.
          const core::DenseBlock* dense = sb.block->dense();
          for (uint64_t xx = 0; xx < kSide && sb.x0 + xx < x_end; ++xx) {
            const auto i = static_cast<uint8_t>(zz * kSide + xx);
            if (dense != nullptr && dense->slots[i].empty()) continue;
            emit(sb.x0 + xx, z, sb.block->get(i));
          }
        }
      }
    }
  }
  for (size_t k = 0; k < sizeof(uint64_t); ++k) out[k] = static_cast<uint8_t>(records >> (8 * k));
}

// Cell slot `plane` of region r straight from whole-map dense planes in the machine's own
// little-endian form: the region's rows gathered into a buffer this thread keeps, then
// compressed. The bytes are the carved tile's slot, without making a tile of all five planes,
// blank-filled and scanned for its extremes, only to encode one of them.
Result<Bytes> compress_dense_plane(const core::DensePlanes& d, uint64_t map_width, const RegionRect& r, size_t plane) {
  const size_t s = region_plane_cell_bytes(plane);
  const uint8_t* base = nullptr;
  switch (plane) {
    case 0: base = reinterpret_cast<const uint8_t*>(d.heights.data()); break;
    case 1: base = d.surface.data(); break;
    case 2: base = reinterpret_cast<const uint8_t*>(d.water.data()); break;
    case 3: base = d.biome.data(); break;
    default: base = d.fluid.data(); break;
  }
  thread_local Bytes raw;
  const size_t row_bytes = r.w * s;
  raw.resize(row_bytes * r.d);
  for (uint64_t row = 0; row < r.d; ++row) {
    std::memcpy(raw.data() + row * row_bytes, base + ((r.z0 + row) * map_width + r.x0) * s, row_bytes);
  }
  return core::zstd::compress(raw);
}

}  // namespace

Status load_dense_slot(core::DensePlanes& planes, uint64_t map_width, const RegionRect& r, size_t plane,
                       ByteSpan bytes, size_t biome_count, LoadingGrid* grid, int64_t& entries) {
  assert(plane < kPlanesPerRegion && "region plane past 10");
  if (plane < Tile::kPlaneSlotCount) {
    return load_dense_cell_plane(planes, map_width, r, plane, bytes, biome_count).with_context([&] {
      return slot_context(r, plane);
    });
  }
  assert(grid != nullptr && "stack slot without its grid");
  return load_stack_slot(*grid, map_width, r, plane, bytes, entries);
}

Status load_stack_slot(LoadingGrid& grid, uint64_t map_width, const RegionRect& r, size_t plane, ByteSpan bytes,
                       int64_t& entries) {
  assert(plane >= Tile::kPlaneSlotCount && plane < kPlanesPerRegion && "not a stack slot");
  if (bytes.empty()) return ok();
  QRN_TRY(entries, load_region_stacks(grid, r, map_width, bytes).with_context([&] { return slot_context(r, plane); }));
  return ok();
}

core::StackGrid& LoadingGrid::with_table() {
  std::call_once(once_, [this] {
    grid_.allocate_blocks();
    table_bytes_.fetch_add(grid_.table_bytes(), std::memory_order_relaxed);
    made_.store(true, std::memory_order_release);
  });
  return grid_;
}

bool dense_slot_is_zero(const RegionRect& r, size_t plane, ByteSpan bytes) {
  assert(plane < Tile::kPlaneSlotCount && "not a cell slot");
  // An absent slot leaves its region blank: zero in the byte planes, not in heights or water.
  if (bytes.empty()) return plane != 0 && plane != 2;
  const size_t size = r.w * r.d * region_plane_cell_bytes(plane);
  // Regions of one size that hold only zeros compress to the same bytes: the last slot this
  // thread found zero answers for every later slot that is byte for byte the same, undecoded.
  thread_local Bytes last_zero;
  thread_local size_t last_zero_size = 0;
  if (size == last_zero_size && std::equal(bytes.begin(), bytes.end(), last_zero.begin(), last_zero.end())) return true;
  uint8_t* scratch = decode_scratch();
  Result<size_t> n = core::zstd::decompress_into(bytes, std::span(scratch, size));
  if (!n || *n != size || !all_zero(scratch, size)) return false;
  last_zero.assign(bytes.begin(), bytes.end());
  last_zero_size = size;
  return true;
}

core::Plane slot_plane(size_t plane) {
  assert(plane < Tile::kPlaneSlotCount && "not a cell slot");
  static constexpr core::Plane kPlanes[] = {core::Plane::Heights, core::Plane::Surface, core::Plane::Water,
                                            core::Plane::Biome, core::Plane::Fluid};
  return kPlanes[plane];
}

RegionRect region_rect(uint64_t width, uint64_t depth, uint64_t rx, uint64_t rz) {
  return {rx * kRegionSize, rz * kRegionSize, region_extent(width, rx), region_extent(depth, rz)};
}

size_t region_plane_cell_bytes(size_t plane) {
  switch (plane) {
    case 0: return 4;
    case 2: return 2;
    default: return 1;
  }
}

Result<Tile> carve_region_planes(const core::TerrainProject& project, uint64_t rx, uint64_t rz) {
  return core::carve_planes(project, rx, rz);
}

Result<Bytes> compress_region_stacks(const core::TerrainProject& project, size_t kind, uint64_t rx, uint64_t rz) {
  assert(kind < core::kLayerKindCount && "layer kind past 5");
  const RegionRect r = region_rect(project.width, project.depth, rx, rz);
  // The list is written into a buffer this thread keeps: a region's list runs to megabytes, and a
  // fresh one per slot would be faulted in only to be compressed and dropped.
  thread_local Bytes raw;
  encode_region_stack_list(project.stacks[kind], r, raw);
  if (raw.size() > max_stack_slot_bytes(r.w * r.d)) {
    return Error(ErrorKind::Unsupported, "stack slot " + std::to_string(Tile::kPlaneSlotCount + kind) + " takes " +
                                             std::to_string(raw.size()) + " bytes, more than a region may hold");
  }
  return core::zstd::compress(raw);
}

Result<Bytes> compress_region_slot(const core::TerrainProject& project, size_t plane, uint64_t rx, uint64_t rz) {
  assert(plane < kPlanesPerRegion && "region plane past 10");
  if (plane >= Tile::kPlaneSlotCount) return compress_region_stacks(project, plane - Tile::kPlaneSlotCount, rx, rz);
  if constexpr (std::endian::native == std::endian::little) {
    if (const core::DensePlanes* d = project.planes.dense()) {
      return compress_dense_plane(*d, project.width, region_rect(project.width, project.depth, rx, rz), plane);
    }
  }
  // A paged tile is encoded in place under its read lock; dense planes are cut out first.
  if (core::TileStore* store = project.planes.store()) {
    QRN_TRY(Result<Bytes> blob, store->with_tile_read(rx, rz, [plane](const Tile& t) { return t.encode_slot(plane); }));
    return blob;
  }
  QRN_TRY(Tile t, carve_region_planes(project, rx, rz));
  return t.encode_slot(plane);
}

Status load_region_slot(core::TerrainProject& project, size_t plane, uint64_t x0, uint64_t z0, uint64_t w,
                        uint64_t d, ByteSpan bytes) {
  if (plane >= kPlanesPerRegion) return Error::invalid_data("region slot " + std::to_string(plane) + " past 10");
  if (w == 0 || d == 0 || x0 >= project.width || z0 >= project.depth || w > project.width - x0 ||
      d > project.depth - z0) {
    return Error::invalid_data("region of " + std::to_string(w) + " x " + std::to_string(d) + " cells at (" +
                               std::to_string(x0) + ", " + std::to_string(z0) + ") lies outside the " +
                               std::to_string(project.width) + " x " + std::to_string(project.depth) + " map");
  }
  const RegionRect r{x0, z0, w, d};
  if (plane < Tile::kPlaneSlotCount) return load_plane(project, plane, r, bytes);
  return load_stacks(project, plane, r, bytes);
}

}  // namespace quarrend::io
