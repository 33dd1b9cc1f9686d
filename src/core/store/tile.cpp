#include "core/store/tile.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <mutex>
#include <string>

#include "core/codec/fixed.hpp"
#include "core/codec/zstd.hpp"

namespace quarrend::core {
namespace {

// Appends the valid area of a 512-stride plane, little-endian, row by row.
template <class T>
void append_plane(Bytes& out, const std::vector<T>& plane, uint64_t width, uint64_t depth) {
  const size_t row_bytes = width * sizeof(T);
  const size_t start = out.size();
  out.resize(start + row_bytes * depth);
  uint8_t* dst = out.data() + start;
  for (uint64_t z = 0; z < depth; ++z, dst += row_bytes) {
    const T* src = plane.data() + (z << Tile::kShift);
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
      std::memcpy(dst, src, row_bytes);
    } else {
      for (uint64_t x = 0; x < width; ++x) {
        using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>;
        const U v = std::bit_cast<U>(src[x]);
        for (size_t k = 0; k < sizeof(T); ++k) dst[x * sizeof(T) + k] = static_cast<uint8_t>(v >> (8 * k));
      }
    }
  }
}

// Copies whole rows of raw little-endian elements into local rows 0, 1, ... of a plane. Rows past
// the valid depth lie outside the tile's content and are not written.
template <class T>
void fill_plane(std::vector<T>& plane, ByteSpan raw, uint64_t width, uint64_t depth) {
  const size_t row_bytes = width * sizeof(T);
  const uint64_t rows = std::min<uint64_t>(raw.size() / row_bytes, depth);
  for (uint64_t z = 0; z < rows; ++z) {
    const uint8_t* src = raw.data() + z * row_bytes;
    T* dst = plane.data() + (z << Tile::kShift);
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
      std::memcpy(dst, src, row_bytes);
    } else {
      for (uint64_t x = 0; x < width; ++x) {
        using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>;
        U v = 0;
        for (size_t k = 0; k < sizeof(T); ++k) v |= static_cast<U>(U{src[x * sizeof(T) + k]} << (8 * k));
        dst[x] = std::bit_cast<T>(v);
      }
    }
  }
}

// Decodes a plane slot of a blank whole tile straight into its plane. As decode_slot, only whole
// rows count; the rows after them are blank again, since the decoder may use the room past what
// it wrote as scratch. A failed decode leaves the plane garbled.
template <class T>
Status decode_in_place(std::vector<T>& plane, ByteSpan blob, T blank) {
  QRN_TRY(size_t n, zstd::decompress_into(blob, {reinterpret_cast<uint8_t*>(plane.data()), Tile::kCells * sizeof(T)}));
  std::fill(plane.begin() + static_cast<ptrdiff_t>(n / (Tile::kSide * sizeof(T)) * Tile::kSide), plane.end(), blank);
  return ok();
}

Status decode_whole_plane(Tile& t, size_t slot, ByteSpan blob) {
  switch (slot) {
    case 0: return decode_in_place(t.heights, blob, Tile::kBlankHeight);
    case 1: return decode_in_place(t.surface, blob, uint8_t{0});
    case 2: return decode_in_place(t.water, blob, Tile::kNoWater);
    case 3: return decode_in_place(t.biome, blob, uint8_t{0});
    default: return decode_in_place(t.fluid, blob, uint8_t{0});
  }
}

size_t plane_element_size(size_t slot) {
  switch (slot) {
    case 0: return 4;
    case 2: return 2;
    default: return 1;
  }
}

Status check_extent(uint64_t width, uint64_t depth) {
  if (width < 1 || width > Tile::kSide || depth < 1 || depth > Tile::kSide) {
    return Error::invalid_data("tile extent " + std::to_string(width) + " x " + std::to_string(depth) +
                               " is outside 1..512");
  }
  return ok();
}

// The plane arrays of tiles given back by recycle(), whole sets of five of full capacity.
struct PlaneSet {
  std::vector<float> heights;
  std::vector<uint8_t> surface;
  std::vector<int16_t> water;
  std::vector<uint8_t> fluid;
  std::vector<uint8_t> biome;
};

struct Recycled {
  std::mutex mutex;
  std::vector<PlaneSet> sets;
};

// Never destroyed: tiles held by static objects may be recycled at exit.
Recycled& recycled() {
  static auto* r = new Recycled;
  return *r;
}

}  // namespace

void Tile::recycle(Tile&& tile) {
  const auto whole = [](const auto& plane) { return plane.capacity() == kCells; };
  if (!whole(tile.heights) || !whole(tile.surface) || !whole(tile.water) || !whole(tile.fluid) ||
      !whole(tile.biome)) {
    return;
  }
  PlaneSet set{std::move(tile.heights), std::move(tile.surface), std::move(tile.water), std::move(tile.fluid),
               std::move(tile.biome)};
  Recycled& r = recycled();
  std::lock_guard lock(r.mutex);
  if (r.sets.size() < kRecycledTiles) r.sets.push_back(std::move(set));
}

