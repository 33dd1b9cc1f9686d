// The Litematica reader (regions merged and trimmed) and writer (one region), and the bit packing.
#include "io/import/schematic/litematica.hpp"

#include <gtest/gtest.h>

#include "io/import/schematic/schematic_fixtures.hpp"

namespace quarrend::io::schems {
namespace {

using namespace schems::test;

NbtValue xyz(int32_t x, int32_t y, int32_t z) { return compound({{"x", int_(x)}, {"y", int_(y)}, {"z", int_(z)}}); }

// A region whose cells hold `values` (cell order), packed for its palette.
NbtValue region(std::array<int32_t, 3> pos, std::array<int32_t, 3> size, std::vector<NbtValue> palette,
                const std::vector<uint32_t>& values) {
  const uint32_t bits = litematic_bits(palette.size());
  std::vector<int64_t> longs(std::max<size_t>(1, (values.size() * bits + 63) / 64), 0);
  for (size_t i = 0; i < values.size(); ++i) pack_spanning(longs, i, bits, values[i]);
  return compound({{"Position", xyz(pos[0], pos[1], pos[2])},
                   {"Size", xyz(size[0], size[1], size[2])},
                   {"BlockStatePalette", list_of(std::move(palette))},
                   {"BlockStates", NbtValue::make_long_array(std::move(longs))}});
}

NbtValue file_of(std::vector<std::pair<std::string, NbtValue>> regions) {
  return compound({{"Version", int_(6)}, {"Regions", compound(std::move(regions))}});
}

Result<core::Schematic> load(const NbtValue& root) { return load_litematic_bytes(gzip(document(root))); }

TEST(LitematicPacking, AValueContinuesInTheNextLong) {
  // Five names take 3 bits: cell 21 starts at bit 63.
  ASSERT_EQ(litematic_bits(5), 3u);
  std::vector<int64_t> longs(2, 0);
  pack_spanning(longs, 21, 3, 0b101);
  EXPECT_EQ(static_cast<uint64_t>(longs[0]), uint64_t{1} << 63);
  EXPECT_EQ(longs[1], 0b10);
  EXPECT_EQ(unpack_spanning(longs, 21, 3), 0b101u);
  const std::pair<size_t, uint32_t> bits[] = {{1, 2}, {4, 2}, {8, 3}, {9, 4}, {16, 4}, {17, 5}, {65536, 16}};
  for (const auto& [n, b] : bits) EXPECT_EQ(litematic_bits(n), b) << n;
}

TEST(LitematicReader, NegativeSizesCountBackFromThePosition) {
  const std::vector<NbtValue> palette = {block("minecraft:air"), block("minecraft:stone"), block("minecraft:dirt")};
  // Size -3 at x = 10 covers x = 8 to 10, its cells counted from 8.
  const Result<core::Schematic> back = load(file_of({{"r", region({10, 0, 0}, {-3, 1, 1}, palette, {1, 0, 2})}}));
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(back->size, (std::array<uint16_t, 3>{3, 1, 1}));
  EXPECT_EQ(back->palette, (std::vector<std::string>{"minecraft:air", "minecraft:stone", "minecraft:dirt"}));
  EXPECT_EQ(back->blocks, (std::vector<uint16_t>{1, 0, 2}));
  // Two regions apart merge into one box with air between them.
  const Result<core::Schematic> apart = load(file_of({{"a", region({10, 0, 0}, {-3, 1, 1}, palette, {1, 0, 2})},
                                                      {"b", region({14, 0, 0}, {1, 1, 1}, palette, {2})}}));
  ASSERT_THAT(apart, IsOk());
  EXPECT_EQ(apart->size, (std::array<uint16_t, 3>{7, 1, 1}));
  EXPECT_EQ(apart->blocks, (std::vector<uint16_t>{1, 0, 2, 0, 0, 0, 2}));
  EXPECT_EQ(apart->origin, (std::array<int32_t, 3>{3, 0, 0}));
}

TEST(LitematicReader, TrimsToTheBlocksAndSkipsAirOnlyPalettes) {
  std::vector<uint32_t> values(1000, 0);
  values[(4 * 10 + 7) * 10 + 3] = 1;  // x 3, y 4, z 7
  const Result<core::Schematic> one =
      load(file_of({{"r", region({0, 0, 0}, {10, 10, 10}, {block("minecraft:air"), block("minecraft:stone")}, values)},
                    {"airs", region({50, 50, 50}, {2, 1, 2},
                                    {block("minecraft:air"), block("minecraft:cave_air"), block("minecraft:void_air"),
                                     block("minecraft:structure_void")},
                                    {0, 1, 2, 3})}}));
  ASSERT_THAT(one, IsOk());
  EXPECT_EQ(one->size, (std::array<uint16_t, 3>{1, 1, 1}));
  EXPECT_EQ(one->origin, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(one->palette, (std::vector<std::string>{"minecraft:air", "minecraft:stone"}));
  EXPECT_EQ(one->blocks, (std::vector<uint16_t>{1}));
}

TEST(LitematicReader, RefusesBrokenFilesWithTheirMessages) {
  const std::vector<NbtValue> stone = {block("minecraft:air"), block("minecraft:stone")};
  NbtValue short_states = region({0, 0, 0}, {33, 1, 1}, stone, std::vector<uint32_t>(33, 1));
  short_states.get<Nbt::Compound>()->entries[3].second = NbtValue::make_long_array({0x5555555555555555});
  struct Case {
    const char* what;
    NbtValue root;
    const char* message;
  };
  const Case cases[] = {
      {"no Regions", compound({{"Version", int_(6)}}), "missing Regions compound"},
      {"Regions as a list", compound({{"Regions", list_of({int_(1)})}}), "missing Regions compound"},
      {"no region", file_of({}), "litematic has no region"},
      {"an empty region", file_of({{"a\"b", NbtValue::make_compound()}}), "region \"a\\\"b\" without Size"},
      {"a region without Size", file_of({{"r", compound({{"Position", xyz(0, 0, 0)}})}}), "region \"r\" without Size"},
      {"no palette", file_of({{"r", compound({{"Size", xyz(1, 1, 1)}})}}), "region \"r\" without BlockStatePalette"},
      {"a palette entry without Name",
       file_of({{"r", compound({{"Size", xyz(1, 1, 1)}, {"BlockStatePalette", list_of({compound({{"N", int_(1)}})})}})}}),
       "palette entry without Name"},
      {"no block states",
       file_of({{"r", compound({{"Size", xyz(1, 1, 1)}, {"BlockStatePalette", list_of(stone)}})}}),
       "region \"r\" without BlockStates"},
      {"one long short", file_of({{"r", short_states}}), "BlockStates trop court (long 1 / 1)"},
      {"a value past the palette", file_of({{"r", region({0, 0, 0}, {2, 1, 1}, stone, {1, 3})}}),
       "block index 3 outside region palette (2)"},
      {"only air", file_of({{"r", region({0, 0, 0}, {2, 1, 1}, stone, {0, 0})}}), "litematic has no blocks"},
      {"only skipped regions",
       file_of({{"zero", region({0, 0, 0}, {0, 1, 1}, stone, {1})}, {"empty palette", region({0, 0, 0}, {1, 1, 1}, {}, {})}}),
       "litematic has no blocks"},
  };
  for (const Case& c : cases) EXPECT_THAT(load(c.root), HasMessage(c.message)) << c.what;
  EXPECT_THAT(load_litematic_bytes(Bytes{0x1F, 0x8B, 1}), HasMessage("decompressing gzip: "));
  EXPECT_THAT(load_litematic_bytes(Bytes{10, 0, 0, 99}), HasMessage("decoding NBT: unsupported NBT tag 99"));
}

TEST(LitematicReader, ReadsAnUncompressedFileAndExtraLongs) {
  NbtValue r = region({0, 0, 0}, {1, 1, 1}, {block("minecraft:air"), block("minecraft:stone")}, {1});
  r.get<Nbt::Compound>()->entries[3].second = NbtValue::make_long_array({1, 77, 99});
  const Result<core::Schematic> s = load_litematic_bytes(document(file_of({{"r", r}})));
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->blocks, (std::vector<uint16_t>{1}));
}

// The decoded document of a written file.
Nbt written_tree(const core::Schematic& s) { return decode_nbt(litematic_document(s, "Tree", 1234).value()).value(); }

TEST(LitematicWriter, WritesUsedNamesAfterAirWithTheirBits) {
  std::vector<uint16_t> blocks(1000, 0);
  blocks[0] = 2;
  blocks[1] = 4;
  blocks[999] = 5;
  blocks[500] = 6;  // past the air flags: written as air
  const core::Schematic s = make_schematic(
      {10, 10, 10}, {"minecraft:air", "minecraft:unused", "minecraft:oak_log[axis=y]", "minecraft:cave_air", "minecraft:stone",
                     "minecraft:chest[facing=north,waterlogged=false]"},
      blocks);
  const Nbt root = written_tree(s);
  const Nbt& r = *root.find("Regions")->find("Tree");
  const auto& palette = r.find("BlockStatePalette")->get<Nbt::List>()->items;
  ASSERT_EQ(palette.size(), 4u);
  EXPECT_EQ(palette[0], palette_entry("minecraft:air"));
  EXPECT_EQ(palette[1], block("minecraft:oak_log", {{"axis", "y"}}));
  EXPECT_EQ(palette[3], block("minecraft:chest", {{"facing", "north"}, {"waterlogged", "false"}}));
  const auto& longs = *r.find("BlockStates")->get<Nbt::LongArray>();
  ASSERT_EQ(longs.size(), 32u);
  EXPECT_EQ(longs[0], 0b1001);  // cell 0 = 1, cell 1 = 2
  EXPECT_EQ(longs[31], 3 << 14);  // cell 999 at bits 1998..1999
  const Nbt& meta = *root.find("Metadata");
  EXPECT_EQ(meta.find("TotalBlocks")->as_int(), 3);
  EXPECT_EQ(meta.find("TotalVolume")->as_int(), 1000);
  EXPECT_EQ(*meta.find("Software")->get<std::string>(), "Quarrend");
  EXPECT_EQ(*meta.find("TimeCreated")->get<int64_t>(), 1234);
  EXPECT_EQ(*r.find("Size"), xyz(10, 10, 10));
  EXPECT_EQ(*root.find("MinecraftDataVersion")->get<int32_t>(), 3953);
}

TEST(LitematicWriter, TheWholeTreeIsInItsOrder) {
  const core::Schematic s = make_schematic({1, 1, 1}, {"minecraft:stone"}, {0});
  const Nbt root = written_tree(s);
  std::vector<std::string> keys;
  for (const auto& [k, v] : root.get<Nbt::Compound>()->entries) keys.push_back(k);
  for (const auto& [k, v] : root.find("Metadata")->get<Nbt::Compound>()->entries) keys.push_back(k);
  for (const auto& [k, v] : root.find("Regions")->find("Tree")->get<Nbt::Compound>()->entries) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"MinecraftDataVersion", "Version", "SubVersion", "Metadata", "Regions",
                                            "Name", "Author", "Description", "Software", "RegionCount", "TotalBlocks",
                                            "TotalVolume", "EnclosingSize", "TimeCreated", "TimeModified", "Position",
                                            "Size", "BlockStatePalette", "BlockStates", "Entities", "TileEntities",
                                            "PendingBlockTicks", "PendingFluidTicks"}));
}

