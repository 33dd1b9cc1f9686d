/*
 * Exercises the single-layer file format from both ends. A layer becomes a header and a payload,
 * goes to disk through save_layer, and comes back through load_layer or read_layer_header. The
 * helpers at the top build small layers whose contents follow from their arguments, so a test can
 * recompute what it expects after a round trip. Images that the saver does not produce, such as
 * older versions, damaged headers or too deep nesting, are put together with file_bytes and then
 * loaded through the normal path. Tests that touch the disk work in their own TempDir, so they
 * share no files and can run in any order.
 */
#include "io/project_file/layer_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/codec/fixed.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/zstd.hpp"
#include "core/schematic/schematic.hpp"
#include "io/project_file/legacy_layers.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io {
namespace {

using core::ExportedLayer;
using test::FailsWith;
using test::HasMessage;
using test::IsOk;

// Builds a column one block wide and height blocks tall: index 0 is air and the rest are logs, so
// tree(3) holds blocks {0, 1, 1}. The height must be at least 1 because blocks[0] is written
// unconditionally. Different heights give different block lists, which lets tests tell one
// schematic from another.
std::shared_ptr<const core::Schematic> tree(uint16_t height) {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:oak_log[axis=y]"};
  // The mask is derived from the palette, so it has to be computed after the palette is filled.
  // Here it comes out as {true, false}.
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {1, height, 1};
  s.origin = {0, 0, 0};
  // The block count has to equal the volume, 1 x height x 1. The overwrite test at the end breaks
  // exactly this to get a schematic that is refused.
  s.blocks.assign(height, 1);
  s.blocks[0] = 0;
  return std::make_shared<const core::Schematic>(std::move(s));
}

// The first with_schematic entries get a schematic and the later ones stay null. trees(3, 2) gives
// tree0 with height 3, tree1 with height 4 and tree2 without a schematic, with weights 1, 2 and 3.
core::ObjectLayer trees(size_t entries, size_t with_schematic) {
  core::ObjectLayer layer;
  layer.name = "Trees";
  layer.color = {10, 120, 30};
  layer.density = 0.25f;
  for (size_t i = 0; i < entries; ++i) {
    core::SchematicEntry e;
    e.name = "tree" + std::to_string(i);
    e.source_path = "/home/me/tree" + std::to_string(i) + ".schem";
    e.weight = 1.0f + static_cast<float>(i);
    if (i < with_schematic) e.schematic = tree(static_cast<uint16_t>(3 + i));
    layer.schematics.push_back(std::move(e));
  }
  return layer;
}

core::CombinedLayer combined(std::string name, size_t components) {
  core::CombinedLayer c;
  c.name = std::move(name);
  c.color = {1, 2, 3};
  // Components refer to materials by index 0, 1, 2 and so on. The index is narrowed to eight bits,
  // so more than 256 components would start repeating indices.
  for (size_t i = 0; i < components; ++i) c.components.push_back(core::combined_ref::Material{static_cast<uint8_t>(i)});
  return c;
}

// A combined layer whose only dependency is a combined layer, `levels` times over, ending in a
// material.
ExportedLayer nested(uint32_t levels) {
  // Construction goes from the inside out: the material is made first and each pass wraps the
  // result so far. nested(2) is Mix1 holding Mix0 holding Stone, and nested(0) is the bare
  // material.
  ExportedLayer layer{core::Material::solid("Stone", {9, 9, 9}, "minecraft:stone")};
  for (uint32_t i = 0; i < levels; ++i) {
    ExportedLayer::Combined c{combined("Mix" + std::to_string(i), 1), {core::named_ref::Material{"Stone"}}, {}};
    // The previous layer is moved into the new one before the variable is assigned again, so a
    // deep chain is built without copying it at each level.
    c.deps.push_back(std::move(layer));
    layer = ExportedLayer{std::move(c)};
  }
  return layer;
}

// Returns a value, so it cannot use ASSERT_THAT, which needs a void function. A failed save is
// recorded as a test failure and the caller goes on with empty bytes.
Bytes image(const ExportedLayer& layer) {
  Result<Bytes> b = save_layer_to_bytes(layer);
  EXPECT_THAT(b, IsOk());
  return b ? *b : Bytes{};
}

// A file image built by hand: magic, version, optional header, then the payload compressed.
Bytes file_bytes(uint32_t version, std::optional<std::string> header, const Bytes& payload) {
  // The magic takes bytes 0 to 7 and the version bytes 8 to 11. With a header, its length takes
  // bytes 12 to 15 and its text starts at byte 16; without one, the compressed payload starts at
  // byte 12.
  Bytes out(kLayerMagic.begin(), kLayerMagic.end());
  core::fixed::Writer w(out);
  w.u32(version);
  // Without a header, the length field is left out too, which is the version 1 layout. An empty
  // string would still write a length of zero.
  if (header) {
    w.u32(static_cast<uint32_t>(header->size()));
    w.raw(as_bytes(*header));
  }
  Result<Bytes> z = core::zstd::compress(payload);
  w.raw(*z);
  return out;
}

void write(const std::filesystem::path& path, const Bytes& bytes) {
  // The string is built from an iterator range, so zero bytes inside the image are kept instead of
  // ending the text.
  test::write_file(path, std::string(bytes.begin(), bytes.end()));
}

TEST(LayerFile, HeaderIsCompactJsonOfFiveKeysAfterTheSixteenBytePrefix) {
  const Bytes b = image(ExportedLayer{core::Material::solid("Red rock", {200, 10, 5}, "minecraft:red_sandstone")});
  ASSERT_GE(b.size(), 16u);
  // The length is given explicitly because the magic ends in a zero byte, and a string made from
  // the bare literal would stop after seven characters.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("QRNLAYR\0", 8));
  EXPECT_EQ(b[8], 3);
  // The comparison is on exact text, so key order and the absence of spaces are part of what is
  // fixed here, not just the values.
  const std::string want =
      R"({"kind":"Material","name":"Red rock","color":[200,10,5],"block":"minecraft:red_sandstone","count":1})";
  // The length is little-endian. Reading its two low bytes is enough because this header is far
  // below 65536 bytes.
  EXPECT_EQ(uint32_t{b[12]} | uint32_t{b[13]} << 8, want.size());
  EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 16 + static_cast<long>(want.size())), want);
}

