#include "io/anvil/chunk_encoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr size_t kHeightmapColumns = 256;

// The palette scan looks at a section in groups of kGroup entries and finds where in each group a
// run of one id starts; at 4 bits a long holds exactly one group, so the packing reuses those
// run starts.
constexpr size_t kGroup = 16;
constexpr size_t kGroups = kSectionBlocks / kGroup;
static_assert(64 / 4 == kGroup, "a 4-bit long is one scan group");

// Per-thread working arrays of the section encoder, kept between chunks.
struct SectionScratch {
  std::vector<uint32_t> stamp;  // per palette id: the generation of the section that last used it
  std::vector<uint16_t> local;  // per palette id: its position in the current section's palette
  std::vector<uint16_t> used;   // palette ids of the current section, ascending
  std::array<uint16_t, kGroups> starts{};  // per scan group: bit i when entry i (> 0) starts a run
  uint32_t generation = 0;
  std::vector<uint32_t> kept;   // the chunk's sections that are written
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

// `n` more bytes at the end of `out`, to be written through the pointer (zero until then).
uint8_t* grow(Bytes& out, size_t n) {
  const size_t at = out.size();
  out.resize(at + n);
  return out.data() + at;
}

uint8_t* put(uint8_t* p, ByteSpan bytes) {
  std::memcpy(p, bytes.data(), bytes.size());
  return p + bytes.size();
}

uint8_t* put_be32(uint8_t* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
  return p + 4;
}

void store_be64(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// The bytes of a tag's id and name, as NbtWriter::tag writes them, for the names every chunk
// repeats: built once, then copied whole.
Bytes tag_bytes(TagType type, std::string_view name) {
  Bytes b;
  NbtWriter(b).tag(type, name);
  return b;
}

struct FixedTags {
  Bytes y = tag_bytes(TagType::Byte, "Y");
  // Compound "block_states", then its List "palette" of compounds (the count follows).
  Bytes states = [] {
    Bytes b = tag_bytes(TagType::Compound, "block_states");
    const Bytes palette = tag_bytes(TagType::List, "palette");
    b.insert(b.end(), palette.begin(), palette.end());
    b.push_back(static_cast<uint8_t>(TagType::Compound));
    return b;
  }();
  Bytes data = tag_bytes(TagType::LongArray, "data");
  Bytes biomes = tag_bytes(TagType::Compound, "biomes");
  Bytes sky = tag_bytes(TagType::ByteArray, "SkyLight");
};

const FixedTags& fixed_tags() {
  static const FixedTags tags;
  return tags;
}

// Packs `count` values of `bits` bits each, `64 / bits` per long from the least significant bits,
// none spanning two longs, into `longs` (which must hold them all).
template <class Get>
size_t pack(uint64_t* longs, size_t count, unsigned bits, Get&& value_at) {
  const size_t per_long = 64 / bits;
  const size_t n = (count + per_long - 1) / per_long;
  size_t i = 0;
  for (size_t l = 0; l < n; ++l) {
    uint64_t word = 0;
    const size_t in_this = std::min(per_long, count - i);
    for (size_t j = 0; j < in_this; ++j, ++i) word |= static_cast<uint64_t>(value_at(i)) << (j * bits);
    longs[l] = word;
  }
  return n;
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

// kCount copies of the lowest kBits bits of v, kBits apart from the least significant bit.
template <unsigned kBits, size_t kCount>
constexpr uint64_t kRepeat = [] {
  uint64_t r = 0;
  for (size_t j = 0; j < kCount; ++j) r |= uint64_t{1} << (j * kBits);
  return r;
}();

// One long of kCount entries (at most 64 / kBits) packed at kBits bits each through `local`, one
// by one.
template <unsigned kBits, size_t kCount>
uint64_t pack_entries(const uint16_t* p, const uint16_t* local) {
  uint64_t word = 0;
  for (size_t j = 0; j < kCount; ++j) word |= uint64_t{local[p[j]]} << (j * kBits);
  return word;
}

// One long as pack_entries gives it. Terrain is made of long runs of one block, so a long whose
// entries are all one block is that block's position repeated, without a look at its entries one
// by one.
template <unsigned kBits, size_t kCount>
uint64_t pack_long(const uint16_t* p, const uint16_t* local) {
  if (all_equal<kCount>(p, broadcast4(p[0]))) return uint64_t{local[p[0]]} * kRepeat<kBits, kCount>;
  return pack_entries<kBits, kCount>(p, local);
}

// The section's block ids packed at kBits bits each through `local` (block id to palette
// position), written big-endian from `out`; the bytes are those of a plain per-entry packing.
template <unsigned kBits>
void pack_section(uint8_t* out, const uint16_t* blocks, const uint16_t* local, const SectionScratch& s) {
  constexpr size_t kPerLong = 64 / kBits;
  constexpr size_t kFull = kSectionBlocks / kPerLong;
  constexpr size_t kTail = kSectionBlocks % kPerLong;
  if constexpr (kBits == 4) {
    // One long per scan group: its first entry's position in every nibble, then from each run
    // start on, the step to the new run's position added to that nibble and all above it. A step
    // down borrows across nibbles for a while, but the sum is exact modulo 2^64 and its true value
    // (each nibble's position) fits, so the word comes out as packing entry by entry gives it.
    constexpr uint64_t kNibbles = kRepeat<4, kGroup>;
    for (size_t g = 0; g < kGroups; ++g) {
      const uint16_t* const p = blocks + g * kGroup;
      uint64_t word = uint64_t{local[p[0]]} * kNibbles;
      for (uint32_t m = s.starts[g]; m != 0; m &= m - 1) {
        const auto i = static_cast<unsigned>(std::countr_zero(m));
        word += (uint64_t{local[p[i]]} - uint64_t{local[p[i - 1]]}) * (kNibbles << (4 * i));
      }
      store_be64(out + g * 8, word);
    }
  } else {
    for (size_t l = 0; l < kFull; ++l) {
      store_be64(out + l * 8, pack_long<kBits, kPerLong>(blocks + l * kPerLong, local));
    }
    if constexpr (kTail != 0) store_be64(out + kFull * 8, pack_long<kBits, kTail>(blocks + kFull * kPerLong, local));
  }
}

using PackSection = void (*)(uint8_t*, const uint16_t*, const uint16_t*, const SectionScratch&);

// pack_section for each width a section can need: 4 bits (the least written) up to 12 (4096
// states).
constexpr std::array<PackSection, 13> kPackSection = {
    nullptr,           nullptr,           nullptr,           nullptr,           &pack_section<4>,
    &pack_section<5>,  &pack_section<6>,  &pack_section<7>,  &pack_section<8>,  &pack_section<9>,
    &pack_section<10>, &pack_section<11>, &pack_section<12>,
};

// Longs that `bits`-bit packing of a section takes.
size_t section_longs(unsigned bits) {
  const size_t per_long = 64 / bits;
  return (kSectionBlocks + per_long - 1) / per_long;
}

// Bit i set when entry i of the kGroup from p differs from the entry before it (for i = 0, from
// `before`).
uint32_t run_starts(const uint16_t* p, uint16_t before) {
#if defined(__SSE2__)
  const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  // Each entry's predecessor: the group moved up one entry, `before` in front.
  const __m128i b0 = _mm_insert_epi16(_mm_slli_si128(a0, 2), before, 0);
  const __m128i b1 = _mm_or_si128(_mm_slli_si128(a1, 2), _mm_srli_si128(a0, 14));
  const __m128i same = _mm_packs_epi16(_mm_cmpeq_epi16(a0, b0), _mm_cmpeq_epi16(a1, b1));
  return ~static_cast<uint32_t>(_mm_movemask_epi8(same)) & 0xFFFFu;
#else
  uint32_t m = 0;
  for (size_t i = 0; i < kGroup; ++i) {
    m |= static_cast<uint32_t>(p[i] != before) << i;
    before = p[i];
  }
  return m;
#endif
}

// Scan groups the scan first tries to pass over together.
constexpr size_t kSpanGroups = 4;
static_assert(kGroups % kSpanGroups == 0, "a section is a whole number of spans");

// Whether the kSpanGroups groups from p are all `id`.
bool span_is(const uint16_t* p, uint16_t id) {
  constexpr size_t kSpan = kSpanGroups * kGroup;
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi16(static_cast<short>(id));
  __m128i same = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), want);
  for (size_t i = 8; i < kSpan; i += 8) {
    same = _mm_and_si128(same, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), want));
  }
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  return all_equal<kSpan>(p, broadcast4(id));
#endif
}