TEST(LitematicWriter, WrittenFilesReadBackTrimmedAndNamedByTheirStem) {
  TempDir dir;
  const core::Schematic s = make_schematic({4, 2, 3}, {"minecraft:air", "minecraft:stone", "minecraft:glass"},
                                           {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,  //
                                            0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0},
                                           {9, 9, 9});
  ASSERT_THAT(save_litematic(s, dir / "house.litematic"), IsOk());
  const Result<core::Schematic> r = load_litematic(dir / "house.litematic");
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->size, (std::array<uint16_t, 3>{2, 2, 1}));
  EXPECT_EQ(r->blocks, (std::vector<uint16_t>{1, 0, 0, 2}));
  EXPECT_EQ(r->origin, (std::array<int32_t, 3>{1, 0, 0}));
  const Bytes file = core::read_whole_file(dir / "house.litematic", 1 << 20).value();
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0}));
  const Nbt root = decode_nbt(gunzip(file)).value();
  EXPECT_NE(root.find("Regions")->find("house"), nullptr);
  EXPECT_EQ(*root.find("Metadata")->find("Name")->get<std::string>(), "house");
  ASSERT_THAT(save_litematic(s, dir / "bad\xFF.litematic"), IsOk());
  const Nbt bad = decode_nbt(gunzip(core::read_whole_file(dir / "bad\xFF.litematic", 1 << 20).value())).value();
  EXPECT_NE(bad.find("Regions")->find("Unnamed"), nullptr);
}

}  // namespace
}  // namespace quarrend::io::schems
