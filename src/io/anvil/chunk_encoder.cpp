#include "io/anvil/chunk_encoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>

#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::io::anvil {

using core::worldgen::BiomeGrid;
using core::worldgen::ChunkBlocks;
using core::worldgen::FluidTick;
using core::worldgen::kLayerBlocks;
using core::worldgen::kSectionBlocks;

namespace {

constexpr size_t kNbtBufferStart = 64 * 1024;
constexpr size_t kSingleStateLongs = 256;
constexpr size_t kSkyLightBytes = 2048;

// Per-thread working arrays of the section encoder, kept between chunks.
struct SectionScratch {
  std::vector<uint32_t> stamp;  // per palette id: the generation of the section that last used it
  std::vector<uint16_t> local;  // per palette id: its position in the current section's palette
  std::vector<uint16_t> used;   // palette ids of the current section, ascending
  std::vector<uint64_t> longs;  // packed data of the current section
  uint32_t generation = 0;
  Bytes biomes;                 // the chunk's "biomes" compound content
};

Error internal_fault(int32_t cx, int32_t cz, const std::string& what) {
  return Error::other("chunk (" + std::to_string(cx) + ", " + std::to_string(cz) + "): internal fault: " + what);
}

Error past_palette(int32_t cx, int32_t cz, uint16_t id, size_t n_entries) {
  return internal_fault(cx, cz, "block id " + std::to_string(id) + " past the " + std::to_string(n_entries) +
                                    " palette entries");
}

// Number of bits needed to write v (0 for 0).
unsigned bit_length(uint64_t v) { return static_cast<unsigned>(std::bit_width(v)); }

// Packs `count` values of `bits` bits each, `64 / bits` per long from the least significant bits,
// none spanning two longs.
template <class Get>
void pack(std::vector<uint64_t>& longs, size_t count, unsigned bits, Get&& value_at) {
  const size_t per_long = 64 / bits;
  const size_t n = (count + per_long - 1) / per_long;
  longs.assign(n, 0);
  size_t i = 0;
  for (size_t l = 0; l < n; ++l) {
    uint64_t word = 0;
    const size_t in_this = std::min(per_long, count - i);
    for (size_t j = 0; j < in_this; ++j, ++i) word |= static_cast<uint64_t>(value_at(i)) << (j * bits);
    longs[l] = word;
  }
}

// Four copies of a block id, as one 64-bit word of four entries holds them.
uint64_t broadcast4(uint16_t id) { return uint64_t{id} * 0x0001000100010001ull; }

// Whether the kCount entries from p all equal the id that `four` holds four times: whole 64-bit
// words compared at once (p need not be aligned), the last kCount mod 4 one by one.
template <size_t kCount>
bool all_equal(const uint16_t* p, uint64_t four) {
  uint64_t diff = 0;
  for (size_t i = 0; i + 4 <= kCount; i += 4) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    diff |= w ^ four;
  }
  for (size_t i = kCount / 4 * 4; i < kCount; ++i) diff |= p[i] ^ static_cast<uint16_t>(four);
  return diff == 0;
}

// One long of kCount entries (at most 64 / kBits) packed at kBits bits each through `local`.
// Terrain is made of long runs of one block, so a long whose entries are all one block is that
// block's position repeated, without a look at its entries one by one.
template <unsigned kBits, size_t kCount>
uint64_t pack_long(const uint16_t* p, const uint16_t* local) {
  constexpr uint64_t kRepeat = [] {
    uint64_t r = 0;
    for (size_t j = 0; j < kCount; ++j) r |= uint64_t{1} << (j * kBits);
    return r;
  }();
  if (all_equal<kCount>(p, broadcast4(p[0]))) return uint64_t{local[p[0]]} * kRepeat;
  uint64_t word = 0;
  for (size_t j = 0; j < kCount; ++j) word |= uint64_t{local[p[j]]} << (j * kBits);
  return word;
}

// The section's block ids packed at kBits bits each through `local` (block id to palette
// position); the bytes are those of a plain per-entry packing.
template <unsigned kBits>
void pack_section(std::vector<uint64_t>& longs, const uint16_t* blocks, const uint16_t* local) {
  constexpr size_t kPerLong = 64 / kBits;
  constexpr size_t kFull = kSectionBlocks / kPerLong;
  constexpr size_t kTail = kSectionBlocks % kPerLong;
  longs.resize(kFull + (kTail != 0 ? 1 : 0));
  uint64_t* const out = longs.data();
  for (size_t l = 0; l < kFull; ++l) out[l] = pack_long<kBits, kPerLong>(blocks + l * kPerLong, local);
  if constexpr (kTail != 0) out[kFull] = pack_long<kBits, kTail>(blocks + kFull * kPerLong, local);
}

