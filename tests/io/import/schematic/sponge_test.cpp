// The Sponge reader (versions 1 to 3, plain and gzip) and the byte-exact version 2 writer.
#include "io/import/schematic/sponge.hpp"

#include <gtest/gtest.h>

#include "io/import/schematic/schematic_fixtures.hpp"

namespace quarrend::io::schems {
namespace {

using namespace schems::test;

NbtValue short_(int16_t v) { return NbtValue::make_short(v); }

// A version 2 container: sizes, palette and data.
NbtValue v2(NbtValue w, NbtValue h, NbtValue l, NbtValue palette, std::vector<int8_t> data) {
  return compound({{"Version", int_(2)},
                   {"Width", std::move(w)},
                   {"Height", std::move(h)},
                   {"Length", std::move(l)},
                   {"Palette", std::move(palette)},
                   {"BlockData", bytes_(std::move(data))}});
}

NbtValue stone_palette() { return compound({{"minecraft:air", int_(0)}, {"minecraft:stone", int_(1)}}); }

Result<core::Schematic> load(const NbtValue& root) { return load_schematic_bytes(document(root, "Schematic")); }

TEST(SpongeReader, ReadsVersionsOneToThreePlainAndCompressed) {
  const std::vector<int8_t> data = {0, 1, 1, 0};
  NbtValue version2 = v2(short_(2), short_(1), short_(2), stone_palette(), data);
  NbtValue version1 = version2;
  *version1.get<Nbt::Compound>()->entries[0].second.get<int32_t>() = 1;
  NbtValue version3 = compound(
      {{"Schematic", compound({{"Version", int_(3)},
                               {"Width", short_(2)},
                               {"Height", short_(1)},
                               {"Length", short_(2)},
                               {"Blocks", compound({{"Palette", stone_palette()}, {"Data", bytes_(data)}})}})}});
  for (const NbtValue* root : {&version1, &version2, &version3}) {
    for (const bool packed : {false, true}) {
      const Bytes doc = document(*root, "Schematic");
      const Result<core::Schematic> r = load_schematic_bytes(packed ? gzip(doc) : doc);
      ASSERT_THAT(r, IsOk());
      EXPECT_EQ(r->size, (std::array<uint16_t, 3>{2, 1, 2}));
      EXPECT_EQ(r->palette, (std::vector<std::string>{"minecraft:air", "minecraft:stone"}));
      EXPECT_EQ(r->air_mask, (std::vector<bool>{true, false}));
      EXPECT_EQ(r->blocks, (std::vector<uint16_t>{0, 1, 1, 0}));
      EXPECT_EQ(r->origin, (std::array<int32_t, 3>{1, 0, 1}));
    }
  }
}

TEST(SpongeReader, TakesSizesAsUnsignedShortsOrSmallInts) {
  struct Case {
    NbtValue width;
    const char* error;  // null: reads with width 65535 (with no height, so no blocks)
  };
  const Case cases[] = {
      {short_(-1), nullptr},
      {int_(-1), nullptr},
      {int_(70000), "missing Width tag"},
      {int_(32768), "missing Width tag"},
      {NbtValue::make_byte(3), "missing Width tag"},
      {str("3"), "missing Width tag"},
  };
  for (const Case& c : cases) {
    const Result<core::Schematic> r = load(v2(c.width, short_(0), short_(1), stone_palette(), {}));
    if (c.error) {
      EXPECT_THAT(r, HasMessage(c.error));
    } else {
      ASSERT_THAT(r, IsOk());
      EXPECT_EQ(r->size, (std::array<uint16_t, 3>{65535, 0, 1}));
      EXPECT_TRUE(r->blocks.empty());
    }
  }
}

TEST(SpongeReader, RefusesMissingPartsWithTheirMessages) {
  NbtValue no_height = v2(short_(1), short_(1), short_(1), stone_palette(), {1});
  no_height.get<Nbt::Compound>()->entries.erase(no_height.get<Nbt::Compound>()->entries.begin() + 2);
  struct Case {
    const char* what;
    NbtValue root;
    const char* message;
  };
  const Case cases[] = {
      {"an empty root", NbtValue::make_compound(), "missing Width tag"},
      {"a Schematic entry that is no compound", compound({{"Schematic", int_(1)}}), "missing Width tag"},
      {"no Height", no_height, "missing Height tag"},
      {"no palette nor data",
       compound({{"Width", short_(1)}, {"Height", short_(1)}, {"Length", short_(1)}}), "missing block palette"},
      {"an empty Blocks compound",
       compound({{"Width", short_(1)}, {"Height", short_(1)}, {"Length", short_(1)}, {"Blocks", NbtValue::make_compound()}}),
       "missing block palette"},
      {"data that is no byte array",
       compound({{"Width", short_(1)}, {"Height", short_(1)}, {"Length", short_(1)}, {"Palette", stone_palette()},
                 {"BlockData", int_(0)}}),
       "missing block data"},
      {"an empty palette", v2(short_(1), short_(1), short_(1), NbtValue::make_compound(), {0}),
       "invalid palette (0 entries)"},
      {"only negative indices", v2(short_(1), short_(1), short_(1), compound({{"a", int_(-1)}, {"b", int_(-2)}}), {0}),
       "invalid palette (2 entries)"},
      {"no integer index", v2(short_(1), short_(1), short_(1), compound({{"a", str("0")}}), {0}),
       "invalid palette (1 entries)"},
      {"an index of 65536", v2(short_(1), short_(1), short_(1), compound({{"a", int_(65536)}}), {0}),
       "invalid palette (1 entries)"},
      {"a varint of five bytes with more to come",
       v2(short_(1), short_(1), short_(1), stone_palette(), {-128, -128, -128, -128, -128, 0}),
       "BlockData varint too large"},
      {"data cut inside a varint", v2(short_(2), short_(1), short_(1), stone_palette(), {1, -128}),
       "truncated BlockData varint"},
      {"an index past the palette", v2(short_(1), short_(1), short_(1), stone_palette(), {2}),
       "block index 2 outside palette"},
      {"one value short", v2(short_(2), short_(1), short_(2), stone_palette(), {0, 1, 1}),
       "BlockData has 3 blocks, expected 4 (2x1x2)"},
  };
  for (const Case& c : cases) EXPECT_THAT(load(c.root), HasMessage(c.message)) << c.what;
}

// An MCEdit file: "Materials" "Alpha" and numeric ids in "Blocks" and "Data", as editors before
// Minecraft 1.13 wrote them, gzip-compressed under the root name "Schematic".
NbtValue mcedit(bool with_materials) {
  std::vector<std::pair<std::string, NbtValue>> entries = {
      {"Width", short_(2)}, {"Height", short_(1)}, {"Length", short_(1)},
      {"Blocks", bytes_({1, 35})}, {"Data", bytes_({0, 14})},
      {"Entities", list_of({})}, {"TileEntities", list_of({})}};
  if (with_materials) entries.insert(entries.begin() + 3, {"Materials", str("Alpha")});
  return compound(std::move(entries));
}

// Nothing turns numeric ids into block names, so the file is refused, the message naming what it
// lacks, whatever extension it came under (".schematic" falls to this reader).
TEST(SpongeReader, RefusesAnMCEditSchematicNamingWhatItLacks) {
  for (const bool materials : {true, false}) {
    const Result<core::Schematic> got = load_schematic_bytes(gzip(document(mcedit(materials), "Schematic")));
    ASSERT_FALSE(got.has_value()) << materials;
    EXPECT_EQ(got.error().kind(), ErrorKind::Unsupported) << materials;
    EXPECT_THAT(got, HasMessage("MCEdit schematic (.schematic): it has no block palette, only numeric block ids"))
        << materials;
    EXPECT_THAT(got, HasMessage("save it as a Sponge .schem")) << materials;
  }
}

TEST(SpongeReader, KeepsGapsInThePaletteAsEmptyNames) {
  const NbtValue palette = compound({{"minecraft:air", int_(0)}, {"minecraft:stone", int_(1)}, {"minecraft:dirt", int_(5)},
                                     {"skipped", int_(-4)}, {"also", str("x")}});
  const Result<core::Schematic> r = load(v2(short_(3), short_(1), short_(1), palette, {5, 1, 0}));
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->palette, (std::vector<std::string>{"minecraft:air", "minecraft:stone", "", "", "", "minecraft:dirt"}));
  EXPECT_EQ(r->air_mask, (std::vector<bool>{true, false, false, false, false, false}));
  EXPECT_EQ(r->blocks, (std::vector<uint16_t>{5, 1, 0}));
}

TEST(SpongeReader, ReadsTheValuesItNeedsAndIgnoresTheRest) {
  // A five-byte varint without a sixth byte is still one value; bytes past the volume are ignored.
  const Result<core::Schematic> r =
      load(v2(short_(2), short_(1), short_(1), stone_palette(), {-127, -128, -128, -128, 0, 0, 7, 7, -1}));
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->blocks, (std::vector<uint16_t>{1, 0}));
  // A zero side with no data is an empty schematic.
  const Result<core::Schematic> empty = load(v2(short_(0), short_(0), short_(0), stone_palette(), {}));
  ASSERT_THAT(empty, IsOk());
  EXPECT_TRUE(empty->blocks.empty());
}