// Collects the ids a section uses into s.used (ascending) and s.local (their positions), and the
// run starts of each group into s.starts. Only the first entry of each run is looked up: terrain
// is made of long runs of one block, and most groups continue the run before them.
Status scan_palette(const uint16_t* blocks, size_t n_entries, SectionScratch& s, int32_t cx, int32_t cz) {
  if (s.stamp.size() < n_entries) {
    s.stamp.resize(n_entries, 0);
    s.local.resize(n_entries, 0);
  }
  if (++s.generation == 0) {  // wrapped: forget every old mark
    std::fill(s.stamp.begin(), s.stamp.end(), 0);
    s.generation = 1;
  }
  s.used.clear();
  // Locals rather than the thread-local record's fields, so the loop keeps them in registers.
  const uint32_t generation = s.generation;
  uint32_t* const stamp = s.stamp.data();
  uint16_t* const starts = s.starts.data();
  uint16_t previous = blocks[0];
  if (previous >= n_entries) return past_palette(cx, cz, previous, n_entries);
  stamp[previous] = generation;
  s.used.push_back(previous);
  for (size_t g0 = 0; g0 < kGroups; g0 += kSpanGroups) {
    // Deep stone, water and the like: a whole span that continues the run is passed at once.
    if (span_is(blocks + g0 * kGroup, previous)) {
      std::fill_n(starts + g0, kSpanGroups, uint16_t{0});
      continue;
    }
    for (size_t g = g0; g < g0 + kSpanGroups; ++g) {
      const uint16_t* const p = blocks + g * kGroup;
      uint32_t m = run_starts(p, previous);
      starts[g] = static_cast<uint16_t>(m & ~1u);
      if (m == 0) continue;
      for (; m != 0; m &= m - 1) {
        const uint16_t id = p[std::countr_zero(m)];
        if (id >= n_entries) return past_palette(cx, cz, id, n_entries);
        if (stamp[id] != generation) {
          stamp[id] = generation;
          s.used.push_back(id);
        }
      }
      previous = p[kGroup - 1];
    }
  }
  std::sort(s.used.begin(), s.used.end());
  for (size_t i = 0; i < s.used.size(); ++i) s.local[s.used[i]] = static_cast<uint16_t>(i);
  return ok();
}

