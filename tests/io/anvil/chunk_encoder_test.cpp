#include "io/anvil/chunk_encoder.hpp"

#include <algorithm>
#include <bit>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt_reader.hpp"

namespace quarrend::io::anvil {

using core::worldgen::BiomeGrid;
using core::worldgen::block_index;
using core::worldgen::ChunkBlocks;
using core::worldgen::FluidTick;
using core::worldgen::kSectionBlocks;

namespace {

// An export of the usual height: sections -4 to 19, the world from y = -64, 384 layers high.
constexpr int32_t kMinY = -64;
constexpr int32_t kMinSection = -4;
constexpr int32_t kHeight = 384;
constexpr size_t kSections = 24;

const std::vector<std::string> kPalette = {
    "minecraft:air", "minecraft:stone", "minecraft:bedrock", "minecraft:deepslate", "minecraft:water",
    "minecraft:oak_log[axis=y]", "minecraft:grass_block[snowy=false]", "minecraft:dirt",
};
const std::vector<std::string> kBiomeNames = {"minecraft:plains", "minecraft:desert", "minecraft:forest",
                                              "minecraft:ocean"};

std::vector<Bytes> entries_of(const std::vector<std::string>& names) { return build_palette_entries(names).value(); }

ChunkBlocks air_chunk() { return ChunkBlocks(kSections * kSectionBlocks, 0); }

void set(ChunkBlocks& b, int32_t x, int32_t y, int32_t z, uint16_t id) { b[block_index(y, kMinY, x, z)] = id; }

struct Decoded {
  NbtValue root;
  Bytes raw;
};

Decoded encode(const ChunkBlocks& blocks, const std::vector<Bytes>& entries, const BiomeGrid& biomes = {},
               std::span<const FluidTick> ticks = {}, int32_t min_section = kMinSection, int32_t bottom = kMinY,
               int32_t height = kHeight) {
  Bytes raw;
  const Status s =
      write_chunk_nbt(raw, {3, -7, blocks, biomes, ticks}, {entries, kBiomeNames, min_section, 3465, bottom, height});
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().to_string());
  auto r = read_nbt(raw);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().to_string());
  return {r ? std::move(r->value) : NbtValue{}, std::move(raw)};
}

const std::vector<NbtValue>& sections_of(const NbtValue& root) {
  static const std::vector<NbtValue> none;
  const auto* list = root.find("sections") ? root.find("sections")->get<NbtValue::List>() : nullptr;
  return list ? list->items : none;
}

// Unpacks `count` values of `bits` bits, 64 / bits per long from the low bits.
std::vector<uint32_t> unpack(const NbtValue::LongArray& longs, unsigned bits, size_t count) {
  const size_t per = 64 / bits;
  std::vector<uint32_t> out;
  for (size_t i = 0; i < count; ++i) {
    const auto word = static_cast<uint64_t>(longs.at(i / per));
    out.push_back(static_cast<uint32_t>((word >> ((i % per) * bits)) & ((uint64_t{1} << bits) - 1)));
  }
  return out;
}

std::vector<std::string> palette_names(const NbtValue& section) {
  std::vector<std::string> names;
  for (const NbtValue& e : section.find("block_states")->find("palette")->get<NbtValue::List>()->items) {
    std::string n = *e.find("Name")->get<std::string>();
    if (const NbtValue* props = e.find("Properties")) {
      n += "[";
      bool first = true;
      for (const auto& [k, v] : props->get<NbtValue::Compound>()->entries) {
        n += (first ? "" : ",") + k + "=" + *v.get<std::string>();
        first = false;
      }
      n += "]";
    }
    names.push_back(n);
  }
  return names;
}

std::vector<uint32_t> heightmap(const NbtValue& root) {
  const auto& longs = *root.find("Heightmaps")->find("WORLD_SURFACE")->get<NbtValue::LongArray>();
  EXPECT_EQ(longs.size(), 37u);
  return unpack(longs, 9, 256);
}