TEST(LayerFile, HeaderRecordsTheRightBlockAndCountPerKind) {
  core::Material empty_material;
  empty_material.name = "Bare";
  core::ResourceLayer ores = core::ResourceLayer::make("Ores", {}, "minecraft:iron_ore");
  ores.blocks.push_back(core::ResourceBlock::make("minecraft:gold_ore"));
  // Copied while it still has both ores, then emptied, so the two resource cases differ in their
  // block list alone.
  core::ResourceLayer no_ores = ores;
  no_ores.blocks.clear();
  core::BiomeDef biome;
  biome.name = "Plains";
  struct Case {
    ExportedLayer layer;
    LayerTag kind;
    std::optional<std::string> block;
    uint64_t count;
  };
  // The block is the first one in the list, and the count is the number of elements the kind
  // holds. Ores with iron and gold give iron_ore and 2, while the emptied copy gives no block and
  // 0. The object case counts 3 although none of its entries has a schematic, so entries are
  // counted and not blobs. The feature count is taken from an identical layer because make chooses
  // the batches.
  const Case cases[] = {
      {{core::Material::solid("S", {}, "minecraft:stone")}, LayerTag::Material, "minecraft:stone", 1},
      {{empty_material}, LayerTag::Material, std::nullopt, 0},
      {{core::GroundCover{}}, LayerTag::GroundCover, std::nullopt, 0},
      {{biome}, LayerTag::Biome, std::nullopt, 0},
      {{trees(3, 0)}, LayerTag::Object, std::nullopt, 3},
      {{ores}, LayerTag::Resource, "minecraft:iron_ore", 2},
      {{no_ores}, LayerTag::Resource, std::nullopt, 0},
      {{core::FeatureLayer::make("Caves", {}, 7)}, LayerTag::Feature, std::nullopt,
       core::FeatureLayer::make("Caves", {}, 7).batches.size()},
      {{ExportedLayer::Combined{combined("C", 4), {}, {}}}, LayerTag::Combined, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    // The header is computed in memory first and then compared with the one read back from disk,
    // which ties header_for to what save_layer writes.
    const LayerHeader h = header_for(c.layer);
    EXPECT_EQ(h.kind, c.kind) << c.layer.name();
    EXPECT_EQ(h.name, c.layer.name());
    EXPECT_EQ(h.block, c.block) << c.layer.name();
    EXPECT_EQ(h.count, c.count) << c.layer.name();
    // What the file holds is what header_for says.
    test::TempDir dir;
    ASSERT_THAT(save_layer(dir / "x.quarrendl", c.layer), IsOk());
    Result<LayerHeader> read = read_layer_header(dir / "x.quarrendl");
    ASSERT_THAT(read, IsOk());
    EXPECT_EQ(*read, h);
  }
}

TEST(LayerFile, EveryKindRoundTripsAndSavesAgainToTheSameBytes) {
  core::BiomeDef biome;
  biome.name = "Plains";
  // The named references and the dependencies pushed below are in the same order, Stone first and
  // Plains second.
  ExportedLayer::Combined mix{combined("Mix", 2), {core::named_ref::Material{"Stone"}, core::named_ref::Biome{"Plains"}}, {}};
  mix.deps.push_back(ExportedLayer{core::Material::solid("Stone", {}, "minecraft:stone")});
  mix.deps.push_back(ExportedLayer{biome});
  // No layer from trees() is in this list: its source paths are dropped on saving, so it would not
  // compare equal after loading. The next test covers object layers.
  const ExportedLayer layers[] = {
      {core::Material::solid("S", {1, 2, 3}, "minecraft:stone")},
      {core::GroundCover{}},
      {biome},
      {core::ResourceLayer::make("Ores", {}, "minecraft:iron_ore")},
      {core::FeatureLayer::make("Caves", {}, 7)},
      {mix},
      {nested(5)},
  };
  test::TempDir dir;
  for (const ExportedLayer& layer : layers) {
    const Bytes first = image(layer);
    EXPECT_EQ(image(layer), first) << "the image is a pure function of the layer";
    // The same path is used for each layer, so from the second pass on this also replaces an
    // existing file.
    ASSERT_THAT(save_layer(dir / "l.quarrendl", layer), IsOk());
    Result<ExportedLayer> back = load_layer(dir / "l.quarrendl");
    ASSERT_THAT(back, IsOk());
    EXPECT_EQ(*back, layer) << layer.name();
    // Saving the loaded layer again and comparing bytes catches a change that the equality
    // operator might not look at.
    EXPECT_EQ(image(*back), first) << layer.name();
  }
}

TEST(LayerFile, ObjectLayerTravelsWithItsSchematicsAndWithoutSourcePaths) {
  test::TempDir dir;
  // Two of three entries have a schematic, so the file must also record which entry has none.
  const ExportedLayer layer{trees(3, 2)};
  ASSERT_THAT(save_layer(dir / "t.quarrendl", layer), IsOk());
  Result<ExportedLayer> back = load_layer(dir / "t.quarrendl");
  ASSERT_THAT(back, IsOk());
  const auto& got = std::get<core::ObjectLayer>(back->kind);
  ASSERT_EQ(got.schematics.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const core::SchematicEntry& e = got.schematics[i];
    EXPECT_EQ(e.name, "tree" + std::to_string(i));
    EXPECT_EQ(e.source_path, "");
    // This is an assertion so that an entry with the wrong presence stops the test before its
    // contents are compared.
    ASSERT_EQ(e.schematic != nullptr, i < 2) << i;
    if (e.schematic) {
      EXPECT_EQ(e.schematic->blocks, tree(static_cast<uint16_t>(3 + i))->blocks);
      EXPECT_EQ(e.schematic->air_mask, (std::vector<bool>{true, false}));
    }
  }
  // The original still has its source paths and the loaded copy has none, yet the images match.
  // The bytes therefore do not depend on the path.
  EXPECT_EQ(image(*back), image(layer));
}

TEST(LayerFile, BlobsPairWithEntriesFromTheFirst) {
  // Three entries are paired with fewer and then with more blobs. With two, the third entry stays
  // without a schematic; with four, the last blob has no entry and is dropped without an error.
  for (size_t blobs : {size_t{2}, size_t{4}}) {
    LayerPayload::Object p{trees(3, 0), {}};
    // Blob i has height 2 + i, so the height found in an entry below shows which blob it received.
    for (size_t i = 0; i < blobs; ++i) p.blobs.emplace_back(blob_from_schematic(*tree(static_cast<uint16_t>(2 + i))));
    const ExportedLayer layer = exported_from(LayerPayload{std::move(p)});
    const auto& got = std::get<core::ObjectLayer>(layer.kind);
    ASSERT_EQ(got.schematics.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(got.schematics[i].schematic != nullptr, i < blobs) << blobs << " blobs, entry " << i;
      if (i < blobs) {
        EXPECT_EQ(got.schematics[i].schematic->size[1], 2 + i);
      }
    }
  }
}

TEST(LayerFile, CombinedIsAlwaysWrittenFullAndTheShortFormReadsWithoutDeps) {
  const ExportedLayer layer{ExportedLayer::Combined{combined("C", 1), {core::named_ref::Material{"S"}}, {}}};
  // Index 7 is the full form. It is chosen even though this layer has no dependencies, so the
  // writer does not fall back to the short form for an empty list.
  const LayerPayload p = payload_for(layer);
  ASSERT_EQ(p.kind.index(), 7u);
  EXPECT_TRUE(std::get<LayerPayload::CombinedFull>(p.kind).deps.empty());

  // The saver does not produce the short form, so the payload is encoded directly and wrapped by
  // hand to show that it is still readable.
  const LayerPayload short_form{LayerPayload::Combined{combined("C", 1), {core::named_ref::Material{"S"}}}};
  test::TempDir dir;
  write(dir / "c.quarrendl", file_bytes(3, layer_header_text(header_for(layer)), encode_layer_payload(short_form)));
  Result<ExportedLayer> back = load_layer(dir / "c.quarrendl");
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(*back, layer);
}

TEST(LayerFile, NestedDepsRoundTripInOrderAndTheNestingCapIsEnforced) {
  test::TempDir dir;
  // The cap counts combined layers and not the material at the end, so a chain of exactly
  // kMaxLayerNesting wrappers must pass in both directions.
  const ExportedLayer deep = nested(kMaxLayerNesting);
  ASSERT_THAT(save_layer(dir / "deep.quarrendl", deep), IsOk());
  Result<ExportedLayer> back = load_layer(dir / "deep.quarrendl");
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(*back, deep);

  // One level more: refused on saving, and a file written anyway fails cleanly on reading.
  const ExportedLayer deeper = nested(kMaxLayerNesting + 1);
  EXPECT_THAT(save_layer_to_bytes(deeper), FailsWith(ErrorKind::Unsupported));
  // Encoding the payload directly goes around the limit that save_layer_to_bytes applies. That is
  // what makes it possible to give the reader a file that is too deep.
  write(dir / "deeper.quarrendl", file_bytes(3, layer_header_text(header_for(deeper)),
                                             encode_layer_payload(payload_for(deeper))));
  EXPECT_THAT(load_layer(dir / "deeper.quarrendl"), HasMessage("nests deeper than 64 levels"));
}

TEST(LayerFile, LegacyVersionsLoadWithTheirObjectEntriesConverted) {
  // Entries in this older record hold a name, a path and a weight. Anything else a current entry
  // has must be filled in by the conversion.
  ObjectLayerV2 old{"Old trees", {4, 5, 6}, 0.5f, true, {{"oak", "/x/oak.schem", 2.0f}, {"birch", "", 0.5f}}};
  // The blob is a column of height 4, which the checks below rebuild with tree(4) for comparison.
  const ObjectBlob blob = blob_from_schematic(*tree(4));
  // Payload: alternative 3, the legacy layer, then two optional blobs (one present).
  auto object_payload = [&](core::fixed::Writer& w) {
    w.variant_index(3);
    core::rec::encode(w, old);
    encode_optional_blobs(w, std::vector<std::optional<ObjectBlob>>{blob, std::nullopt});
  };
  Bytes plain;
  core::fixed::Writer w(plain);
  object_payload(w);
  // A combined layer whose dependency is that legacy object layer.
  Bytes full;
  core::fixed::Writer wf(full);
  // Alternative 7 is the full combined form: the layer, its named references, a dependency count,
  // then the dependencies in line.
  wf.variant_index(7);
  core::rec::encode(wf, combined("Forest", 1));
  core::rec::encode(wf, std::vector<core::NamedLayerRef>{core::named_ref::Stack{core::LayerKind::Object, "Old trees"}});
  wf.count(1);
  // The dependency is written with its own alternative index and in the legacy shape, so the
  // version of the file must also govern how nested layers are decoded.
  object_payload(wf);

  // The combined file below is given this same header although its payload is a combined layer. It
  // still loads as combined, so the payload decides the kind and not the header.
  const std::string header = R"({"kind":"Object","name":"Old trees","color":[4,5,6],"block":null,"count":2})";
  test::TempDir dir;
  // Version 1 gets no header and version 2 does, while both wrap the same payload bytes. A
  // difference between the two loads can then come only from the prefix handling.
  write(dir / "v1.quarrendl", file_bytes(1, std::nullopt, plain));
  write(dir / "v2.quarrendl", file_bytes(2, header, plain));
  write(dir / "v2c.quarrendl", file_bytes(2, header, full));
  // Shared by the top-level and the nested case. A failed assertion in here leaves the lambda but
  // not the test that called it.
  auto check = [&](const core::ObjectLayer& l) {
    EXPECT_EQ(l.name, "Old trees");
    EXPECT_EQ(l.color, (core::Rgb{4, 5, 6}));
    EXPECT_EQ(l.density, 0.5f);
    EXPECT_TRUE(l.random_rotation);
    ASSERT_EQ(l.schematics.size(), 2u);
    // Paths stored in a legacy file survive loading. They are dropped when a layer is saved in the
    // current version, not when an old one is read.
    EXPECT_EQ(l.schematics[0].source_path, "/x/oak.schem");
    EXPECT_EQ(l.schematics[1].weight, 0.5f);
    for (const core::SchematicEntry& e : l.schematics) {
      // The old entries have no trunk variation, so the conversion supplies the disabled state
      // with a maximum of 3.
      EXPECT_EQ(e.trunk_variation, (core::TrunkVariation{false, 3}));
    }
    ASSERT_TRUE(l.schematics[0].schematic);
    EXPECT_EQ(l.schematics[0].schematic->blocks, tree(4)->blocks);
    EXPECT_FALSE(l.schematics[1].schematic);
  };
  for (const char* name : {"v1.quarrendl", "v2.quarrendl"}) {
    Result<ExportedLayer> back = load_layer(dir / name);
    ASSERT_THAT(back, IsOk()) << name;
    check(std::get<core::ObjectLayer>(back->kind));
  }
  Result<ExportedLayer> forest = load_layer(dir / "v2c.quarrendl");
  ASSERT_THAT(forest, IsOk());
  const auto& c = std::get<ExportedLayer::Combined>(forest->kind);
  // Checked with an assertion because the next line indexes the first dependency.
  ASSERT_EQ(c.deps.size(), 1u);
  check(std::get<core::ObjectLayer>(c.deps[0].kind));

  // Version 1 has no header: read_layer_header decodes the payload to answer.
  Result<LayerHeader> h = read_layer_header(dir / "v1.quarrendl");
  ASSERT_THAT(h, IsOk());
  EXPECT_EQ(*h, (LayerHeader{LayerTag::Object, "Old trees", {4, 5, 6}, std::nullopt, 2}));
}

TEST(LayerFile, PrefixAndHeaderFailuresGiveTheirMessages) {
  const ExportedLayer layer{core::Material::solid("S", {}, "minecraft:stone")};
  const Bytes good = image(layer);
  const Bytes payload = encode_layer_payload(payload_for(layer));
  // Overwrites four bytes of a valid image in little-endian order: offset 8 is the version and
  // offset 12 the header length. The rest stays intact, so the patched field alone causes the
  // failure.
  auto with_u32 = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  Bytes bad_magic = good;
  // The eighth byte of the magic is zero, so a reader that compared just the seven letters would
  // accept this image.
  bad_magic[7] = 1;
  const std::string base = R"({"kind":"Material","name":"S","color":[0,0,0]})";
  // JSON allows spaces after the value, so padding brings the header to exactly the limit without
  // changing its meaning. It must load, while a length one byte larger is refused.
  const std::string exactly_max = base + std::string(kMaxLayerHeaderBytes - base.size(), ' ');
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;  // empty: loads
  };
  // Each row changes one thing in an otherwise loadable file. Several rows show that the header is
  // parsed and checked during a full load even though the payload behind it is intact. The rows
  // with an empty message fix what is tolerated: missing block and count, fields given by position
  // in an array, a kind written as a map with a null value, and unknown keys.
  const Case cases[] = {
      {"seven bytes", Bytes(good.begin(), good.begin() + 7), "unexpected end of file"},
      {"nonzero eighth byte", bad_magic, "not a Quarrend layer file"},
      {"version 0", with_u32(8, 0), "unsupported layer version 0 (this build reads up to V3)"},
      {"version 4", with_u32(8, 4), "unsupported layer version 4 (this build reads up to V3)"},
      // Nothing follows the length: the refusal comes before any header byte is read.
      {"header too large", [&] { Bytes b = with_u32(12, kMaxLayerHeaderBytes + 1); b.resize(16); return b; }(),
       "layer header too large (1048577 bytes)"},
      {"header of exactly 1 MiB", file_bytes(3, exactly_max, payload), ""},
      {"header shorter than its length", with_u32(12, 4000), "unexpected end of file"},
      {"block and count absent", file_bytes(3, R"({"kind":"Material","name":"S","color":[0,0,0]})", payload), ""},
      {"array form", file_bytes(3, R"(["Material","S",[0,0,0]])", payload), ""},
      {"unit tag as a map", file_bytes(3, R"({"kind":{"Material":null},"name":"S","color":[0,0,0],"x":1})", payload), ""},
      {"no color", file_bytes(3, R"({"kind":"Material","name":"S"})", payload), "missing field `color`"},
      {"twice a key", file_bytes(3, R"({"kind":"Material","name":"S","name":"T","color":[0,0,0]})", payload),
       "duplicate field `name`"},
      {"unknown kind", file_bytes(3, R"({"kind":"Water","name":"S","color":[0,0,0]})", payload),
       "unknown variant `Water`"},
      {"trailing characters", file_bytes(3, R"({"kind":"Material","name":"S","color":[0,0,0]} x)", payload),
       "trailing characters"},
      {"damaged header, intact payload", file_bytes(3, R"({"kind":"Material",)", payload), "EOF while parsing"},
      {"payload not zstd", [&] { Bytes b(good.begin(), good.end() - 4); return b; }(), "zstd: "},
      {"alternative 8", file_bytes(3, R"(["Material","S",[0,0,0]])", Bytes{8, 0, 0, 0}),
       "expected variant index 0 <= i < 8"},
      {"truncated record", file_bytes(3, R"(["Material","S",[0,0,0]])", Bytes(payload.begin(), payload.begin() + 6)),
       "unexpected end of file"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    write(dir / "f.quarrendl", c.bytes);
    Result<ExportedLayer> got = load_layer(dir / "f.quarrendl");
    // An empty message means success here. Passing it to HasMessage would instead expect an error.
    if (c.message.empty()) {
      EXPECT_THAT(got, IsOk()) << c.what;
    } else {
      EXPECT_THAT(got, HasMessage(c.message)) << c.what;
    }
  }
}

TEST(LayerFile, TheHeaderIsReadWithoutThePayload) {
  const ExportedLayer layer{core::Material::solid("S", {}, "minecraft:stone")};
  Bytes b = image(layer);
  // Five bytes come off the end, which lies inside the compressed payload, so the prefix and the
  // header keep their full length.
  b.resize(b.size() - 5);  // the payload is broken, the header is intact
  test::TempDir dir;
  write(dir / "f.quarrendl", b);
  EXPECT_THAT(read_layer_header(dir / "f.quarrendl"), IsOk());
  EXPECT_THAT(load_layer(dir / "f.quarrendl"), FailsWith(ErrorKind::InvalidData));
}

TEST(LayerFile, OpeningAndCreatingFailuresNameThePath) {
  test::TempDir dir;
  EXPECT_THAT(load_layer(dir / "missing.quarrendl"), HasMessage("opening "));
  EXPECT_THAT(read_layer_header(dir / "missing.quarrendl"), HasMessage("opening "));
  const ExportedLayer layer{core::Material::solid("S", {}, "minecraft:stone")};
  // The parent folders do not exist and save_layer does not create them, so the failure comes when
  // the file is created.
  EXPECT_THAT(save_layer(dir / "no" / "such" / "x.quarrendl", layer), HasMessage("creating "));
}

TEST(LayerFile, AFailedOverwriteKeepsTheOldFile) {
  test::TempDir dir;
  const auto path = dir / "keep.quarrendl";
  const ExportedLayer old_layer{core::Material::solid("Old", {}, "minecraft:stone")};
  ASSERT_THAT(save_layer(path, old_layer), IsOk());
  // The raw bytes are kept, not the decoded layer, so even a partial write to the old file would
  // be noticed.
  const std::string before = test::read_file(path);
  // A folder where the temporary file would go makes the write fail before the rename.
  std::filesystem::create_directory(core::temp_path_for(path));
  EXPECT_FALSE(save_layer(path, ExportedLayer{core::Material::solid("New", {}, "minecraft:dirt")}));
  EXPECT_EQ(test::read_file(path), before);
  // A schematic that is not a usable volume is refused before anything is written.
  core::ObjectLayer broken = trees(1, 0);
  core::Schematic s = *tree(3);
  // Leaves two blocks for a volume of 1 x 3 x 1, so the size and the block list no longer agree.
  s.blocks.pop_back();
  broken.schematics[0].schematic = std::make_shared<const core::Schematic>(s);
  // The folder that blocked the temporary file is removed first. Otherwise the next save would
  // fail for that reason and say nothing about the schematic.
  std::filesystem::remove(core::temp_path_for(path));
  EXPECT_FALSE(save_layer(path, ExportedLayer{broken}));
  EXPECT_EQ(test::read_file(path), before);
}

}  // namespace
}  // namespace quarrend::io
