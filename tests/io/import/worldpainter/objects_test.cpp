/*
 * Checks how WorldPainter objects are read from serialized Java values and then turned into object
 * layers of a project. The first group builds a small value tree with the helpers, writes it to
 * bytes, parses it again and hands the item to read_object, so its cases pass through the real
 * parser. There an item ends either as one object or as one warning that holds the reason. The
 * second group skips parsing: it fills a WpWorld by hand, calls convert_object_layers with a
 * blueprint writer of the test's choice, and looks at the stored paths, the project's layers and
 * the warnings.
 */
#include "io/import/worldpainter/objects.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/layers/objects.hpp"
#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/load_any.hpp"
#include "parsed.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::worldpainter {
namespace {

namespace fs = std::filesystem;
using namespace test::wp;

// The item's class name decides how it is read: this one as a palette with an index array, kBo2 as
// a map from points to materials. An unknown class name ends in ObjectErrorKind::Format.
const std::string kSchem = "org.pepsoft.worldpainter.objects.WPSchematic";
const std::string kBo2 = "org.pepsoft.worldpainter.objects.Bo2Object";

// The block name sits two objects deep, as the name field of the identity, so the reader has to
// follow both references to reach it.
JP material(std::string name) {
  return obj("org.pepsoft.minecraft.Material", {{"identity", obj("org.pepsoft.minecraft.Identity", {{"name", str(std::move(name))}})}});
}
JP attributes(std::vector<std::pair<JP, JP>> entries) { return hashmap(entries); }
// Map entries hold objects, so an int goes in wrapped the way Java boxes it. StreamWriter::value
// writes no bytes for a bare primitive.
JP boxed(int32_t v) { return obj("java.lang.Integer", {{"value", i32(v)}}); }
JP point(int32_t x, int32_t y, int32_t z) { return obj("org.pepsoft.worldpainter.objects.Point3i", {{"x", i32(x)}, {"y", i32(y)}, {"z", i32(z)}}); }

// The sizes go in unchecked, so a case can claim dimensions that its block array does not fill.
// Extra fields such as name or attributes follow the five fixed ones.
JP schem(int32_t w, int32_t h, int32_t l, JP palette, JP blocks, std::vector<JField> more = {}) {
  std::vector<JField> f{{"width", i32(w)}, {"height", i32(h)}, {"length", i32(l)}, {"palette", std::move(palette)},
                        {"blocks", std::move(blocks)}};
  for (auto& m : more) f.push_back(std::move(m));
  return obj(kSchem, f);
}
JP two_palette() { return objects("org.pepsoft.minecraft.Material", {material("minecraft:air"), material("minecraft:stone")}); }
// The default value 1 selects stone in two_palette. An object reads only if n is at least width *
// height * length.
JP cells(size_t n, int64_t v = 1) { return prims('I', std::vector<int64_t>(n, v)); }

// No size is stored in this format, so the reader has to derive the box from the points
// themselves.
JP block_map(std::vector<std::pair<JP, JP>> blocks, std::vector<JField> more = {}) {
  more.push_back({"blocks", hashmap(blocks)});
  return obj(kBo2, more);
}
JP spec(JP m) { return obj("org.pepsoft.worldpainter.objects.Bo2BlockEntry", {{"material", std::move(m)}}); }

struct Read {
  std::vector<WpObject> objects;
  std::vector<ImportWarning> warnings;
};
Read read(const JP& item, std::optional<uint64_t> budget = std::nullopt) {
  Parsed p({item});
  Read r;
  read_object(p.h, p.top(0), r.objects, r.warnings, budget);
  return r;
}

TEST(WpObjects, NamesLoseOnlySchematicExtensions) {
  // The extension match ignores case (tree.BO3 becomes tree) and takes off just the last suffix
  // (a.b.litematic becomes a.b). A name that is nothing but an extension stays whole, and an empty
  // one becomes "object".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"oak_big.schematic", "oak_big"}, {".bo2", ".bo2"}, {"tree.BO3", "tree"}, {"rock.json", "rock.json"},
      {"", "object"}, {"a.b.litematic", "a.b"}, {"x.nbt", "x"}};
  for (const auto& [name, want] : cases) {
    auto r = read(schem(1, 1, 1, two_palette(), cells(1), {{"name", str(name)}}));
    ASSERT_EQ(r.objects.size(), 1u) << name;
    EXPECT_EQ(r.objects[0].name, want) << name;
  }
}