TEST(ChunkEncoder, RootHoldsExactlyTheChunkEntriesInOrder) {
  ChunkBlocks b = air_chunk();
  set(b, 0, 10, 0, 1);
  const Decoded d = encode(b, entries_of(kPalette));
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.root.get<NbtValue::Compound>()->entries) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"DataVersion", "xPos", "zPos", "yPos", "Status", "LastUpdate", "sections",
                                            "fluid_ticks", "Heightmaps"}));
  EXPECT_EQ(*d.root.find("DataVersion")->get<int32_t>(), 3465);
  EXPECT_EQ(*d.root.find("xPos")->get<int32_t>(), 3);
  EXPECT_EQ(*d.root.find("zPos")->get<int32_t>(), -7);
  EXPECT_EQ(*d.root.find("Status")->get<std::string>(), "full");
  EXPECT_EQ(*d.root.find("LastUpdate")->get<int64_t>(), 0);
  std::vector<std::string> hm_keys;
  for (const auto& [k, v] : d.root.find("Heightmaps")->get<NbtValue::Compound>()->entries) hm_keys.push_back(k);
  EXPECT_EQ(hm_keys, std::vector<std::string>{"WORLD_SURFACE"});
  const auto& section = sections_of(d.root).at(0);
  std::vector<std::string> section_keys;
  for (const auto& [k, v] : section.get<NbtValue::Compound>()->entries) section_keys.push_back(k);
  EXPECT_EQ(section_keys, (std::vector<std::string>{"Y", "block_states", "biomes", "SkyLight"}));
}

TEST(ChunkEncoder, AllAirChunkHasNoSectionsAndAZeroHeightmap) {
  const Decoded d = encode(air_chunk(), entries_of(kPalette));
  EXPECT_TRUE(sections_of(d.root).empty());
  // "sections" is written as a list of compounds with no element, "fluid_ticks" as a list of End.
  const Bytes sections_tag = {9, 0, 8, 's', 'e', 'c', 't', 'i', 'o', 'n', 's', 10, 0, 0, 0, 0};
  const Bytes ticks_tag = {9, 0, 11, 'f', 'l', 'u', 'i', 'd', '_', 't', 'i', 'c', 'k', 's', 0, 0, 0, 0, 0};
  EXPECT_NE(std::search(d.raw.begin(), d.raw.end(), sections_tag.begin(), sections_tag.end()), d.raw.end());
  EXPECT_NE(std::search(d.raw.begin(), d.raw.end(), ticks_tag.begin(), ticks_tag.end()), d.raw.end());
  EXPECT_EQ(heightmap(d.root), std::vector<uint32_t>(256, 0));
}

// A section is all air only if every one of its entries is: one block anywhere keeps it, wherever
// it falls among the runs the air test reads at once.
TEST(ChunkEncoder, OneBlockAnywhereKeepsItsSection) {
  for (const size_t at : {size_t{0}, size_t{3}, size_t{4}, size_t{31}, size_t{511}, size_t{512}, size_t{2050},
                          size_t{4095}}) {
    ChunkBlocks b = air_chunk();
    b[7 * kSectionBlocks + at] = 5;
    const Decoded d = encode(b, entries_of(kPalette));
    ASSERT_EQ(sections_of(d.root).size(), 1u) << at;
    const NbtValue& s = sections_of(d.root)[0];
    EXPECT_EQ(*s.find("Y")->get<int8_t>(), 3) << at;
    EXPECT_EQ(palette_names(s), (std::vector<std::string>{"minecraft:air", "minecraft:oak_log[axis=y]"})) << at;
    const auto local = unpack(*s.find("block_states")->find("data")->get<NbtValue::LongArray>(), 4, kSectionBlocks);
    EXPECT_EQ(std::count(local.begin(), local.end(), 1u), 1) << at;
    EXPECT_EQ(local[at], 1u) << at;
  }
}

