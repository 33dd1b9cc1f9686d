#include "app/kit/startup/example_blueprint.hpp"

#include <zlib.h>

#include <array>
#include <cassert>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "io/anvil/nbt.hpp"

// The compressed parts are deflate "stored" blocks (zlib at level 0): the example is small, and
// stored blocks keep the file the same byte for byte whatever zlib version builds it.

namespace quarrend::app::startup {
namespace {

using io::anvil::NbtWriter;
using io::anvil::TagType;

// --- checksums and deflate ------------------------------------------------------------------

uint32_t crc32_of(const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

uint32_t adler32_of(const Bytes& data) {
  return static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

void put_be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void put_le32(Bytes& out, uint32_t v) {
  for (int s = 0; s <= 24; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Raw deflate data made of stored blocks. The inputs are a few kilobytes built here, so zlib can
// only fail by running out of memory, which the start-up treats like any allocation failure.
Bytes deflate_stored(const Bytes& data) {
  z_stream s{};
  if (deflateInit2(&s, Z_NO_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  Bytes out(deflateBound(&s, static_cast<uLong>(data.size())));
  s.next_in = const_cast<uint8_t*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  [[maybe_unused]] const int rc = deflate(&s, Z_FINISH);
  assert(rc == Z_STREAM_END && "deflateBound leaves room for the whole stream");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// gzip member without file name, comment, extra field or modification time.
Bytes gzip_stored(const Bytes& data) {
  Bytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  const Bytes body = deflate_stored(data);
  out.insert(out.end(), body.begin(), body.end());
  put_le32(out, crc32_of(data.data(), data.size()));
  put_le32(out, static_cast<uint32_t>(data.size()));
  return out;
}

Bytes zlib_stored(const Bytes& data) {
  Bytes out = {0x78, 0x01};
  const Bytes body = deflate_stored(data);
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, adler32_of(data));
  return out;
}

// --- thumbnail: 16 x 16 flat mid-grey RGB PNG ---------------------------------------------------

void png_chunk(Bytes& out, const char* type, const Bytes& body) {
  put_be32(out, static_cast<uint32_t>(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc32_of(out.data() + start, out.size() - start));
}

Bytes grey_thumbnail() {
  constexpr uint32_t kSide = 16;
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, kSide);
  put_be32(ihdr, kSide);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit, RGB, deflate, no filter method, no interlace
  png_chunk(out, "IHDR", ihdr);
  Bytes raw;
  for (uint32_t y = 0; y < kSide; ++y) {
    raw.push_back(0);  // filter type None
    raw.insert(raw.end(), kSide * 3, 128);
  }
  png_chunk(out, "IDAT", zlib_stored(raw));
  png_chunk(out, "IEND", {});
  return out;
}

// --- NBT ------------------------------------------------------------------------------------

struct Block {
  const char* name;
  std::vector<std::pair<const char*, const char*>> properties;
};

void string_field(NbtWriter& w, const char* name, const char* value) {
  w.tag(TagType::String, name);
  w.string(value);
}

void int_field(NbtWriter& w, const char* name, int32_t value) {
  w.tag(TagType::Int, name);
  w.i32(value);
}

// A compound's palette entry: "Name", then "Properties" when the state has any.
void palette_entry(NbtWriter& w, const Block& block) {
  string_field(w, "Name", block.name);
  if (!block.properties.empty()) {
    w.tag(TagType::Compound, "Properties");
    for (const auto& [k, v] : block.properties) string_field(w, k, v);
    w.end();
  }
  w.end();
}

// The tree: a five-block oak trunk under a rounded crown, 5 x 7 x 5, origin at its trunk's foot.
constexpr int kW = 5, kH = 7, kL = 5;
constexpr int kOriginX = kW / 2, kOriginZ = kL / 2;

// 0 air, 1 log, 2 leaves.
int tree_cell(int x, int y, int z) {
  const int dx = x - kOriginX, dz = z - kOriginZ;
  const int adx = dx < 0 ? -dx : dx, adz = dz < 0 ? -dz : dz;
  if (dx == 0 && dz == 0 && y <= 4) return 1;
  if (y == 3 || y == 4) return (adx == 2 && adz == 2) ? 0 : 2;
  if (y == 5) return (adx <= 1 && adz <= 1) ? 2 : 0;
  if (y == 6) return (adx + adz <= 1) ? 2 : 0;
  return 0;
}

int floor_div16(int v) { return v >= 0 ? v / 16 : -((-v + 15) / 16); }

}  // namespace

Bytes example_oak_tree_blueprint() {
  const Block blocks[] = {
      {"minecraft:void_air", {}},
      {"minecraft:oak_log", {{"axis", "y"}}},
      {"minecraft:oak_leaves", {{"distance", "1"}, {"persistent", "true"}, {"waterlogged", "false"}}},
  };

  // Block data: one region per 16-cube section that holds a block, y outermost, then z, then x.
  struct Section {
    int sx, sy, sz;
    std::vector<int> palette;  // section index -> block kind
    std::array<uint8_t, 4096> values;
  };
  std::vector<Section> sections;
  int block_count = 0;
  for (int sy = floor_div16(0); sy <= floor_div16(kH - 1); ++sy) {
    for (int sz = floor_div16(-kOriginZ); sz <= floor_div16(kL - 1 - kOriginZ); ++sz) {
      for (int sx = floor_div16(-kOriginX); sx <= floor_div16(kW - 1 - kOriginX); ++sx) {
        Section s{sx, sy, sz, {0}, {}};
        int non_air = 0;
        for (int i = 0; i < 4096; ++i) {
          const int x = sx * 16 + i % 16 + kOriginX, y = sy * 16 + i / 256, z = sz * 16 + (i / 16) % 16 + kOriginZ;
          if (x < 0 || y < 0 || z < 0 || x >= kW || y >= kH || z >= kL) continue;
          const int kind = tree_cell(x, y, z);
          if (kind == 0) continue;
          size_t idx = 0;
          while (idx < s.palette.size() && s.palette[idx] != kind) ++idx;
          if (idx == s.palette.size()) s.palette.push_back(kind);
          s.values[static_cast<size_t>(i)] = static_cast<uint8_t>(idx);
          ++non_air;
        }
        if (non_air == 0) continue;
        block_count += non_air;
        sections.push_back(std::move(s));
      }
    }
  }

  Bytes data_nbt;
  NbtWriter data(data_nbt);
  data.tag(TagType::Compound, "");
  data.tag(TagType::List, "BlockRegion");
  data.u8(static_cast<uint8_t>(TagType::Compound));
  data.i32(static_cast<int32_t>(sections.size()));
  for (const Section& s : sections) {
    int_field(data, "X", s.sx);
    int_field(data, "Y", s.sy);
    int_field(data, "Z", s.sz);
    data.tag(TagType::Compound, "BlockStates");
    data.tag(TagType::List, "palette");
    data.u8(static_cast<uint8_t>(TagType::Compound));
    data.i32(static_cast<int32_t>(s.palette.size()));
    for (int kind : s.palette) palette_entry(data, blocks[kind]);
    // At most 16 names: 4 bits per value, 16 values per long, 256 longs.
    std::array<uint64_t, 256> words{};
    for (size_t l = 0; l < words.size(); ++l) {
      for (size_t k = 0; k < 16; ++k) words[l] |= static_cast<uint64_t>(s.values[l * 16 + k]) << (k * 4);
    }
    data.tag(TagType::LongArray, "data");
    data.i32(static_cast<int32_t>(words.size()));
    data.longs(words.data(), words.size());
    data.end();  // BlockStates
    data.end();  // region
  }
  data.end();  // root

  Bytes header_nbt;
  NbtWriter header(header_nbt);
  header.tag(TagType::Compound, "");
  string_field(header, "Name", "oak_tree");
  string_field(header, "Author", "Quarrend");
  int_field(header, "Version", 1);
  int_field(header, "BlockCount", block_count);
  header.tag(TagType::Byte, "ContainsAir");
  header.u8(0);
  header.end();
  // Every name and text above is a short literal: the writer has nothing to refuse.
  assert(data.status().has_value() && header.status().has_value());

  const Bytes thumbnail = grey_thumbnail();
  const Bytes block_data = gzip_stored(data_nbt);
  Bytes file = {0x0A, 0xE5, 0xBB, 0x36};
  put_be32(file, static_cast<uint32_t>(header_nbt.size()));
  file.insert(file.end(), header_nbt.begin(), header_nbt.end());
  put_be32(file, static_cast<uint32_t>(thumbnail.size()));
  file.insert(file.end(), thumbnail.begin(), thumbnail.end());
  put_be32(file, static_cast<uint32_t>(block_data.size()));
  file.insert(file.end(), block_data.begin(), block_data.end());
  return file;
}

}  // namespace quarrend::app::startup