// One kept section: Y, block_states {palette, data}, biomes, SkyLight when `sky`, and its End,
// sized first and written in one piece.
Status write_section(Bytes& out, int8_t y, const uint16_t* blocks, std::span<const Bytes> entries, bool sky,
                     SectionScratch& s, int32_t cx, int32_t cz) {
  QRN_CHECK(scan_palette(blocks, entries.size(), s, cx, cz));
  const FixedTags& tags = fixed_tags();
  const size_t n_used = s.used.size();
  // A single state needs no data; the zero longs are what the format has always carried here.
  const unsigned bits = n_used == 1 ? 0 : std::max(4u, bit_length(n_used - 1));
  assert(bits < kPackSection.size() && "a section holds at most 4096 states");
  const size_t n_longs = bits == 0 ? kSingleStateLongs : section_longs(bits);
  size_t palette_bytes = 0;
  for (uint16_t id : s.used) palette_bytes += entries[id].size();
  const size_t size = tags.y.size() + 1 + tags.states.size() + 4 + palette_bytes + tags.data.size() + 4 +
                      n_longs * 8 + 1 + tags.biomes.size() + s.biomes.size() +
                      (sky ? tags.sky.size() + 4 + kSkyLightBytes : 0) + 1;

  uint8_t* p = grow(out, size);
  uint8_t* const end = p + size;
  p = put(p, tags.y);
  *p++ = static_cast<uint8_t>(y);
  p = put(p, tags.states);
  p = put_be32(p, static_cast<uint32_t>(n_used));
  for (uint16_t id : s.used) p = put(p, entries[id]);
  p = put(p, tags.data);
  p = put_be32(p, static_cast<uint32_t>(n_longs));
  if (bits != 0) kPackSection[bits](p, blocks, s.local.data(), s);  // the zeros of one state are there
  p += n_longs * 8;
  *p++ = 0;  // end of block_states
  p = put(p, tags.biomes);
  p = put(p, s.biomes);
  if (sky) {
    p = put(p, tags.sky);
    p = put_be32(p, static_cast<uint32_t>(kSkyLightBytes));
    std::memset(p, 0xFF, kSkyLightBytes);
    p += kSkyLightBytes;
  }
  *p++ = 0;  // end of the section
  assert(p == end && "a section's bytes fill exactly what was sized for them");
  (void)end;
  return ok();
}