TEST(ChunkEncoder, SingleStateSectionHasOnePaletteEntryAndZeroData) {
  ChunkBlocks b = air_chunk();
  std::fill(b.begin(), b.begin() + kSectionBlocks, uint16_t{3});  // section -4 all deepslate
  const Decoded d = encode(b, entries_of(kPalette));
  ASSERT_EQ(sections_of(d.root).size(), 1u);
  const NbtValue& s = sections_of(d.root)[0];
  EXPECT_EQ(*s.find("Y")->get<int8_t>(), -4);
  EXPECT_EQ(palette_names(s), std::vector<std::string>{"minecraft:deepslate"});
  EXPECT_EQ(*s.find("block_states")->find("data")->get<NbtValue::LongArray>(), NbtValue::LongArray(256, 0));
}

TEST(ChunkEncoder, PacksIndicesWithTheWidthThePaletteNeeds) {
  struct Case {
    size_t states;
    unsigned bits;
    size_t longs;
  };
  const Case cases[] = {{2, 4, 256}, {16, 4, 256}, {17, 5, 342}, {33, 6, 410}, {300, 9, 586}};
  for (const Case& c : cases) {
    std::vector<std::string> names = {"minecraft:air"};
    for (size_t i = 1; i < c.states + 1; ++i) names.push_back("minecraft:block_" + std::to_string(i));
    ChunkBlocks b = air_chunk();
    // Section 0 (y 0..15) gets ids 1..states in a scrambled order; ascending ids are the palette.
    uint32_t h = 12345;
    std::vector<uint16_t> expected_ids(kSectionBlocks);
    for (size_t i = 0; i < kSectionBlocks; ++i) {
      h = h * 1103515245u + 12345u;
      const uint16_t id = static_cast<uint16_t>(i < c.states ? c.states - i : 1 + (h >> 16) % c.states);
      b[4 * kSectionBlocks + i] = id;
      expected_ids[i] = id;
    }
    const Decoded d = encode(b, entries_of(names));
    ASSERT_EQ(sections_of(d.root).size(), 1u) << c.states;
    const NbtValue& s = sections_of(d.root)[0];
    EXPECT_EQ(*s.find("Y")->get<int8_t>(), 0);
    const auto pal = palette_names(s);
    ASSERT_EQ(pal.size(), c.states);
    for (size_t i = 0; i < pal.size(); ++i) EXPECT_EQ(pal[i], names[i + 1]);
    const auto& data = *s.find("block_states")->find("data")->get<NbtValue::LongArray>();
    ASSERT_EQ(data.size(), c.longs) << c.states;
    const auto local = unpack(data, c.bits, kSectionBlocks);
    for (size_t i = 0; i < kSectionBlocks; ++i) ASSERT_EQ(local[i] + 1, expected_ids[i]) << c.states << " at " << i;
  }
}