TEST(WpObjects, PaletteSchematicFailures) {
  struct Case {
    const char* what;
    JP item;
    ObjectErrorKind kind;
  };
  // The truncated row declares 2 * 2 * 2 = 8 cells and supplies 7. In the last row one entry has a
  // point without a material and the other a material under a key that is no point, so neither
  // counts as a block.
  const std::vector<Case> cases{
      {"not an object", str("tree"), ObjectErrorKind::Unreadable},
      {"unknown format", obj("org.example.Thing", {{"name", str("t")}}), ObjectErrorKind::Format},
      {"zero width", schem(0, 1, 1, two_palette(), cells(1)), ObjectErrorKind::ZeroDims},
      {"palette missing", schem(1, 1, 1, null(), cells(1)), ObjectErrorKind::PaletteMissing},
      {"palette of ints", schem(1, 1, 1, prims('I', {1}), cells(1)), ObjectErrorKind::PaletteUnreadable},
      {"palette empty", schem(1, 1, 1, objects("M", {}), cells(1)), ObjectErrorKind::PaletteEmpty},
      {"blocks missing", schem(1, 1, 1, two_palette(), null()), ObjectErrorKind::BlocksMissing},
      {"blocks of longs", schem(1, 1, 1, two_palette(), prims('J', {1})), ObjectErrorKind::BlocksUnreadable},
      {"blocks truncated", schem(2, 2, 2, two_palette(), cells(7)), ObjectErrorKind::BlocksTruncated},
      {"no block", block_map({{point(0, 0, 0), spec(null())}, {str("x"), spec(material("a"))}}), ObjectErrorKind::NoBlock},
  };
  for (const Case& c : cases) {
    auto r = read(c.item);
    EXPECT_TRUE(r.objects.empty()) << c.what;
    // An ASSERT and not an EXPECT, because the next lines index the first warning.
    ASSERT_EQ(r.warnings.size(), 1u) << c.what;
    EXPECT_EQ(r.warnings[0].kind, WarningKind::ObjectIgnored) << c.what;
    EXPECT_EQ(r.warnings[0].object.kind, c.kind) << c.what;
  }
  EXPECT_EQ(read(obj("org.example.Thing", {})).warnings.at(0).object.format, "org.example.Thing");
}

TEST(WpObjects, TooBigCarriesTheThreeSizesAndAllocatesNothing) {
  // The size is judged before the block array: one cell is supplied where 5000 * 2 * 3 = 30,000
  // are declared, yet the result is TooBig and not BlocksTruncated.
  auto wide = read(schem(5000, 2, 3, two_palette(), cells(1)));
  ASSERT_EQ(wide.warnings.size(), 1u);
  EXPECT_EQ(wide.warnings[0].object.kind, ObjectErrorKind::TooBig);
  EXPECT_EQ(wide.warnings[0].object.size, (std::array<uint32_t, 3>{5000, 2, 3}));
  // Opposite corners of the largest box each side allows: 4,096³ cells, far past any memory.
  auto corners = read(block_map({{point(0, 0, 0), spec(material("a"))}, {point(4095, 4095, 4095), spec(material("b"))}}));
  ASSERT_EQ(corners.warnings.size(), 1u);
  EXPECT_EQ(corners.warnings[0].object.kind, ObjectErrorKind::TooBig);
  EXPECT_EQ(corners.warnings[0].object.size, (std::array<uint32_t, 3>{4096, 4096, 4096}));
  // Points 0 to 9 span ten cells a side, both ends included. That makes 1,000 cells of two bytes
  // each, and the budget is one byte short.
  auto budget = read(block_map({{point(0, 0, 0), spec(material("a"))}, {point(9, 9, 9), spec(material("b"))}}), 1999);
  EXPECT_EQ(budget.warnings.at(0).object.kind, ObjectErrorKind::TooBig) << "1,000 cells need 2,000 bytes";
  // A point's z is its height, so it lands in the middle place of the size. From 0 to 4096 it
  // spans 4097 cells, one more than a side may have.
  auto tall = read(block_map({{point(0, 0, 0), spec(material("a"))}, {point(0, 0, 4096), spec(material("b"))}}));
  EXPECT_EQ(tall.warnings.at(0).object.size, (std::array<uint32_t, 3>{1, 4097, 1}));
}