// Most sections of a chunk are all air, and each is read whole to know it: OR the entries into
// eight independent words (so the compiler keeps several wide loads in flight rather than one
// chain of ORs) and stop at the first run that holds a block.
bool all_air(const uint16_t* blocks) {
  constexpr size_t kRun = 512;  // entries per stop test
  constexpr size_t kLanes = 8;  // 64-bit words, four entries each
  for (size_t at = 0; at < kSectionBlocks; at += kRun) {
    uint64_t any[kLanes] = {};
    for (size_t i = 0; i < kRun; i += 4 * kLanes) {
      for (size_t k = 0; k < kLanes; ++k) {
        uint64_t w;
        std::memcpy(&w, blocks + at + i + 4 * k, 8);
        any[k] |= w;
      }
    }
    uint64_t all = 0;
    for (size_t k = 0; k < kLanes; ++k) all |= any[k];
    if (all != 0) return false;
  }
  return true;
}

// Per column, one above its highest non-air layer among the first `layers` (0 when all air):
// whole layers scanned from the top, so the reads run along memory, stopping once every column
// has met a block. T holds layers + 1; the narrowest type that does takes the fewest vector steps.
template <class T>
std::array<uint32_t, kHeightmapColumns> column_tops(const uint16_t* blocks, size_t layers) {
  assert(layers < std::numeric_limits<T>::max() && "column tops fit their type");
  std::array<T, kHeightmapColumns> top{};
  for (size_t layer = layers; layer-- > 0;) {
    const uint16_t* const row = blocks + layer * kLayerBlocks;
    const auto here = static_cast<T>(layer + 1);
    // Written with masks rather than branches, so that the compiler makes it one vector loop.
    T open = 0;  // nonzero while some column has met no block yet
    for (size_t c = 0; c < kHeightmapColumns; ++c) {
      const auto unset = static_cast<T>(-static_cast<T>(top[c] == 0));
      const auto block = static_cast<T>(-static_cast<T>(row[c] != 0));
      top[c] = static_cast<T>(top[c] | (here & unset & block));
      open = static_cast<T>(open | (unset & ~block));
    }
    if (open == 0) break;
  }
  std::array<uint32_t, kHeightmapColumns> wide;
  std::copy(top.begin(), top.end(), wide.begin());
  return wide;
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
  std::array<uint8_t, 16> palette{};
  size_t n_palette = 0;
  for (size_t b = 0; b < present.size(); ++b) {
    if (!present[b]) continue;
    if (b >= biome_names.size()) {
      return Error::other("internal fault: biome index " + std::to_string(b) + " past the " +
                          std::to_string(biome_names.size()) + " biome names");
    }
    local[b] = static_cast<uint8_t>(n_palette);
    palette[n_palette++] = static_cast<uint8_t>(b);
  }

  NbtWriter w(out);
  w.tag(TagType::List, "palette");
  w.u8(static_cast<uint8_t>(TagType::String));
  w.i32(static_cast<int32_t>(n_palette));
  for (size_t k = 0; k < n_palette; ++k) w.string(biome_names[palette[k]]);
  if (n_palette > 1) {
    const unsigned bits = bit_length(n_palette - 1);
    std::array<uint64_t, 64> longs;
    // Cell index y * 16 + bz * 4 + bx: the same 16 cells on each of the four levels.
    const size_t n = pack(longs.data(), 64, bits, [&](size_t i) { return local[sample[i & 15]]; });
    w.tag(TagType::LongArray, "data");
    w.i32(static_cast<int32_t>(n));
    w.longs(longs.data(), n);
  }
  w.end();
  return w.status();
}