// Runs of one id, as terrain has them, of seeded random lengths and ids, against a plain
// per-entry model of the palette and packing: the shortcuts for uniform groups and longs must
// give the same bytes at every width, wherever a run starts or ends.
TEST(ChunkEncoder, RunsPackAsThePerEntryModel) {
  for (const size_t ids : {size_t{2}, size_t{16}, size_t{40}, size_t{70}, size_t{200}, size_t{600}, size_t{1500},
                           size_t{5000}}) {
    std::vector<std::string> names = {"minecraft:air"};
    for (size_t i = 1; i <= ids; ++i) names.push_back("minecraft:block_" + std::to_string(i));
    // Short runs reach the widest palettes; long ones cover whole groups and spans of groups.
    for (const uint32_t longest : {ids > 1000 ? 3u : 40u, 300u}) {
      ChunkBlocks b = air_chunk();
      uint32_t h = static_cast<uint32_t>(ids) * 2654435761u + longest;
      const auto next = [&h] {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        return h;
      };
      uint16_t* const section = b.data() + 4 * kSectionBlocks;
      for (size_t i = 0; i < kSectionBlocks;) {
        const size_t run = std::min<size_t>(1 + next() % longest, kSectionBlocks - i);
        const auto id = static_cast<uint16_t>(next() % (ids + 1));  // air too
        std::fill_n(section + i, run, id);
        i += run;
      }
      // The model: ascending ids used, each entry's position among them, packed one by one.
      std::vector<uint16_t> used(section, section + kSectionBlocks);
      std::sort(used.begin(), used.end());
      used.erase(std::unique(used.begin(), used.end()), used.end());
      const unsigned bits = std::max(4u, static_cast<unsigned>(std::bit_width(used.size() - 1)));
      const size_t per_long = 64 / bits;
      NbtValue::LongArray expected((kSectionBlocks + per_long - 1) / per_long, 0);
      for (size_t i = 0; i < kSectionBlocks; ++i) {
        const auto pos = static_cast<uint64_t>(std::lower_bound(used.begin(), used.end(), section[i]) - used.begin());
        expected[i / per_long] = static_cast<int64_t>(static_cast<uint64_t>(expected[i / per_long]) |
                                                      pos << ((i % per_long) * bits));
      }
      const Decoded d = encode(b, entries_of(names));
      ASSERT_EQ(sections_of(d.root).size(), 1u) << ids;
      const NbtValue& s = sections_of(d.root)[0];
      const auto pal = palette_names(s);
      ASSERT_EQ(pal.size(), used.size()) << ids;
      for (size_t i = 0; i < used.size(); ++i) EXPECT_EQ(pal[i], names[used[i]]) << ids;
      EXPECT_EQ(*s.find("block_states")->find("data")->get<NbtValue::LongArray>(), expected)
          << ids << " ids, " << bits << " bits, runs up to " << longest;
    }
  }
}

TEST(ChunkEncoder, OnlyTheHighestKeptSectionCarriesSkyLight) {
  ChunkBlocks b = air_chunk();
  set(b, 1, -64, 1, 2);
  set(b, 2, 70, 2, 1);   // section 4
  set(b, 3, 200, 3, 7);  // section 12
  const Decoded d = encode(b, entries_of(kPalette));
  const auto& sections = sections_of(d.root);
  ASSERT_EQ(sections.size(), 3u);
  const int8_t ys[] = {-4, 4, 12};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(*sections[i].find("Y")->get<int8_t>(), ys[i]);
    EXPECT_EQ(sections[i].find("SkyLight") != nullptr, i == 2);
  }
  EXPECT_EQ(*sections[2].find("SkyLight")->get<NbtValue::ByteArray>(), NbtValue::ByteArray(2048, -1));
}

TEST(ChunkEncoder, PaletteEntriesCarryNameAndProperties) {
  ChunkBlocks b = air_chunk();
  set(b, 0, 0, 0, 5);
  set(b, 1, 0, 0, 6);
  const Decoded d = encode(b, entries_of(kPalette));
  EXPECT_EQ(palette_names(sections_of(d.root).at(0)),
            (std::vector<std::string>{"minecraft:air", "minecraft:oak_log[axis=y]",
                                      "minecraft:grass_block[snowy=false]"}));
  const Bytes expected = {8, 0, 4, 'N', 'a', 'm', 'e', 0, 3, 'a', ':', 'b', 10, 0, 10, 'P', 'r', 'o', 'p', 'e', 'r',
                          't', 'i', 'e', 's', 8, 0, 1, 'k', 0, 1, 'v', 0, 0};
  EXPECT_EQ(entries_of({"a:b[k=v]"}).at(0), expected);
  const Bytes plain = {8, 0, 4, 'N', 'a', 'm', 'e', 0, 1, 'x', 0};
  EXPECT_EQ(entries_of({"x"}).at(0), plain);
  EXPECT_FALSE(build_palette_entries(std::vector<std::string>{std::string(70000, 'a')}).has_value());
}