TEST(WpObjects, PaletteEntriesBlocksAndOffsets) {
  const JP palette = objects("M", {material("minecraft:stone"), null(), material("minecraft:dirt")});
  // Four cells are declared, so the fifth value, 99, is ignored. The palette has indices 0 to 2,
  // and both -1 and 3 fall back to index 0, while the null palette entry reads as air.
  auto r = read(schem(2, 1, 2, palette, prims('I', {-1, 3, 2, 1, 99})));
  ASSERT_EQ(r.objects.size(), 1u);
  const core::Schematic& s = r.objects[0].schematic;
  EXPECT_EQ(s.palette, (std::vector<std::string>{"minecraft:stone", "minecraft:air", "minecraft:dirt"}));
  EXPECT_EQ(s.air_mask, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(s.blocks, (std::vector<uint16_t>{0, 0, 2, 1}));
  EXPECT_EQ(s.size, (std::array<uint16_t, 3>{2, 1, 2}));
  EXPECT_EQ(s.origin, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_TRUE(s.validate().has_value());

  struct Offset {
    JP point;
    std::array<int32_t, 3> origin;
  };
  // The origin is the negated offset with y and z swapped, because the point's z is vertical: (-2,
  // -3, -1) gives {2, 1, 3}. It is kept inside the object, so -9 does not give 9 but 3, the last
  // cell of a width of 4.
  for (const Offset& o : {Offset{point(-2, -3, -1), {2, 1, 3}}, Offset{point(-9, 0, 0), {3, 0, 0}}}) {
    auto with = read(schem(4, 4, 4, two_palette(), cells(64), {{"attributes", attributes({{str("WPObject.offset"), o.point}})}}));
    ASSERT_EQ(with.objects.size(), 1u);
    EXPECT_EQ(with.objects[0].schematic.origin, o.origin);
  }
}

TEST(WpObjects, BlockMapsSpanTheirPoints) {
  // x runs from -1 to 1, z from 0 to 4 and y stays 0, which gives the size {3, 5, 1}. The lowest x
  // is -1, so the origin is 1 on that axis.
  auto r = read(block_map({{point(-1, 0, 0), spec(material("minecraft:stone"))},
                           {point(1, 0, 4), spec(material("minecraft:air"))},
                           {point(0, 0, 2), spec(material("minecraft:stone"))}}));
  ASSERT_EQ(r.objects.size(), 1u);
  const core::Schematic& s = r.objects[0].schematic;
  EXPECT_EQ(s.size, (std::array<uint16_t, 3>{3, 5, 1}));
  EXPECT_EQ(s.origin, (std::array<int32_t, 3>{1, 0, 0}));
  // Entry 0 is an air entry put in for cells that no point names. The map's own air gets a
  // separate entry 2, while the two stone materials share entry 1 although they are distinct
  // objects in the stream.
  EXPECT_EQ(s.palette, (std::vector<std::string>{"minecraft:air", "minecraft:stone", "minecraft:air"}));
  EXPECT_EQ(s.air_mask, (std::vector<bool>{true, false, true}));
  // A cell's index is (height * length + depth) * width + x, with x counted from the lowest point.
  // For (1, 0, 4) that is (4 * 1 + 0) * 3 + 2 = 14.
  std::vector<uint16_t> want(15, 0);
  want[0] = 1;              // (-1, 0, 0)
  want[(4 * 1 + 0) * 3 + 2] = 2;  // (1, 0, 4)
  want[(2 * 1 + 0) * 3 + 1] = 1;  // (0, 0, 2)
  EXPECT_EQ(s.blocks, want);
  EXPECT_TRUE(s.validate().has_value());
}

TEST(WpObjects, Frequencies) {
  // A frequency of 0 is raised to 1. A value of the wrong type, a missing key and missing
  // attributes all give the default of 100.
  const std::vector<std::pair<JP, int32_t>> cases{
      {attributes({{str("WPObject.frequency"), boxed(0)}}), 1},
      {attributes({{str("WPObject.frequency"), boxed(7)}}), 7},
      {attributes({{str("WPObject.frequency"), str("7")}}), 100},
      {attributes({}), 100},
      {null(), 100}};
  for (const auto& [attrs, want] : cases) {
    auto r = read(schem(1, 1, 1, two_palette(), cells(1), {{"attributes", attrs}}));
    ASSERT_EQ(r.objects.size(), 1u);
    EXPECT_EQ(r.objects[0].frequency, want);
  }
}

TEST(WpObjects, SanitizedNames) {
  // Forbidden and control characters become one underscore each, even the two-byte U+0085; dots
  // and spaces are trimmed at both ends. The literal is split after \x01 because the b that
  // follows would otherwise be read as another hex digit.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"My:World?", "My_World_"}, {" . . ", "object"}, {"", "object"}, {"a\x01" "b|c", "a_b_c"},
      {"\xC2\x85x\x7F", "_x_"}, {"..hidden.. ", "hidden"}, {"été", "été"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitize(in), want) << in;
}

// ---- the object-layer step ----------------------------------------------------------------------

struct Library {
  test::TempDir data;
  test::ScopedEnv env{"XDG_DATA_HOME", data.path().string()};
  fs::path root = data.path() / "Quarrend" / "schematics";
  asset_library::BlueprintWriter writer = [](const core::Schematic&, const fs::path& path, std::optional<ByteSpan>) -> Status {
    test::write_file(path, "bp");
    return ok();
  };
};

// The smallest consistent schematic: one cell, one palette entry and one mask entry, so the three
// lists agree with the size.
WpObject object_named(std::string name, int32_t frequency = 100) {
  WpObject o;
  o.name = std::move(name);
  o.frequency = frequency;
  o.schematic.palette = {"minecraft:stone"};
  o.schematic.air_mask = {false};
  o.schematic.blocks = {0};
  o.schematic.size = {1, 1, 1};
  return o;
}
// The members are set by position, so a change in the order of WpImportResult's fields has to be
// repeated here.
WpImportResult empty_result() {
  return WpImportResult{core::TerrainProject::new_flat_auto(16, 16).value().project, {}, {}, {}, 0, 0, 0, 0, false};
}

WpLayer objects_layer(std::string name, std::vector<WpObject> objects, int32_t density = 20) {
  return WpLayer{std::move(name), WpObjects{std::move(objects), density, false}, {1, 2, 3}};
}

TEST(WpObjectLayers, ObjectsAreSavedUnderTheWorldsFolderAndBecomeLayers) {
  Library lib;
  WpWorld world;
  world.name = "My:World?";
  // The ground cover at index 0 is there to show that other kinds are passed over: Trees is the
  // world's layer 1 but the project's layer 0. The two objects named oak force the second file to
  // become "oak (1).bp".
  world.dimension.layers = {WpLayer{"Cover", WpGroundCover{}, {}},
                            objects_layer("Trees", {object_named("oak", 3), object_named("oak")}),
                            objects_layer("Rocks", {object_named("rock")}, 0)};
  WpImportResult result = empty_result();
  const ObjectMap map = convert_object_layers(world, result, lib.writer);
  const fs::path folder = lib.root / "WorldPainter" / "My_World_";
  EXPECT_EQ(result.stored_schematics,
            (std::vector<std::string>{(folder / "oak.bp").string(), (folder / "oak (1).bp").string(), (folder / "rock.bp").string()}));
  EXPECT_EQ(map, (ObjectMap{{1, 1}, {2, 2}}));
  const auto& layers = result.project.object_layers;
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(result.project.object_order, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(layers[0].name, "Trees");
  EXPECT_EQ(layers[0].color, (core::Rgb{1, 2, 3}));
  // A higher density in the world gives a lower one in the project: 20 becomes about 0.177, while
  // 1 becomes 1.0.
  EXPECT_FLOAT_EQ(layers[0].density, 0.1765625f);
  EXPECT_FLOAT_EQ(layers[1].density, 1.0f) << "density 0 counts as 1";
  EXPECT_FALSE(layers[0].random_rotation);
  ASSERT_EQ(layers[0].schematics.size(), 2u);
  EXPECT_EQ(layers[0].schematics[0].weight, 3.0f);
  EXPECT_EQ(layers[0].schematics[1].source_path, (folder / "oak (1).bp").string());
  ASSERT_NE(layers[0].schematics[0].schematic, nullptr);
  EXPECT_EQ(*layers[0].schematics[0].schematic, std::get<WpObjects>(world.dimension.layers[1].kind).objects[0].schematic);
  EXPECT_TRUE(result.warnings.empty());
}

// With the library's own blueprint writer, every stored object reads back with its blocks.
TEST(WpObjectLayers, StoredBlueprintsReadBackWithTheirBlocks) {
  // Not read below, but it must stay alive, since it directs the real writer into the temporary
  // folder.
  Library lib;
  WpObject tower = object_named("tower");
  tower.schematic.palette = {"minecraft:stone", "minecraft:oak_log[axis=y]"};
  tower.schematic.size = {1, 3, 1};
  tower.schematic.blocks = {0, 1, 1};
  tower.schematic.air_mask = {false, false};
  WpWorld world;
  world.name = "Real";
  world.dimension.layers = {objects_layer("Trees", {tower, object_named("rock")})};
  WpImportResult result = empty_result();
  convert_object_layers(world, result, asset_library::BlueprintWriter(schems::save_blueprint_with_thumbnail));
  ASSERT_EQ(result.stored_schematics.size(), 2u);
  EXPECT_TRUE(result.warnings.empty());
  const auto& objects = std::get<WpObjects>(world.dimension.layers[0].kind).objects;
  for (size_t i = 0; i < objects.size(); ++i) {
    Result<core::Schematic> back = schems::load_schematic_any(result.stored_schematics[i]);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    const core::Schematic& want = objects[i].schematic;
    ASSERT_EQ(back->size, want.size) << result.stored_schematics[i];
    for (size_t c = 0; c < want.blocks.size(); ++c) {
      // Compared by block name through each palette, so the stored file may number its palette
      // differently.
      EXPECT_EQ(back->palette[back->blocks[c]], want.palette[want.blocks[c]]) << "cell " << c;
    }
  }
}

TEST(WpObjectLayers, FailedSavesEmptyLayersAndTheLayerLimit) {
  Library lib;
  WpWorld world;
  world.name = "W";
  // One layer more than the 255 that are converted, so L255 is the one left out.
  for (int k = 0; k < 256; ++k) world.dimension.layers.push_back(objects_layer("L" + std::to_string(k), {}));
  world.dimension.layers[0] = objects_layer("Broken", {object_named("a"), object_named("b")});
  auto failing = [](const core::Schematic&, const fs::path&, std::optional<ByteSpan>) -> Status {
    return Error::other("disque plein");
  };
  WpImportResult result = empty_result();
  const ObjectMap map = convert_object_layers(world, result, failing);
  EXPECT_EQ(result.project.object_layers.size(), 255u);
  EXPECT_TRUE(result.project.object_layers[0].schematics.empty());
  EXPECT_EQ(map.size(), 255u);
  // The first three warnings are one failed save per object and then the emptied layer, which is
  // still added. The limit warning is looked up from the back, so the test does not depend on what
  // the empty layers in between report.
  ASSERT_GE(result.warnings.size(), 3u);
  EXPECT_EQ(result.warnings[0].kind, WarningKind::SchematicSave);
  EXPECT_EQ(result.warnings[0].name, "a");
  EXPECT_EQ(result.warnings[0].detail, "disque plein");
  EXPECT_EQ(result.warnings[2].kind, WarningKind::SchematicEmpty);
  EXPECT_EQ(result.warnings[2].name, "Broken");
  EXPECT_EQ(result.warnings.back().kind, WarningKind::SchematicLimit);
  EXPECT_EQ(result.warnings.back().name, "L255");
}

TEST(WpObjectLayers, AWorldWithoutObjectLayersKeepsTheProjectsOwn) {
  WpWorld world;
  world.name = "W";
  WpImportResult result = empty_result();
  result.project.object_layers.push_back(core::ObjectLayer{"Default", {}, 0.5f, false, {}});
  result.project.object_order = {0};
  // No writer is needed, as there is no object to save.
  EXPECT_TRUE(convert_object_layers(world, result, nullptr).empty());
  ASSERT_EQ(result.project.object_layers.size(), 1u);
  EXPECT_EQ(result.project.object_layers[0].name, "Default");
}

}  // namespace
}  // namespace quarrend::io::worldpainter
