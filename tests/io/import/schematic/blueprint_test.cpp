// The Axiom blueprint container, its reader and writer, and the thumbnail helpers.
#include "io/import/schematic/blueprint.hpp"

#include <gtest/gtest.h>

#include "io/image/decode.hpp"
#include "io/import/schematic/schematic_fixtures.hpp"

namespace quarrend::io::schems {
namespace {

using namespace schems::test;

void put_be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A container of the given parts, the lengths written from their sizes.
Bytes container(const Bytes& header, const Bytes& thumbnail, const Bytes& data) {
  Bytes out(kBlueprintMagic, kBlueprintMagic + 4);
  put_be32(out, static_cast<uint32_t>(header.size()));
  out.insert(out.end(), header.begin(), header.end());
  put_be32(out, static_cast<uint32_t>(thumbnail.size()));
  out.insert(out.end(), thumbnail.begin(), thumbnail.end());
  put_be32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A section at (x, y, z) with its palette and cell values (4096 or fewer; the rest 0).
NbtValue section(int32_t x, int32_t y, int32_t z, std::vector<NbtValue> palette, const std::vector<uint32_t>& values) {
  const uint32_t bits = blueprint_bits(palette.size());
  const uint32_t per_long = 64 / bits;
  std::vector<int64_t> longs((4096 + per_long - 1) / per_long, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    longs[i / per_long] |= static_cast<int64_t>(uint64_t{values[i]} << ((i % per_long) * bits));
  }
  return compound({{"X", int_(x)},
                   {"Y", int_(y)},
                   {"Z", int_(z)},
                   {"BlockStates", compound({{"palette", list_of(std::move(palette))},
                                             {"data", NbtValue::make_long_array(std::move(longs))}})}});
}

Result<core::Schematic> load(const NbtValue& root) {
  return load_blueprint_bytes(container(document(NbtValue::make_compound()), {}, gzip(document(root))));
}

NbtValue regions(std::vector<NbtValue> sections) { return compound({{"BlockRegion", list_of(std::move(sections))}}); }

// The decoded block data of a written blueprint.
Nbt block_tree(const Bytes& file) {
  auto be32 = [&](size_t at) {
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
  };
  const size_t h = be32(4);
  const size_t p = be32(8 + h);
  const size_t d = be32(12 + h + p);
  const Bytes packed(file.begin() + static_cast<ptrdiff_t>(16 + h + p),
                     file.begin() + static_cast<ptrdiff_t>(16 + h + p + d));
  return decode_nbt(gunzip(packed)).value();
}

TEST(BlueprintContainer, ChecksEveryLengthAgainstTheInput) {
  const Bytes whole = container({1, 2}, {3, 4, 5}, {6});
  struct Case {
    size_t keep;
    const char* message;
  };
  const Case cases[] = {
      {0, "not an Axiom blueprint (bad magic)"},
      {7, "not an Axiom blueprint (bad magic)"},
      {9, "truncated blueprint header"},          // the header's two bytes and the thumbnail length
      {13, "truncated blueprint header"},
      {14, "blueprint thumbnail out of bounds"},  // thumbnail length read, its bytes cut
      {16, "blueprint thumbnail out of bounds"},
      {17, "truncated blueprint header"},         // the block data's length field cut
      {20, "truncated blueprint header"},
      {21, "blueprint block data out of bounds"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(load_blueprint_bytes(ByteSpan(whole).first(c.keep)), HasMessage(c.message)) << c.keep;
  }
  // Every length checks out: the one block-data byte is no gzip stream.
  EXPECT_THAT(load_blueprint_bytes(whole), HasMessage("decompressing blueprint block data: "));
  Bytes bad_magic = whole;
  bad_magic[3] = 0x37;
  EXPECT_THAT(load_blueprint_bytes(bad_magic), HasMessage("not an Axiom blueprint (bad magic)"));
  EXPECT_THAT(load_blueprint_bytes(container({}, {}, gzip({8, 0, 0}))),
              HasMessage("decoding blueprint NBT: NBT root is not a compound (tag 8)"));
}

TEST(BlueprintReader, MergesSectionsAndTrimsToTheirBlocks) {
  std::vector<uint32_t> a(4096, 0), b(4096, 0);
  a[15] = 1;                   // (15, 0, 0) in section (0, 0, 0)
  b[256 * 2 + 16 * 3] = 2;     // (0, 2, 3) in section (1, 0, 0): world (16, 2, 3)
  const std::vector<NbtValue> palette = {block("minecraft:void_air"), block("minecraft:stone"),
                                         block("minecraft:oak_log", {{"axis", "x"}})};
  const Result<core::Schematic> r =
      load(regions({section(0, 0, 0, palette, a), compound({{"X", int_(9)}}), NbtValue::make_compound(),
                    section(1, 0, 0, palette, b)}));
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->size, (std::array<uint16_t, 3>{2, 3, 4}));
  EXPECT_EQ(r->origin, (std::array<int32_t, 3>{1, 0, 2}));
  EXPECT_EQ(r->palette, (std::vector<std::string>{"minecraft:air", "minecraft:stone", "minecraft:oak_log[axis=x]"}));
  EXPECT_EQ(r->air_mask, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(r->blocks[r->index(0, 0, 0)], 1);
  EXPECT_EQ(r->blocks[r->index(1, 2, 3)], 2);
  EXPECT_EQ(std::count(r->blocks.begin(), r->blocks.end(), 0), 22);
}

TEST(BlueprintReader, RefusesBrokenSectionsWithTheirMessages) {
  const std::vector<NbtValue> stone = {block("minecraft:air"), block("minecraft:stone")};
  NbtValue short_data = section(0, 0, 0, stone, {1});
  short_data.get<Nbt::Compound>()->entries[3].second.get<Nbt::Compound>()->entries[1].second =
      NbtValue::make_long_array(std::vector<int64_t>(255, 0));
  struct Case {
    const char* what;
    NbtValue root;
    const char* message;
  };
  const Case cases[] = {
      {"no BlockRegion", NbtValue::make_compound(), "missing BlockRegion list"},
      {"an empty list", regions({}), "blueprint has no blocks"},
      {"an empty BlockStates", regions({compound({{"BlockStates", NbtValue::make_compound()}})}), "region without palette"},
      {"a palette that is no list", regions({compound({{"BlockStates", compound({{"palette", int_(1)}})}})}),
       "region without palette"},
      {"no data", regions({compound({{"BlockStates", compound({{"palette", list_of(stone)}})}})}), "region without data"},
      {"too few longs", regions({short_data}), "region data too short"},
      {"a value past the palette", regions({section(0, 0, 0, stone, {0, 2})}), "block index 2 outside region palette"},
      {"an entry without Name", regions({section(0, 0, 0, {compound({{"N", int_(0)}})}, {})}),
       "palette entry without Name"},
      {"only air", regions({section(0, 0, 0, stone, {0, 0})}), "blueprint has no blocks"},
  };
  for (const Case& c : cases) EXPECT_THAT(load(c.root), HasMessage(c.message)) << c.what;
}

TEST(BlueprintWriter, WritesTheSectionsAroundTheOriginInOrder) {
  // 5 x 3 x 5 with origin (2, 0, 2): world x and z from -2 to 2.
  std::vector<uint16_t> blocks(75, 1);
  const core::Schematic s = make_schematic({5, 3, 5}, {"minecraft:air", "minecraft:stone"}, blocks, {2, 0, 2});
  const Bytes file = save_blueprint_bytes(s, "t", std::nullopt).value();
  const Nbt root = block_tree(file);
  std::vector<std::array<int32_t, 3>> order;
  for (const Nbt& sec : root.find("BlockRegion")->get<Nbt::List>()->items) {
    order.push_back({*sec.find("X")->as_int(), *sec.find("Y")->as_int(), *sec.find("Z")->as_int()});
  }
  EXPECT_EQ(order, (std::vector<std::array<int32_t, 3>>{{-1, 0, -1}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 0}}));
  // Section (0, 0, 0) holds world x and z 0..2, y 0..2: 27 stones.
  const Nbt& last = root.find("BlockRegion")->get<Nbt::List>()->items[3];
  const auto& longs = *last.find("BlockStates")->find("data")->get<Nbt::LongArray>();
  ASSERT_EQ(longs.size(), 256u);
  EXPECT_EQ(static_cast<uint64_t>(longs[0]), 0x111u);  // cells 0..2 of row z 0
  EXPECT_EQ(*last.find("BlockStates")->find("palette"), list_of({block("minecraft:void_air"), block("minecraft:stone")}));
}

TEST(BlueprintWriter, TakesFiveBitsForSeventeenToThirtyTwoNames) {
  struct Case {
    size_t names;  // block names, void air comes first
    uint32_t bits;
    size_t longs;
  };
  const Case cases[] = {{1, 4, 256}, {15, 4, 256}, {16, 5, 342}, {31, 5, 342}, {32, 6, 410}};
  for (const Case& c : cases) {
    // One 16 x 1 x 16 layer in one section, cell i holding name i mod names.
    std::vector<std::string> palette;
    for (size_t i = 0; i < c.names; ++i) palette.push_back("minecraft:b" + std::to_string(i));
    std::vector<uint16_t> blocks(256);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint16_t>(i % c.names);
    const core::Schematic s = make_schematic({16, 1, 16}, palette, blocks);
    const Nbt root = block_tree(save_blueprint_bytes(s, "t", std::nullopt).value());
    const Nbt& sec = root.find("BlockRegion")->get<Nbt::List>()->items.at(0);
    const auto& longs = *sec.find("BlockStates")->find("data")->get<Nbt::LongArray>();
    EXPECT_EQ(blueprint_bits(c.names + 1), c.bits) << c.names;
    ASSERT_EQ(longs.size(), c.longs) << c.names;
    const uint32_t unused = 64 % c.bits;
    for (int64_t l : longs) {
      if (unused != 0) {
        EXPECT_EQ(static_cast<uint64_t>(l) >> (64 - unused), 0u) << c.names;
      }
    }
    // Cell 1 (x 1) holds the second block name, section index 2 (the first when there is one).
    EXPECT_EQ((static_cast<uint64_t>(longs[0]) >> c.bits) & ((1u << c.bits) - 1), c.names > 1 ? 2u : 1u);
  }
}

TEST(BlueprintWriter, WritesTheHeaderAndReadsBackTrimmed) {
  TempDir dir;
  const core::Schematic s = make_schematic({3, 2, 2}, {"minecraft:air", "minecraft:glass", "minecraft:cave_air"},
                                           {2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, {-4, 7, 1});
  ASSERT_THAT(save_blueprint_with_thumbnail(s, dir / "glass.bp", std::nullopt), IsOk());
  const Result<core::Schematic> r = load_blueprint(dir / "glass.bp");
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->size, (std::array<uint16_t, 3>{2, 1, 2}));
  EXPECT_EQ(r->blocks, (std::vector<uint16_t>{1, 0, 0, 1}));
  EXPECT_EQ(r->origin, (std::array<int32_t, 3>{1, 0, 1}));
  const Bytes file = core::read_whole_file(dir / "glass.bp", 1 << 20).value();
  const size_t h = file[7];
  const Nbt header = decode_nbt(ByteSpan(file).subspan(8, h)).value();
  EXPECT_EQ(header, compound({{"Name", str("glass")},
                              {"Author", str("Quarrend")},
                              {"Version", int_(1)},
                              {"BlockCount", int_(2)},
                              {"ContainsAir", NbtValue::make_byte(0)}}));
}

TEST(BlueprintWriter, RefusesASchematicWithoutBlocksAndWritesNothing) {
  TempDir dir;
  const core::Schematic cases[] = {
      make_schematic({2, 1, 1}, {"minecraft:air", "minecraft:cave_air"}, {0, 1}),
      make_schematic({0, 4, 4}, {"minecraft:stone"}, {}),
      make_schematic({1, 1, 1}, {"minecraft:stone"}, {3}),
  };
  for (const core::Schematic& s : cases) {
    EXPECT_THAT(save_blueprint_with_thumbnail(s, dir / "none.bp", std::nullopt),
                HasMessage("schematic sans bloc plein, rien à exporter"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.bp"));
  }
}

TEST(BlueprintThumbnail, StoresTheGivenBytesOrTheGreyPlaceholder) {
  const core::Schematic s = make_schematic({1, 1, 1}, {"minecraft:stone"}, {0});
  const Bytes given = {1, 2, 3};
  EXPECT_EQ(read_thumbnail_bytes(save_blueprint_bytes(s, "t", ByteSpan(given)).value()), given);
  for (const std::optional<ByteSpan> none : {std::optional<ByteSpan>(), std::optional<ByteSpan>(ByteSpan())}) {
    const std::optional<Bytes> png = read_thumbnail_bytes(save_blueprint_bytes(s, "t", none).value());
    ASSERT_TRUE(png.has_value());
    const Result<core::image::Rgba8Image> image = io::image::decode_rgba8(*png);
    ASSERT_THAT(image, IsOk());
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->height, 16u);
    for (size_t i = 0; i < image->pixels.size(); ++i) EXPECT_EQ(image->pixels[i], i % 4 == 3 ? 255 : 128);
  }
}

TEST(BlueprintThumbnail, ReadsNothingFromAShortOrEmptyThumbnail) {
  const NbtValue stone_section = regions({section(0, 0, 0, {block("minecraft:air"), block("minecraft:stone")}, {1})});
  const Bytes no_thumbnail = container(document(NbtValue::make_compound()), {}, gzip(document(stone_section)));
  EXPECT_EQ(read_thumbnail_bytes(no_thumbnail), std::nullopt);
  EXPECT_THAT(load_blueprint_bytes(no_thumbnail), IsOk());
  const Bytes with = container({9}, {4, 5}, {});
  EXPECT_EQ(read_thumbnail_bytes(with), (Bytes{4, 5}));
  EXPECT_EQ(read_thumbnail_bytes(ByteSpan(with).first(14)), std::nullopt);
  EXPECT_EQ(read_thumbnail_bytes(ByteSpan(with).first(7)), std::nullopt);
}

TEST(FlipRgbaRows, ReversesTheRowsOfWholeImagesOnly) {
  Bytes sixteen(16);
  for (size_t i = 0; i < 16; ++i) sixteen[i] = static_cast<uint8_t>(i);
  const Bytes flipped = flip_rgba_rows(2, 2, sixteen);
  EXPECT_EQ(flipped, (Bytes{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
  const Bytes twelve(sixteen.begin(), sixteen.begin() + 12);
  EXPECT_EQ(flip_rgba_rows(2, 2, twelve), twelve);
  EXPECT_EQ(flip_rgba_rows(1, 2, sixteen), (Bytes{4, 5, 6, 7, 0, 1, 2, 3}));
  EXPECT_TRUE(flip_rgba_rows(0, 2, sixteen).empty());
  EXPECT_TRUE(flip_rgba_rows(2, 0, sixteen).empty());
}

}  // namespace
}  // namespace quarrend::io::schems
