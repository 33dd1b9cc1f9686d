#include "app/startup/example_blueprint.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// The file is written without a compression library: deflate "stored" blocks are valid inside
// both gzip and zlib streams, and the example is small. Only the checksums are computed here.

namespace quarrend::app_dirs {
namespace {

// --- checksums ------------------------------------------------------------------------------

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(const Bytes& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void put_be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void put_le32(Bytes& out, uint32_t v) {
  for (int s = 0; s <= 24; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Raw deflate data made of stored blocks (at most 65535 bytes each).
Bytes deflate_stored(const Bytes& data) {
  Bytes out;
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(65535, data.size() - at);
    const bool last = at + n == data.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  return out;
}

// gzip member without file name, comment, extra field or modification time.
Bytes gzip_stored(const Bytes& data) {
  Bytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  const Bytes body = deflate_stored(data);
  out.insert(out.end(), body.begin(), body.end());
  put_le32(out, crc32(data.data(), data.size()));
  put_le32(out, static_cast<uint32_t>(data.size()));
  return out;
}

Bytes zlib_stored(const Bytes& data) {
  Bytes out = {0x78, 0x01};
  const Bytes body = deflate_stored(data);
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, adler32(data));
  return out;
}

// --- thumbnail: 16 x 16 flat mid-grey RGB PNG ---------------------------------------------------

void png_chunk(Bytes& out, const char* type, const Bytes& body) {
  put_be32(out, static_cast<uint32_t>(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc32(out.data() + start, out.size() - start));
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

enum Tag : uint8_t { kEnd = 0, kByte = 1, kInt = 3, kString = 8, kList = 9, kCompound = 10, kLongArray = 12 };

struct Nbt {
  Bytes out;
  void u8(uint8_t v) { out.push_back(v); }
  void be16(uint16_t v) { u8(static_cast<uint8_t>(v >> 8)); u8(static_cast<uint8_t>(v)); }
  void be32(uint32_t v) { put_be32(out, v); }
  void be64(uint64_t v) { be32(static_cast<uint32_t>(v >> 32)); be32(static_cast<uint32_t>(v)); }
  void str(const std::string& s) { be16(static_cast<uint16_t>(s.size())); out.insert(out.end(), s.begin(), s.end()); }
  void head(Tag t, const std::string& name) { u8(t); str(name); }
  void int_field(const std::string& name, int32_t v) { head(kInt, name); be32(static_cast<uint32_t>(v)); }
  void string_field(const std::string& name, const std::string& v) { head(kString, name); str(v); }
  void byte_field(const std::string& name, uint8_t v) { head(kByte, name); u8(v); }
  void end() { u8(kEnd); }
};

struct Block {
  const char* name;
  std::vector<std::pair<const char*, const char*>> properties;
};

// A compound's palette entry: "Name", then "Properties" when the state has any.
void palette_entry(Nbt& nbt, const Block& block) {
  nbt.string_field("Name", block.name);
  if (!block.properties.empty()) {
    nbt.head(kCompound, "Properties");
    for (const auto& [k, v] : block.properties) nbt.string_field(k, v);
    nbt.end();
  }
  nbt.end();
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
  Nbt data;
  data.u8(kCompound);
  data.str("");
  data.head(kList, "BlockRegion");
  data.u8(kCompound);
  struct Section {
    int sx, sy, sz;
  };
  std::vector<Section> sections;
  for (int sy = floor_div16(0); sy <= floor_div16(kH - 1); ++sy)
    for (int sz = floor_div16(-kOriginZ); sz <= floor_div16(kL - 1 - kOriginZ); ++sz)
      for (int sx = floor_div16(-kOriginX); sx <= floor_div16(kW - 1 - kOriginX); ++sx) sections.push_back({sx, sy, sz});

  Nbt regions;
  int kept = 0, block_count = 0;
  for (const Section& s : sections) {
    std::vector<int> palette = {0};  // section index -> block kind
    std::array<uint8_t, 4096> values{};
    int non_air = 0;
    for (int i = 0; i < 4096; ++i) {
      const int x = s.sx * 16 + i % 16 + kOriginX, y = s.sy * 16 + i / 256, z = s.sz * 16 + (i / 16) % 16 + kOriginZ;
      if (x < 0 || y < 0 || z < 0 || x >= kW || y >= kH || z >= kL) continue;
      const int kind = tree_cell(x, y, z);
      if (kind == 0) continue;
      size_t idx = 0;
      while (idx < palette.size() && palette[idx] != kind) ++idx;
      if (idx == palette.size()) palette.push_back(kind);
      values[static_cast<size_t>(i)] = static_cast<uint8_t>(idx);
      ++non_air;
    }
    if (non_air == 0) continue;
    ++kept;
    block_count += non_air;
    regions.int_field("X", s.sx);
    regions.int_field("Y", s.sy);
    regions.int_field("Z", s.sz);
    regions.head(kCompound, "BlockStates");
    regions.head(kList, "palette");
    regions.u8(kCompound);
    regions.be32(static_cast<uint32_t>(palette.size()));
    for (int kind : palette) palette_entry(regions, blocks[kind]);
    // At most 16 names: 4 bits per value, 16 values per long, 256 longs.
    regions.head(kLongArray, "data");
    regions.be32(256);
    for (int l = 0; l < 256; ++l) {
      uint64_t word = 0;
      for (int k = 0; k < 16; ++k) word |= static_cast<uint64_t>(values[static_cast<size_t>(l * 16 + k)]) << (k * 4);
      regions.be64(word);
    }
    regions.end();  // BlockStates
    regions.end();  // region
  }
  data.be32(static_cast<uint32_t>(kept));
  data.out.insert(data.out.end(), regions.out.begin(), regions.out.end());
  data.end();  // root

  Nbt header;
  header.u8(kCompound);
  header.str("");
  header.string_field("Name", "oak_tree");
  header.string_field("Author", "Quarrend");
  header.int_field("Version", 1);
  header.int_field("BlockCount", block_count);
  header.byte_field("ContainsAir", 0);
  header.end();

  const Bytes thumbnail = grey_thumbnail();
  const Bytes block_data = gzip_stored(data.out);
  Bytes file = {0x0A, 0xE5, 0xBB, 0x36};
  put_be32(file, static_cast<uint32_t>(header.out.size()));
  file.insert(file.end(), header.out.begin(), header.out.end());
  put_be32(file, static_cast<uint32_t>(thumbnail.size()));
  file.insert(file.end(), thumbnail.begin(), thumbnail.end());
  put_be32(file, static_cast<uint32_t>(block_data.size()));
  file.insert(file.end(), block_data.begin(), block_data.end());
  return file;
}

}  // namespace quarrend::app_dirs