Status write_chunk_nbt(Bytes& out, const ChunkContent& chunk, const ChunkEncoding& encoding, size_t* air_from) {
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

  // The sections kept: not all air, and with a Y that its signed byte can hold. Those known to be
  // air are not searched.
  const size_t sections = blocks.size() / kSectionBlocks;
  const size_t searched = std::min(chunk.air_from, sections);
  std::vector<uint32_t>& kept = s.kept;
  kept.clear();
  size_t unread_top = 0;  // one above the highest section left out unread for its Y
  for (size_t i = 0; i < searched; ++i) {
    const int64_t y = static_cast<int64_t>(min_section) + static_cast<int64_t>(i);
    if (y < std::numeric_limits<int8_t>::min() || y > std::numeric_limits<int8_t>::max()) {
      unread_top = i + 1;
      continue;
    }
    if (!all_air(blocks.data() + i * kSectionBlocks)) kept.push_back(static_cast<uint32_t>(i));
  }
  if (air_from) *air_from = std::max<size_t>(kept.empty() ? 0 : kept.back() + 1, unread_top);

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
    const auto y = static_cast<int8_t>(min_section + static_cast<int32_t>(i));
    QRN_CHECK(write_section(out, y, blocks.data() + i * kSectionBlocks, entries, k + 1 == kept.size(), s, cx, cz));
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
  const int64_t base = static_cast<int64_t>(min_section) * 16 - bottom;
  const std::array<uint32_t, kHeightmapColumns> top = layers < 0xFFFF ? column_tops<uint16_t>(blocks.data(), layers)
                                                                       : column_tops<uint32_t>(blocks.data(), layers);
  std::array<uint64_t, kHeightmapColumns> longs;
  const size_t n = pack(longs.data(), kHeightmapColumns, bit_length(static_cast<uint64_t>(height)), [&](size_t c) {
    return top[c] == 0 ? 0u : static_cast<uint32_t>(std::clamp<int64_t>(base + top[c], 0, height));
  });
  w.tag(TagType::Compound, "Heightmaps");
  w.tag(TagType::LongArray, "WORLD_SURFACE");
  w.i32(static_cast<int32_t>(n));
  w.longs(longs.data(), n);
  w.end();

  w.end();
  return w.status();
}

Result<Bytes> encode_chunk(const ChunkContent& chunk, const ChunkEncoding& encoding, size_t* air_from) {
  thread_local Bytes nbt;
  QRN_CHECK(write_chunk_nbt(nbt, chunk, encoding, air_from));
  return compress_chunk(nbt, encoding.compression);
}

}  // namespace quarrend::io::anvil