TEST(SpongeReader, NamesEachOuterStepInTheChain) {
  Bytes broken_gzip = gzip(document(stone_palette()));
  broken_gzip.resize(broken_gzip.size() - 6);
  EXPECT_THAT(load_schematic_bytes(broken_gzip), HasMessage("decompressing gzip: gzip: "));
  EXPECT_THAT(load_schematic_bytes(Bytes{10, 0}), HasMessage("decoding NBT: truncated NBT data"));
  TempDir dir;
  EXPECT_THAT(load_schematic(dir / "missing.schem"), HasMessage("reading " + (dir / "missing.schem").string() + ": "));
}

// The 2 x 1 x 2 schematic [air, stone, stone, air] as the writer must write it, uncompressed.
const Bytes kTwoByTwo = {
    10, 0x00, 0x09, 'S', 'c', 'h', 'e', 'm', 'a', 't', 'i', 'c',         // root compound "Schematic"
    3, 0x00, 0x07, 'V', 'e', 'r', 's', 'i', 'o', 'n', 0, 0, 0, 2,         // Int Version 2
    3, 0x00, 0x0B, 'D', 'a', 't', 'a', 'V', 'e', 'r', 's', 'i', 'o', 'n',  // Int DataVersion
    0x00, 0x00, 0x0F, 0x71,                                               //   3953
    2, 0x00, 0x05, 'W', 'i', 'd', 't', 'h', 0x00, 0x02,                   // Short Width 2
    2, 0x00, 0x06, 'H', 'e', 'i', 'g', 'h', 't', 0x00, 0x01,              // Short Height 1
    2, 0x00, 0x06, 'L', 'e', 'n', 'g', 't', 'h', 0x00, 0x02,              // Short Length 2
    10, 0x00, 0x07, 'P', 'a', 'l', 'e', 't', 't', 'e',                    // Compound Palette
    3, 0x00, 0x0D, 'm', 'i', 'n', 'e', 'c', 'r', 'a', 'f', 't', ':', 'a', 'i', 'r', 0, 0, 0, 0,  // air = 0
    3, 0x00, 0x0F, 'm', 'i', 'n', 'e', 'c', 'r', 'a', 'f', 't', ':', 's', 't', 'o', 'n', 'e',   // stone
    0, 0, 0, 1,                                                                                 //   = 1
    0,                                                                    // end of Palette
    7, 0x00, 0x09, 'B', 'l', 'o', 'c', 'k', 'D', 'a', 't', 'a',           // ByteArray BlockData
    0, 0, 0, 4, 0, 1, 1, 0,                                               //   4 one-byte varints
    0,                                                                    // end of root
};