TEST(ChunkEncoder, SplitsBlockStateTexts) {
  using Props = std::vector<std::pair<std::string_view, std::string_view>>;
  struct Case {
    std::string text;
    std::string name;
    Props props;
  };
  const Case cases[] = {
      {"minecraft:oak_log[axis=y]", "minecraft:oak_log", {{"axis", "y"}}},
      {"minecraft:stone", "minecraft:stone", {}},
      {"minecraft:stone[]", "minecraft:stone[]", {}},
      {"minecraft:stone[foo]", "minecraft:stone[foo]", {}},
      {" [ a = b , c ]", " ", {{"a", "b"}}},
      {"a:b[x=1,y=2=3,,z=]", "a:b", {{"x", "1"}, {"y", "2=3"}, {"z", ""}}},
      {"a:b[x=1]tail]", "a:b", {{"x", "1]tail"}}},
      {"a:b]x=1[", "a:b]x=1[", {}},
      {"a:b[x=1", "a:b[x=1", {}},
  };
  for (const Case& c : cases) {
    const BlockStateParts p = split_block_properties(c.text);
    EXPECT_EQ(p.name, c.name) << c.text;
    EXPECT_EQ(p.properties, c.props) << c.text;
  }
}

BiomeGrid grid_with(uint8_t fill) {
  BiomeGrid g;
  g.fill(fill);
  return g;
}

TEST(ChunkEncoder, BiomePaletteListsSampledColumnsInIndexOrder) {
  ChunkBlocks b = air_chunk();
  set(b, 0, 0, 0, 1);
  set(b, 0, 100, 0, 1);
  // Biome 3 everywhere, biome 1 in the sampled column (4, 8): cell bx 1, bz 2. Biome 2 only in
  // a column that is not sampled (5, 5), so it never appears.
  BiomeGrid g = grid_with(3);
  g[8 * 16 + 4] = 1;
  g[5 * 16 + 5] = 2;
  const Decoded d = encode(b, entries_of(kPalette), g);
  const auto& sections = sections_of(d.root);
  ASSERT_EQ(sections.size(), 2u);
  for (const NbtValue& s : sections) {
    const NbtValue* biomes = s.find("biomes");
    std::vector<std::string> names;
    for (const NbtValue& n : biomes->find("palette")->get<NbtValue::List>()->items) names.push_back(*n.get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"minecraft:desert", "minecraft:ocean"}));
    const auto& data = *biomes->find("data")->get<NbtValue::LongArray>();
    ASSERT_EQ(data.size(), 1u);
    const auto cells = unpack(data, 1, 64);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(cells[i], (i & 15) == 2 * 4 + 1 ? 0u : 1u) << i;
  }
  // One biome: a one-entry palette and no data.
  const Decoded one = encode(b, entries_of(kPalette), grid_with(2));
  const NbtValue* biomes = sections_of(one.root).at(0).find("biomes");
  EXPECT_EQ(biomes->find("palette")->get<NbtValue::List>()->items.size(), 1u);
  EXPECT_EQ(biomes->find("data"), nullptr);
}

TEST(ChunkEncoder, BiomeDataWidthFollowsThePaletteSize) {
  struct Case {
    size_t biomes;
    unsigned bits;
    size_t longs;
  };
  const Case cases[] = {{3, 2, 2}, {5, 3, 4}, {16, 4, 4}};
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) names.push_back("b:" + std::to_string(i));
  for (const Case& c : cases) {
    BiomeGrid g = grid_with(0);
    for (size_t k = 0; k < 16; ++k) g[(k / 4) * 4 * 16 + (k % 4) * 4] = static_cast<uint8_t>(k % c.biomes);
    Bytes out;
    ASSERT_TRUE(encode_biomes(out, g, names));
    Bytes root(3 + out.size());  // a compound tag with an empty name around the biome entries
    root[0] = 10;
    std::copy(out.begin(), out.end(), root.begin() + 3);
    auto r = read_nbt(root);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    const auto& data = *r->value.find("data")->get<NbtValue::LongArray>();
    ASSERT_EQ(data.size(), c.longs) << c.biomes;
    const auto cells = unpack(data, c.bits, 64);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(cells[i], (i & 15) % c.biomes) << c.biomes << " " << i;
  }
}