size_t Tile::recycled_bytes() {
  Recycled& r = recycled();
  std::lock_guard lock(r.mutex);
  return r.sets.size() * kPlaneBytes;
}

void Tile::release_recycled() {
  std::vector<PlaneSet> dropped;
  Recycled& r = recycled();
  {
    std::lock_guard lock(r.mutex);
    dropped.swap(r.sets);
  }
}

Tile Tile::blank(uint64_t width, uint64_t depth) {
  assert(width >= 1 && width <= kSide && depth >= 1 && depth <= kSide && "tile extent outside 1..512");
  Tile t;
  {
    Recycled& r = recycled();
    std::lock_guard lock(r.mutex);
    if (!r.sets.empty()) {
      PlaneSet& set = r.sets.back();
      t.heights = std::move(set.heights);
      t.surface = std::move(set.surface);
      t.water = std::move(set.water);
      t.fluid = std::move(set.fluid);
      t.biome = std::move(set.biome);
      r.sets.pop_back();
    }
  }
  t.heights.assign(kCells, kBlankHeight);
  t.surface.assign(kCells, 0);
  t.water.assign(kCells, kNoWater);
  t.fluid.assign(kCells, 0);
  t.biome.assign(kCells, 0);
  t.width = width;
  t.depth = depth;
  return t;
}

void Tile::append_raw_plane(size_t slot, Bytes& out) const {
  switch (slot) {
    case 0: append_plane(out, heights, width, depth); break;
    case 1: append_plane(out, surface, width, depth); break;
    case 2: append_plane(out, water, width, depth); break;
    case 3: append_plane(out, biome, width, depth); break;
    case 4: append_plane(out, fluid, width, depth); break;
  }
}

ByteSpan Tile::full_width_plane_bytes(size_t slot) const {
  assert(width == kSide && std::endian::native == std::endian::little);
  const size_t n = kSide * depth;
  switch (slot) {
    case 0: return {reinterpret_cast<const uint8_t*>(heights.data()), n * sizeof(float)};
    case 1: return {surface.data(), n};
    case 2: return {reinterpret_cast<const uint8_t*>(water.data()), n * sizeof(int16_t)};
    case 3: return {biome.data(), n};
    default: return {fluid.data(), n};
  }
}

Result<Bytes> Tile::raw_slot(size_t slot) const {
  assert(slot < kSlotCount && "tile slot past 10");
  if (slot < kPlaneSlotCount) {
    Bytes raw;
    append_raw_plane(slot, raw);
    return raw;
  }
  // Records are sorted as (cell, stack) references and written in one pass: copying every stack
  // into a record first would cost more than the compression.
  const TileStackMap& map = stacks[slot - kPlaneSlotCount];
  std::vector<std::pair<uint32_t, const LayerStack*>> records;
  records.reserve(map.size());
  uint64_t size = 8;
  for (const auto& [i, stack] : map) {
    records.emplace_back(static_cast<uint32_t>((i >> kShift) * width + (i & (kSide - 1))), &stack);
    size += 12 + 2 * uint64_t{stack.size()};
  }
  // Never write what the decoder would refuse to read back.
  if (size > kMaxStackSlotRaw) {
    return Error(ErrorKind::Unsupported, "stack slot " + std::to_string(slot) + " takes " + std::to_string(size) +
                                             " bytes, more than the " + std::to_string(kMaxStackSlotRaw) + " allowed");
  }
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Bytes raw;
  raw.reserve(size);
  fixed::Writer w(raw);
  w.count(records.size());
  for (const auto& [cell, stack] : records) {
    w.u32(cell);
    encode_layer_stack(w, stack->span());
  }
  assert(raw.size() == size && "stack slot size and written bytes disagree");
  return raw;
}

Result<Bytes> Tile::encode_slot(size_t slot) const {
  assert(slot < kSlotCount && "tile slot past 10");
  if (slot >= kPlaneSlotCount) {
    QRN_TRY(Bytes raw, raw_slot(slot));
    return zstd::compress(raw);
  }
  // A full-width tile's valid rows already lie back to back in the plane: they are the raw form.
  if (width == kSide && std::endian::native == std::endian::little) return zstd::compress(full_width_plane_bytes(slot));
  // Narrower tiles copy their rows into a buffer kept per thread: a fresh megabyte per slot costs
  // more in page faults than compressing it does.
  thread_local Bytes scratch;
  scratch.clear();
  append_raw_plane(slot, scratch);
  return zstd::compress(scratch);
}