using PackSection = void (*)(std::vector<uint64_t>&, const uint16_t*, const uint16_t*);

// pack_section for each width a section can need: 4 bits (the least written) up to 12 (4096
// states).
constexpr std::array<PackSection, 13> kPackSection = {
    nullptr,           nullptr,           nullptr,           nullptr,           &pack_section<4>,
    &pack_section<5>,  &pack_section<6>,  &pack_section<7>,  &pack_section<8>,  &pack_section<9>,
    &pack_section<10>, &pack_section<11>, &pack_section<12>,
};

void write_long_array(NbtWriter& w, std::string_view name, const std::vector<uint64_t>& longs) {
  w.tag(TagType::LongArray, name);
  w.i32(static_cast<int32_t>(longs.size()));
  w.longs(longs.data(), longs.size());
}

// The block_states compound of one section that is not all air.
Status write_block_states(NbtWriter& w, const uint16_t* blocks, std::span<const Bytes> entries, SectionScratch& s,
                          int32_t cx, int32_t cz) {
  if (s.stamp.size() < entries.size()) {
    s.stamp.resize(entries.size(), 0);
    s.local.resize(entries.size(), 0);
  }
  if (++s.generation == 0) {  // wrapped: forget every old mark
    std::fill(s.stamp.begin(), s.stamp.end(), 0);
    s.generation = 1;
  }
  s.used.clear();
  // Locals rather than the thread-local record's fields, so the loop keeps them in registers.
  // Groups of 16 entries that repeat the last id seen, the common case, are passed over with one
  // wide compare; the others are looked at entry by entry, where runs of one id skip the lookup.
  const uint32_t generation = s.generation;
  uint32_t* const stamp = s.stamp.data();
  const size_t n_entries = entries.size();
  constexpr size_t kGroup = 16;
  uint16_t previous = blocks[0];
  if (previous >= n_entries) return past_palette(cx, cz, previous, n_entries);
  stamp[previous] = generation;
  s.used.push_back(previous);
  for (size_t g = 0; g < kSectionBlocks; g += kGroup) {
    if (all_equal<kGroup>(blocks + g, broadcast4(previous))) continue;
    for (size_t i = g; i < g + kGroup; ++i) {
      const uint16_t id = blocks[i];
      if (id == previous) continue;
      previous = id;
      if (id >= n_entries) return past_palette(cx, cz, id, n_entries);
      if (stamp[id] != generation) {
        stamp[id] = generation;
        s.used.push_back(id);
      }
    }
  }
  std::sort(s.used.begin(), s.used.end());
  for (size_t i = 0; i < s.used.size(); ++i) s.local[s.used[i]] = static_cast<uint16_t>(i);

  w.tag(TagType::Compound, "block_states");
  w.tag(TagType::List, "palette");
  w.u8(static_cast<uint8_t>(TagType::Compound));
  w.i32(static_cast<int32_t>(s.used.size()));
  for (uint16_t id : s.used) w.raw(entries[id]);
  if (s.used.size() == 1) {
    // A single state needs no data; the zero longs are what the format has always carried here.
    s.longs.assign(kSingleStateLongs, 0);
  } else {
    const unsigned bits = std::max(4u, bit_length(s.used.size() - 1));
    assert(bits < kPackSection.size() && "a section holds at most 4096 states");
    kPackSection[bits](s.longs, blocks, s.local.data());
  }
  write_long_array(w, "data", s.longs);
  w.end();
  return ok();
}

// Most sections of a chunk are all air: OR whole runs together (a loop the compiler turns into
// wide vector operations) and stop at the first run that holds a block.
bool all_air(const uint16_t* blocks) {
  constexpr size_t kRun = 256;
  for (size_t at = 0; at < kSectionBlocks; at += kRun) {
    uint16_t any = 0;
    for (size_t i = 0; i < kRun; ++i) any |= blocks[at + i];
    if (any != 0) return false;
  }
  return true;
}

SectionScratch& scratch() {
  thread_local SectionScratch s;
  return s;
}

}  // namespace