TEST(ChunkEncoder, HeightmapIsOneAboveTheHighestBlockOfEachColumn) {
  ChunkBlocks b = air_chunk();
  for (int32_t y = -64; y <= 64; ++y) set(b, 0, y, 0, 1);  // a full column to 64
  set(b, 1, -64, 0, 2);                                    // only bedrock
  set(b, 2, 30, 0, 4);                                     // water counts
  set(b, 3, 319, 0, 1);                                    // the very top layer
  set(b, 15, 100, 15, 5);
  set(b, 15, 20, 15, 1);
  const Decoded d = encode(b, entries_of(kPalette));
  const auto hm = heightmap(d.root);
  std::vector<uint32_t> expected(256, 0);
  expected[0] = 64 + 1 + 64;
  expected[1] = 1;
  expected[2] = 30 + 1 + 64;
  expected[3] = 384;
  expected[255] = 100 + 1 + 64;
  EXPECT_EQ(hm, expected);
}

// Columns of seeded random tops with air pockets below them, some all air, against a column-by-
// column model: whole layers are scanned at once, and the scan stops once every column has its top.
TEST(ChunkEncoder, HeightmapMatchesAColumnByColumnModel) {
  uint32_t h = 2463534242u;
  const auto next = [&h] {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return h;
  };
  for (int round = 0; round < 8; ++round) {
    ChunkBlocks b = air_chunk();
    const int32_t ceiling = round % 2 == 0 ? 320 : 80;  // tall columns, or all below one section
    for (int32_t c = 0; c < 256; ++c) {
      if (next() % 16 == 0) continue;  // an all-air column
      const int32_t top = kMinY + static_cast<int32_t>(next() % static_cast<uint32_t>(ceiling - kMinY));
      for (int32_t y = kMinY; y <= top; ++y) {
        if (y == top || next() % 3 != 0) set(b, c % 16, y, c / 16, static_cast<uint16_t>(1 + next() % 7));
      }
    }
    std::vector<uint32_t> expected(256, 0);
    for (int32_t c = 0; c < 256; ++c) {
      for (int32_t y = 319; y >= kMinY; --y) {
        if (b[block_index(y, kMinY, c % 16, c / 16)] != 0) {
          expected[static_cast<size_t>(c)] = static_cast<uint32_t>(y + 1 - kMinY);
          break;
        }
      }
    }
    EXPECT_EQ(heightmap(encode(b, entries_of(kPalette)).root), expected) << round;
  }
}

TEST(ChunkEncoder, HeightmapIsClampedToTheWorldHeight) {
  // A buffer reaching one section above the exported world: a block at y = 320 clamps to 384.
  ChunkBlocks b(25 * kSectionBlocks, 0);
  b[block_index(320, kMinY, 0, 0)] = 1;
  const Decoded d = encode(b, entries_of(kPalette));
  EXPECT_EQ(heightmap(d.root)[0], 384u);
  // Heights count from the world's bottom; below it they clamp to 0.
  ChunkBlocks c = air_chunk();
  c[block_index(-64, kMinY, 0, 0)] = 1;
  c[block_index(-10, kMinY, 1, 0)] = 1;
  const Decoded e = encode(c, entries_of(kPalette), {}, {}, kMinSection, -32, 352);
  EXPECT_EQ(heightmap(e.root)[0], 0u);
  EXPECT_EQ(heightmap(e.root)[1], 23u);
}