TEST(SpongeWriter, WritesTheVersionTwoDocumentByteForByte) {
  const core::Schematic s = make_schematic({2, 1, 2}, {"minecraft:air", "minecraft:stone"}, {0, 1, 1, 0});
  EXPECT_EQ(sponge_document(s).value_or(Bytes{}), kTwoByTwo);
}

TEST(SpongeWriter, WritesVarintsOfOneTwoAndThreeBytes) {
  std::vector<std::string> palette(40000);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = "b" + std::to_string(i);
  const core::Schematic s = make_schematic({3, 1, 1}, palette, {127, 128, 39999});
  const Bytes doc = sponge_document(s).value();
  const Bytes tail(doc.end() - 1 - 4 - 6, doc.end() - 1);
  EXPECT_EQ(tail, (Bytes{0, 0, 0, 6, 0x7F, 0x80, 0x01, 0xBF, 0xB8, 0x02}));
}

TEST(SpongeWriter, WrittenFilesReadBackWithTheirOriginReset) {
  TempDir dir;
  const core::Schematic s = make_schematic({3, 2, 1}, {"minecraft:air", "minecraft:oak_log[axis=y]", ""},
                                           {0, 1, 2, 1, 1, 0}, {-7, 4, 9});
  ASSERT_THAT(save_schematic(s, dir / "t.schem"), IsOk());
  const Result<core::Schematic> r = load_schematic(dir / "t.schem");
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->palette, s.palette);
  EXPECT_EQ(r->blocks, s.blocks);
  EXPECT_EQ(r->size, s.size);
  EXPECT_EQ(r->origin, (std::array<int32_t, 3>{1, 0, 0}));
  // The file is the document behind an empty gzip header: no name, no time.
  const Bytes file = core::read_whole_file(dir / "t.schem", 1 << 20).value();
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0}));
  EXPECT_EQ(gunzip(file), sponge_document(s).value());
}

TEST(SpongeWriter, ARepeatedNameIsWrittenOnceAndItsBlocksReadBack) {
  TempDir dir;
  const core::Schematic s =
      make_schematic({4, 1, 1}, {"minecraft:stone", "minecraft:stone", ""}, {0, 1, 2, 1});
  ASSERT_THAT(save_schematic(s, dir / "m.schem"), IsOk());
  const Result<core::Schematic> r = load_schematic(dir / "m.schem");
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->palette, (std::vector<std::string>{"minecraft:stone", ""}));
  EXPECT_EQ(r->blocks, (std::vector<uint16_t>{0, 0, 1, 0}));
}

TEST(SpongeWriter, RefusesAWriteItCannotFinishAndWritesNothing) {
  TempDir dir;
  core::Schematic s = make_schematic({1, 1, 1}, {std::string(70000, 'x')}, {0});
  EXPECT_THAT(save_schematic(s, dir / "long.schem"), HasMessage("a palette name of 70000 bytes"));
  EXPECT_FALSE(std::filesystem::exists(dir / "long.schem"));
  s.palette = {"minecraft:stone"};
  EXPECT_THAT(save_schematic(s, dir / "no" / "folder.schem"),
              HasMessage("writing " + (dir / "no" / "folder.schem").string() + ": "));
}

}  // namespace
}  // namespace quarrend::io::schems