BlockStateParts split_block_properties(std::string_view text) {
  BlockStateParts parts{text, {}};
  const size_t open = text.find('[');
  if (open == std::string_view::npos) return parts;
  const size_t close = text.rfind(']');
  if (close == std::string_view::npos || close < open) return parts;
  std::string_view inner = text.substr(open + 1, close - open - 1);
  for (;;) {
    const size_t comma = inner.find(',');
    const std::string_view piece = inner.substr(0, comma);
    const size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      parts.properties.emplace_back(core::trim_unicode_space(piece.substr(0, eq)), core::trim_unicode_space(piece.substr(eq + 1)));
    }
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  if (!parts.properties.empty()) parts.name = text.substr(0, open);
  return parts;
}

Result<std::vector<Bytes>> build_palette_entries(std::span<const std::string> names) {
  std::vector<Bytes> out;
  out.reserve(names.size());
  for (const std::string& text : names) {
    const BlockStateParts parts = split_block_properties(text);
    Bytes entry;
    NbtWriter w(entry);
    w.tag(TagType::String, "Name");
    w.string(parts.name);
    if (!parts.properties.empty()) {
      w.tag(TagType::Compound, "Properties");
      for (const auto& [key, value] : parts.properties) {
        w.tag(TagType::String, key);
        w.string(value);
      }
      w.end();
    }
    w.end();
    QRN_CHECK(w.status().context("palette entry " + std::to_string(out.size())));
    out.push_back(std::move(entry));
  }
  return out;
}

Status encode_biomes(Bytes& out, const BiomeGrid& biomes, std::span<const std::string> biome_names) {
  // The 16 sampled columns, cell (bx, bz) taking column (4 bx, 4 bz).
  std::array<uint8_t, 16> sample{};
  for (size_t bz = 0; bz < 4; ++bz) {
    for (size_t bx = 0; bx < 4; ++bx) sample[bz * 4 + bx] = biomes[(bz * 4) * 16 + bx * 4];
  }
  std::array<bool, 256> present{};
  for (uint8_t b : sample) present[b] = true;
  std::array<uint8_t, 256> local{};
  std::vector<uint8_t> palette;
  for (size_t b = 0; b < present.size(); ++b) {
    if (!present[b]) continue;
    if (b >= biome_names.size()) {
      return Error::other("internal fault: biome index " + std::to_string(b) + " past the " +
                          std::to_string(biome_names.size()) + " biome names");
    }
    local[b] = static_cast<uint8_t>(palette.size());
    palette.push_back(static_cast<uint8_t>(b));
  }

  NbtWriter w(out);
  w.tag(TagType::List, "palette");
  w.u8(static_cast<uint8_t>(TagType::String));
  w.i32(static_cast<int32_t>(palette.size()));
  for (uint8_t b : palette) w.string(biome_names[b]);
  if (palette.size() > 1) {
    const unsigned bits = bit_length(palette.size() - 1);
    std::vector<uint64_t> longs;
    // Cell index y * 16 + bz * 4 + bx: the same 16 cells on each of the four levels.
    pack(longs, 64, bits, [&](size_t i) { return local[sample[i & 15]]; });
    write_long_array(w, "data", longs);
  }
  w.end();
  return w.status();
}