TEST(ChunkEncoder, YPosIsTheBottomSectionSoThatHeightmapPlusYPosGivesTheTop) {
  // The buffer always starts at -64; the world's bottom varies. A reader adds yPos x 16 to a
  // heightmap value to get one above the column's top block.
  struct Case {
    int32_t bottom;
    int32_t height;
    int32_t y_pos;
  };
  for (const Case& c : {Case{-64, 384, -4}, Case{-32, 352, -2}, Case{0, 320, 0}, Case{48, 256, 3}}) {
    ChunkBlocks b = air_chunk();
    b[block_index(70, kMinY, 0, 0)] = 1;
    b[block_index(100, kMinY, 5, 3)] = 1;
    const Decoded d = encode(b, entries_of(kPalette), {}, {}, kMinSection, c.bottom, c.height);
    ASSERT_NE(d.root.find("yPos"), nullptr);
    const int32_t y_pos = *d.root.find("yPos")->get<int32_t>();
    EXPECT_EQ(y_pos, c.y_pos) << c.bottom;
    const std::vector<uint32_t> hm = unpack(*d.root.find("Heightmaps")->find("WORLD_SURFACE")->get<NbtValue::LongArray>(),
                                            static_cast<unsigned>(std::bit_width(static_cast<uint32_t>(c.height))), 256);
    EXPECT_EQ(static_cast<int32_t>(hm[0]) + y_pos * 16, 71) << c.bottom;
    EXPECT_EQ(static_cast<int32_t>(hm[3 * 16 + 5]) + y_pos * 16, 101) << c.bottom;
  }
}

TEST(ChunkEncoder, WritesFluidTicksInOrder) {
  ChunkBlocks b = air_chunk();
  set(b, 0, 0, 0, 4);
  const FluidTick ticks[] = {{"minecraft:water", 48, 0, -112, 5}, {"minecraft:lava", 49, -20, -111, 20}};
  const Decoded d = encode(b, entries_of(kPalette), {}, ticks);
  const auto* list = d.root.find("fluid_ticks")->get<NbtValue::List>();
  ASSERT_EQ(list->type, TagType::Compound);
  ASSERT_EQ(list->items.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : list->items[0].get<NbtValue::Compound>()->entries) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"i", "p", "t", "x", "y", "z"}));
  const NbtValue& lava = list->items[1];
  EXPECT_EQ(*lava.find("i")->get<std::string>(), "minecraft:lava");
  EXPECT_EQ(*lava.find("p")->get<int32_t>(), 0);
  EXPECT_EQ(*lava.find("t")->get<int32_t>(), 20);
  EXPECT_EQ(*lava.find("x")->get<int32_t>(), 49);
  EXPECT_EQ(*lava.find("y")->get<int32_t>(), -20);
  EXPECT_EQ(*lava.find("z")->get<int32_t>(), -111);
}

TEST(ChunkEncoder, SectionsWhoseYDoesNotFitItsByteAreLeftOut) {
  // Heights down to -2100: the buffer starts at section -132, which no signed byte holds.
  const int32_t min_section = -132;
  ChunkBlocks b((static_cast<size_t>(-min_section) + 1) * kSectionBlocks, 0);
  b[0] = 1;                                              // section -132: not representable
  b[(static_cast<size_t>(-128 - min_section)) * kSectionBlocks] = 1;  // section -128
  const Decoded d = encode(b, entries_of(kPalette), {}, {}, min_section, -2032, 4064);
  const auto& sections = sections_of(d.root);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(*sections[0].find("Y")->get<int8_t>(), -128);
}