Result<std::vector<Bytes>> Tile::encode_all() const {
  std::vector<Bytes> blobs;
  blobs.reserve(kSlotCount);
  for (size_t s = 0; s < kSlotCount; ++s) {
    QRN_TRY(Bytes blob, encode_slot(s));
    blobs.push_back(std::move(blob));
  }
  return blobs;
}

Result<std::vector<Bytes>> Tile::encode_dense_all() const {
  std::vector<Bytes> blobs;
  blobs.reserve(kPlaneSlotCount);
  for (size_t s = 0; s < kPlaneSlotCount; ++s) {
    QRN_TRY(Bytes blob, encode_slot(s));
    blobs.push_back(std::move(blob));
  }
  return blobs;
}

Status Tile::decode_slot(size_t slot, ByteSpan blob) {
  assert(slot < kSlotCount && "tile slot past 10");
  if (slot < kPlaneSlotCount) {
    const size_t row_bytes = width * plane_element_size(slot);
    // Decoded into a buffer kept per thread, as encode_slot's rows are gathered: a fresh buffer
    // per slot costs more in page faults than decoding into it does.
    thread_local Bytes scratch;
    if (scratch.size() < kSide * row_bytes) scratch.resize(kSide * row_bytes);
    QRN_TRY(size_t n, zstd::decompress_into(blob, {scratch.data(), kSide * row_bytes}));
    const ByteSpan raw(scratch.data(), n);
    switch (slot) {
      case 0: fill_plane(heights, raw, width, depth); break;
      case 1: fill_plane(surface, raw, width, depth); break;
      case 2: fill_plane(water, raw, width, depth); break;
      case 3: fill_plane(biome, raw, width, depth); break;
      case 4: fill_plane(fluid, raw, width, depth); break;
    }
    return ok();
  }
  QRN_TRY(Bytes raw, zstd::decompress(blob, kMaxStackSlotRaw));
  QRN_TRY(std::vector<CellStack> records, decode_cell_stack_list(raw));
  const uint64_t cells = width * depth;
  for (const CellStack& r : records) {
    if (r.cell >= cells) {
      return Error::invalid_data("stack record for cell " + std::to_string(r.cell) + " outside the tile's " +
                                 std::to_string(width) + " x " + std::to_string(depth) + " cells");
    }
  }
  TileStackMap& map = stacks[slot - kPlaneSlotCount];
  map.reserve(map.size() + records.size());
  for (CellStack& r : records) map[index(r.cell % width, r.cell / width)] = std::move(r.stack);
  return ok();
}

Result<Tile> Tile::decode_planes(uint64_t width, uint64_t depth, std::span<const Bytes> blobs) {
  QRN_CHECK(check_extent(width, depth));
  if (blobs.size() > kSlotCount) {
    return Error::invalid_data(std::to_string(blobs.size()) + " slot blobs for one tile, at most 11 allowed");
  }
  Tile t = blank(width, depth);
  // A whole tile's plane rows are laid out as its planes are: they decode in place, without a
  // second plane-sized block for each load (a fresh tile may be left garbled by a failed decode).
  const bool in_place = width == kSide && depth == kSide && std::endian::native == std::endian::little;
  for (size_t s = 0; s < blobs.size(); ++s) {
    if (blobs[s].empty()) continue;
    Status decoded = in_place && s < kPlaneSlotCount ? decode_whole_plane(t, s, blobs[s]) : t.decode_slot(s, blobs[s]);
    QRN_CHECK(std::move(decoded).with_context([s] { return "tile slot " + std::to_string(s); }));
  }
  t.minmax = t.compute_minmax();
  return t;
}

TileRow Tile::row(size_t r) const {
  assert(r < kSide && "tile row past 511");
  const size_t at = r << kShift;
  return {{heights.data() + at, width},
          {surface.data() + at, width},
          {water.data() + at, width},
          {fluid.data() + at, width},
          {biome.data() + at, width}};
}

Bytes Tile::dense_bytes_u8(uint64_t width, uint64_t depth, std::span<const uint8_t> plane) {
  assert(plane.size() >= kCells && "byte plane shorter than a tile");
  Bytes out;
  out.reserve(width * depth);
  for (uint64_t z = 0; z < depth; ++z) {
    const uint8_t* src = plane.data() + (z << kShift);
    out.insert(out.end(), src, src + width);
  }
  return out;
}

MinMax Tile::compute_minmax() const {
  MinMax mm;
  for (uint64_t z = 0; z < depth; ++z) {
    const float* src = heights.data() + (z << kShift);
    for (uint64_t x = 0; x < width; ++x) mm.take(src[x]);
  }
  return mm;
}

}  // namespace quarrend::core