Status write_chunk_nbt(Bytes& out, const ChunkContent& chunk, const ChunkEncoding& encoding) {
  const int32_t cx = chunk.cx;
  const int32_t cz = chunk.cz;
  const ChunkBlocks& blocks = chunk.blocks;
  const std::span<const Bytes> entries = encoding.entries;
  const int32_t min_section = encoding.min_section;
  const int32_t bottom = encoding.bottom;
  const int32_t height = encoding.height;
  if (blocks.size() % kSectionBlocks != 0) {
    return internal_fault(cx, cz, "a block buffer of " + std::to_string(blocks.size()) + " entries");
  }
  if (height <= 0) return internal_fault(cx, cz, "a world height of " + std::to_string(height));
  SectionScratch& s = scratch();
  s.biomes.clear();
  QRN_CHECK(encode_biomes(s.biomes, chunk.biomes, encoding.biome_names)
                .context("chunk (" + std::to_string(cx) + ", " + std::to_string(cz) + ")"));

  // The sections kept: not all air, and with a Y that its signed byte can hold.
  const size_t sections = blocks.size() / kSectionBlocks;
  std::vector<uint32_t> kept;
  kept.reserve(sections);
  for (size_t i = 0; i < sections; ++i) {
    const int64_t y = static_cast<int64_t>(min_section) + static_cast<int64_t>(i);
    if (y < std::numeric_limits<int8_t>::min() || y > std::numeric_limits<int8_t>::max()) continue;
    if (!all_air(blocks.data() + i * kSectionBlocks)) kept.push_back(static_cast<uint32_t>(i));
  }

  out.clear();
  if (out.capacity() < kNbtBufferStart) out.reserve(kNbtBufferStart);
  NbtWriter w(out);
  w.tag(TagType::Compound, "");
  w.tag(TagType::Int, "DataVersion");
  w.i32(static_cast<int32_t>(encoding.data_version));
  w.tag(TagType::Int, "xPos");
  w.i32(cx);
  w.tag(TagType::Int, "zPos");
  w.i32(cz);
  // The world's lowest section, against which readers place the sections and the heightmap
  // (whose values count from the world's bottom); without it, some readers assume section 0.
  w.tag(TagType::Int, "yPos");
  w.i32(core::worldgen::section_of(bottom));
  w.tag(TagType::String, "Status");
  w.string("full");
  w.tag(TagType::Long, "LastUpdate");
  w.i64(0);

  w.tag(TagType::List, "sections");
  w.u8(static_cast<uint8_t>(TagType::Compound));
  w.i32(static_cast<int32_t>(kept.size()));
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t i = kept[k];
    w.tag(TagType::Byte, "Y");
    w.i8(static_cast<int8_t>(min_section + static_cast<int32_t>(i)));
    QRN_CHECK(write_block_states(w, blocks.data() + i * kSectionBlocks, entries, s, cx, cz));
    w.tag(TagType::Compound, "biomes");
    w.raw(s.biomes);
    if (k + 1 == kept.size()) {
      w.tag(TagType::ByteArray, "SkyLight");
      w.i32(static_cast<int32_t>(kSkyLightBytes));
      out.insert(out.end(), kSkyLightBytes, 0xFF);
    }
    w.end();
  }

  w.tag(TagType::List, "fluid_ticks");
  if (chunk.fluid_ticks.empty()) {
    w.u8(static_cast<uint8_t>(TagType::End));
    w.i32(0);
  } else {
    w.u8(static_cast<uint8_t>(TagType::Compound));
    w.i32(static_cast<int32_t>(chunk.fluid_ticks.size()));
    for (const FluidTick& t : chunk.fluid_ticks) {
      w.tag(TagType::String, "i");
      w.string(t.name);
      w.tag(TagType::Int, "p");
      w.i32(0);
      w.tag(TagType::Int, "t");
      w.i32(t.delay);
      w.tag(TagType::Int, "x");
      w.i32(t.x);
      w.tag(TagType::Int, "y");
      w.i32(t.y);
      w.tag(TagType::Int, "z");
      w.i32(t.z);
      w.end();
    }
  }

  // WORLD_SURFACE: one above the highest non-air block of each column, counted from the world's
  // bottom, scanning down from the top of the highest kept section.
  const size_t layers = kept.empty() ? 0 : (static_cast<size_t>(kept.back()) + 1) * 16;
  const int64_t base = static_cast<int64_t>(min_section) * 16 + 1 - bottom;
  std::array<uint32_t, 256> surface{};
  for (size_t c = 0; c < 256; ++c) {
    for (size_t layer = layers; layer-- > 0;) {
      if (blocks[layer * kLayerBlocks + c] != 0) {
        surface[c] = static_cast<uint32_t>(std::clamp<int64_t>(base + static_cast<int64_t>(layer), 0, height));
        break;
      }
    }
  }
  pack(s.longs, 256, bit_length(static_cast<uint64_t>(height)), [&](size_t i) { return surface[i]; });
  w.tag(TagType::Compound, "Heightmaps");
  write_long_array(w, "WORLD_SURFACE", s.longs);
  w.end();

  w.end();
  return w.status();
}

Result<Bytes> encode_chunk(const ChunkContent& chunk, const ChunkEncoding& encoding) {
  thread_local Bytes nbt;
  QRN_CHECK(write_chunk_nbt(nbt, chunk, encoding));
  return compress_chunk(nbt, encoding.compression);
}

}  // namespace quarrend::io::anvil