// Sections known to be air are left out unread, the bytes are those of a full search, and the
// encoder reports where the buffer's air begins (above any section it did not read for its Y).
TEST(ChunkEncoder, KnownAirIsLeftUnreadAndTheAirAboveIsReported) {
  struct Case {
    const char* label;
    std::vector<size_t> filled;  // sections holding a block
    size_t known;                // the sections known to be air from here up
    size_t reported;
    int32_t min_section = kMinSection;
  };
  const std::vector<Case> cases = {
      {"all air", {}, kAirUnknown, 0},
      {"all air, known", {}, 0, 0},
      {"one section", {3}, kAirUnknown, 4},
      {"known just above", {3}, 4, 4},
      {"two sections, known above", {3, 10}, 11, 11},
      {"the top section", {0, 23}, kAirUnknown, 24},
      {"known past the buffer", {5}, 40, 6},
      // Sections 0 to 3 lie at -132 to -129, which no signed byte holds: left out, but not known
      // to be air.
      {"unread for its Y", {0}, kAirUnknown, 4, -132},
      {"unread under a kept one", {0, 4}, kAirUnknown, 5, -132},
  };
  const auto entries = entries_of(kPalette);
  for (const Case& k : cases) {
    ChunkBlocks b = air_chunk();
    for (size_t i : k.filled) b[i * kSectionBlocks + 77] = 5;
    const ChunkEncoding encoding{entries, kBiomeNames, k.min_section, 3465, k.min_section * 16, kHeight};
    Bytes searched;
    ASSERT_TRUE(write_chunk_nbt(searched, {3, -7, b, {}, {}}, encoding)) << k.label;
    Bytes hinted;
    size_t reported = 12345;
    ASSERT_TRUE(write_chunk_nbt(hinted, {3, -7, b, {}, {}, k.known}, encoding, &reported)) << k.label;
    EXPECT_EQ(hinted, searched) << k.label;
    EXPECT_EQ(reported, k.reported) << k.label;
  }
}

TEST(ChunkEncoder, InconsistentInputsAreReportedNotReadPastTheEnd) {
  const auto entries = entries_of(kPalette);
  BiomeGrid g = grid_with(0);
  Bytes out;
  ChunkBlocks past = air_chunk();
  past[100] = static_cast<uint16_t>(kPalette.size());
  EXPECT_FALSE(write_chunk_nbt(out, {0, 0, past, g, {}}, {entries, kBiomeNames, kMinSection, 1, kMinY, kHeight}));
  ChunkBlocks ragged(kSectionBlocks + 5, 0);
  EXPECT_FALSE(write_chunk_nbt(out, {0, 0, ragged, g, {}}, {entries, kBiomeNames, kMinSection, 1, kMinY, kHeight}));
  g[0] = 200;
  auto r = write_chunk_nbt(out, {0, 0, air_chunk(), g, {}}, {entries, kBiomeNames, kMinSection, 1, kMinY, kHeight});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().to_string().find("biome index 200"), std::string::npos);
  EXPECT_FALSE(
      write_chunk_nbt(out, {0, 0, air_chunk(), grid_with(0), {}}, {entries, kBiomeNames, kMinSection, 1, kMinY, 0}));
}

TEST(ChunkEncoder, CompressedChunkDecodesToTheSameNbt) {
  ChunkBlocks b = air_chunk();
  for (int32_t y = -64; y < 40; ++y) {
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) set(b, x, y, z, static_cast<uint16_t>(y < 0 ? 3 : (x + z + y) % 5 == 0 ? 7 : 1));
    }
  }
  const auto entries = entries_of(kPalette);
  const BiomeGrid g = grid_with(2);
  Bytes raw;
  ASSERT_TRUE(write_chunk_nbt(raw, {5, 6, b, g, {}}, {entries, kBiomeNames, kMinSection, 3837, kMinY, kHeight}));
  for (uint8_t scheme : {uint8_t{2}, uint8_t{4}}) {
    auto packed = encode_chunk({5, 6, b, g, {}}, {entries, kBiomeNames, kMinSection, 3837, kMinY, kHeight, scheme});
    ASSERT_TRUE(packed.has_value());
    auto back = decompress_chunk(*packed, scheme, 1 << 22);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, raw) << int(scheme);
    // The thread's NBT buffer is reused: a second call gives the same bytes.
    EXPECT_EQ(*encode_chunk({5, 6, b, g, {}}, {entries, kBiomeNames, kMinSection, 3837, kMinY, kHeight, scheme}),
              *packed);
  }
}

}  // namespace
}  // namespace quarrend::io::anvil
