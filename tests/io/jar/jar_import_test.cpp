/*
 * Runs the jar block import on zips that the tests build themselves and compares its return value,
 * its progress counts and the files it leaves with exact expectations. A test that imports first
 * makes a DataFolder, which points XDG_DATA_HOME at a fresh temporary directory, so the importer's
 * writes and the block_sources reads meet in one private place. From there the path is the same:
 * entries become an archive, ids pick blocks from it, and the records, shapes and textures are
 * read back. The environment variable belongs to the whole process, so a second DataFolder alive
 * at the same time would take over the first one's reads and writes.
 */
#include "io/jar/jar_import.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/codec/json_parser.hpp"
#include "core/block_model/shape.hpp"
#include "core/color/lab.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/jar/test_archives.hpp"
#include "core/codec/sha256.hpp"
#include "support/temp_dir.hpp"
#define PEAK_ALLOC_SCOPE_ONLY
#include "support/peak_alloc.hpp"

namespace quarrend::io::jar {
namespace {

namespace fs = std::filesystem;
using core::block_model::BlockTextureEntry;
using core::sha256_hex;
using test_zip::blockstate;
using test_zip::Entry;
using test_zip::test_jar;
using Ids = std::vector<std::string>;
using Tex = std::map<std::string, std::string>;

// The imports, the block_sources reads and the path in source() must agree on this name, because
// it is also the folder's name under sources.
constexpr const char* kSource = "jar-test-jar";

// The order of the members matters: xdg is initialised from dir.path(), so dir has to be declared
// first. Destruction runs the other way round, so the variable's guard goes before the directory
// it points to.
struct DataFolder {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  fs::path source() const { return dir.path() / "Quarrend" / "sources" / kSource; }
  // Gives an empty map when the namespace has no file, so a caller can't tell that from a file
  // without records. A file that is there must hold valid JSON, because the parse result is
  // dereferenced unchecked.
  std::map<std::string, BlockTextureEntry> records(const std::string& ns) const {
    std::map<std::string, BlockTextureEntry> out;
    const auto bytes = block_sources::read_source_namespace_json(kSource, ns);
    if (!bytes) return out;
    for (auto& [key, entry] : core::block_model::parse_block_file(*core::json::parse(bytes->text()))) out[key] = entry;
    return out;
  }
  // Walks the whole temporary directory but names each file relative to the source folder. A file
  // written outside that folder therefore shows up with a climbing path, such as "../../../x.json"
  // for one at the top, and breaks the comparison instead of going unnoticed.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    if (!fs::exists(dir.path())) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), source()).generic_string());
    }
    // Directory iteration has no specified order, so the lists are sorted to be comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Dereferences the result of open without a check, so the entries must form a readable zip; tests
// of bad files open them by path instead.
Archive archive_of(const std::vector<Entry>& entries) {
  return *Archive::open(ReadSeek::memory(test_zip::make_zip(entries)));
}

// Goes through the same sRGB conversion as the library and only repacks the result, which lets the
// tests compare colours for exact equality.
Lab lab(uint8_t r, uint8_t g, uint8_t b) {
  const core::color::Lab c = core::color::srgb_to_lab(r, g, b);
  return {c.l, c.a, c.b};
}

// Only files directly in a blockstates folder with a lower-case .json ending give ids: sub/w.json,
// v.JSON, the model and the folder entry all drop out. The name y.json.json loses both endings and
// becomes "a:y", and a bare ".json" still gives "x:" with an empty name. The zip lists b before a,
// so the expected order proves the sort.
TEST(JarImport, BlockIdsComeFromBlockstateEntriesSortedAndUnique) {
  test::TempDir dir;
  const fs::path jar = dir.path() / "t.jar";
  const Bytes zip = test_zip::make_zip({{"assets/b/blockstates/z.json", "{}"},
                                        {"assets/a/blockstates/y.json.json", "{}"},
                                        {"assets/x/blockstates/.json", "{}"},
                                        {"assets/a/blockstates/sub/w.json", "{}"},
                                        {"assets/a/blockstates/v.JSON", "{}"},
                                        {"assets/a/models/y.json", "{}"},
                                        {"assets/a/blockstates/", "", true}});
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the jar is opened for reading.
  std::ofstream(jar, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
  EXPECT_EQ(extract_block_ids(jar).value(), (Ids{"a:y", "b:z", "x:"}));
  std::ofstream(dir.path() / "not.jar") << "not a zip";
  EXPECT_FALSE(extract_block_ids(dir.path() / "not.jar").has_value());
}

TEST(JarImport, RecordsFollowTheFindingsAndTheTopAndTintRules) {
  DataFolder data;
  const Archive archive = archive_of(test_jar());
  Progress progress;
  const Ids ids = {"minecraft:oak_log[axis=y]", "stone", "minecraft:grass_block", "minecraft:oak_leaves",
                   "minecraft:glass", "minecraft:oak_slab", "minecraft:stone_slab", "minecraft:", "minecraft:broken",
                   "minecraft:nothere", "minecraft:novars", "minecraft:hostile", "minecraft:hostile_top",
                   "minecraft:folder", "mymod:a", "mymod:b", "mymod:lamp"};
  // The return value counts distinct texture files, not blocks: several blocks can share one
  // texture, and a block can be recorded without storing one.
  const uint64_t stored = import_jar_blocks_archive(archive, kSource, ids, &progress);
  EXPECT_EQ(progress.total.load(), ids.size());
  // Skipped: "minecraft:", broken, nothere, novars, hostile (its texture would leave the folder), folder.
  EXPECT_EQ(progress.done.load(), ids.size() - 6);
  // stone, oak_log, dirt, grass_block_top, oak_leaves, glass, oak_planks, mymod foo.
  EXPECT_EQ(stored, 8u);

  auto mc = data.records("minecraft");
  const Tex side_tex = {{"#side", "stone"}};
  // The size is checked before the lookups, since operator[] on the map would add an empty record
  // for a missing key. These 8 records and the 3 of mymod make up the 11 counted as done.
  EXPECT_EQ(mc.size(), 8u);
  // An id with a state and an id without namespace keep their keys as given.
  ASSERT_TRUE(mc.contains("minecraft:oak_log"));
  // The record is looked up without the "[axis=y]" of the requested id.
  EXPECT_EQ(mc["minecraft:oak_log"].texture, "oak_log");
  EXPECT_EQ(mc["minecraft:oak_log"].parent, "minecraft:block/cube_column");
  EXPECT_EQ(mc["minecraft:oak_log"].full_cube, true);  // by the missing parent's name
  ASSERT_TRUE(mc.contains("stone"));
  EXPECT_EQ(mc["stone"].texture, "stone");
  EXPECT_EQ(mc["stone"].color, lab(120, 120, 120));
  EXPECT_EQ(mc["stone"].parent, "block/cube_all");

  // The main texture comes from the side, and the colour follows it: (90, 60, 40) belongs to dirt,
  // not to the grass on top. The "-tint" ending appears only in top; the tex map and the stored
  // file grass_block_top.png keep the plain name.
  const BlockTextureEntry& grass = mc["minecraft:grass_block"];
  EXPECT_EQ(grass.texture, "dirt");
  EXPECT_EQ(grass.color, lab(90, 60, 40));
  EXPECT_EQ(grass.top, "grass_block_top-tint");
  EXPECT_EQ(grass.full_cube, true);
  EXPECT_EQ(grass.tex, (Tex{{"#side", "dirt"}, {"#top", "grass_block_top"}}));
  EXPECT_EQ(grass.shape, "1a77529bf89d1a5b");  // hashlib over the written element list

  const BlockTextureEntry& leaves = mc["minecraft:oak_leaves"];
  EXPECT_EQ(leaves.texture, "oak_leaves-tint");
  // The tint multiplies each channel and divides by 255 in integers, dropping the remainder: 100
  // becomes 14500 / 255 = 56, 18900 / 255 = 74 and 8900 / 255 = 34. Rounding to nearest would give
  // 57 and 35 and fail the exact comparison.
  EXPECT_EQ(leaves.color, lab(100 * 145 / 255, 100 * 189 / 255, 100 * 89 / 255));
  EXPECT_FALSE(leaves.top);

  EXPECT_EQ(mc["minecraft:glass"].texture, "glass");
  // A missing colour doesn't mean a missing texture: glass.png is among the stored files below.
  EXPECT_FALSE(mc["minecraft:glass"].color);
  EXPECT_EQ(mc["minecraft:glass"].full_cube, false);

  // Equal element lists share one shape, whatever their textures.
  EXPECT_EQ(mc["minecraft:oak_slab"].shape, mc["minecraft:stone_slab"].shape);
  EXPECT_EQ(mc["minecraft:stone_slab"].tex, side_tex);
  const auto shapes = core::block_model::read_shape_table(block_sources::read_source_models_json(kSource, "minecraft")->text());
  ASSERT_TRUE(shapes.has_value());
  EXPECT_EQ(shapes->shapes.size(), 4u);  // three cubes that differ in their up face, one slab

  // A top that would leave the folder is no top; the block stays.
  EXPECT_EQ(mc["minecraft:hostile_top"].texture, "stone");
  EXPECT_FALSE(mc["minecraft:hostile_top"].top);
  EXPECT_EQ(mc["minecraft:hostile_top"].tex, side_tex);

  auto mod = data.records("mymod");
  // Both blocks name foo, which is stored once and adds one to the count of 8.
  EXPECT_EQ(mod["mymod:a"].texture, "foo");
  EXPECT_EQ(mod["mymod:b"].texture, "foo");
  EXPECT_EQ(mod["mymod:b"].color, lab(10, 20, 30));  // the first one read
  // A texture from another namespace keeps its prefix in the record. Here it has no colour, and no
  // granite.png appears in the file list.
  EXPECT_EQ(mod["mymod:lamp"].texture, "minecraft:granite");
  EXPECT_FALSE(mod["mymod:lamp"].color);
  EXPECT_EQ(mod["mymod:lamp"].parent, "block/block");

  // The list is complete, so it also shows what must not be there: no file outside the source
  // folder, no leftover temporary file, and no models/mymod.json although mymod has records.
  EXPECT_EQ(data.files(), (Ids{"minecraft.json", "models/minecraft.json", "mymod.json", "textures/minecraft/dirt.png",
                               "textures/minecraft/glass.png", "textures/minecraft/grass_block_top.png",
                               "textures/minecraft/oak_leaves.png", "textures/minecraft/oak_log.png",
                               "textures/minecraft/oak_planks.png", "textures/minecraft/stone.png",
                               "textures/mymod/foo.png"}));
}

// Every id of the test jar, some twice, with and without state or namespace.
const Ids kTestJarIds = {"minecraft:oak_log[axis=y]", "stone", "minecraft:grass_block", "minecraft:oak_leaves",
                         "minecraft:glass", "minecraft:oak_slab", "minecraft:stone_slab", "minecraft:", "minecraft:broken",
                         "minecraft:nothere", "minecraft:novars", "minecraft:hostile", "minecraft:hostile_top",
                         "minecraft:folder", "mymod:a", "mymod:b", "mymod:lamp", "minecraft:oak_log[axis=x]",
                         "minecraft:stone", "mymod:a"};

// Returns a readable marker for a missing name, so a mistyped path fails the comparison with that
// name in the output and can't match an empty file.
std::string entry_text(const std::vector<Entry>& entries, const std::string& name) {
  for (const Entry& e : entries) {
    if (e.name == name) return e.data;
  }
  return "<no entry " + name + ">";
}

// The repeated ids must not change the count of 8 textures or the documents. Passing nullptr shows
// that progress reporting is optional.
TEST(JarImport, TheTestJarImportsToTheKeptFilesByteForByte) {
  DataFolder data;
  const std::vector<Entry> entries = test_jar();
  const Archive archive = archive_of(entries);
  EXPECT_EQ(import_jar_blocks_archive(archive, kSource, kTestJarIds, nullptr), 8u);
  // The documents as kept beside the tests, and each texture as the jar stores it.
  const fs::path kept = fs::path(QUARREND_TEST_DATA) / "jar_import" / "test_jar";
  struct Expected {
    std::string file;
    std::string bytes;
  };
  // The rows have to stay in sorted path order, because their names are later compared as a list
  // with the sorted result of files().
  const std::vector<Expected> expected = {
      {"minecraft.json", test::read_file(kept / "minecraft.json")},
      {"models/minecraft.json", test::read_file(kept / "models" / "minecraft.json")},
      {"mymod.json", test::read_file(kept / "mymod.json")},
      {"textures/minecraft/dirt.png", entry_text(entries, "assets/minecraft/textures/block/dirt.png")},
      {"textures/minecraft/glass.png", entry_text(entries, "assets/minecraft/textures/block/glass.png")},
      {"textures/minecraft/grass_block_top.png", entry_text(entries, "assets/minecraft/textures/block/grass_block_top.png")},
      {"textures/minecraft/oak_leaves.png", entry_text(entries, "assets/minecraft/textures/block/oak_leaves.png")},
      {"textures/minecraft/oak_log.png", entry_text(entries, "assets/minecraft/textures/block/oak_log.png")},
      {"textures/minecraft/oak_planks.png", entry_text(entries, "assets/minecraft/textures/block/oak_planks.png")},
      {"textures/minecraft/stone.png", entry_text(entries, "assets/minecraft/textures/block/stone.png")},
      {"textures/mymod/foo.png", entry_text(entries, "assets/mymod/textures/block/foo.png")},
  };
  Ids expected_files;
  for (const Expected& e : expected) {
    // An empty expectation would match an output that is just as empty, so it stops the test
    // before the comparison.
    ASSERT_FALSE(e.bytes.empty()) << e.file;
    EXPECT_EQ(test::read_file(data.source() / e.file), e.bytes) << e.file;
    expected_files.push_back(e.file);
  }
  EXPECT_EQ(data.files(), expected_files);
}

// The benchmark's jar: the SHA-256 digests of its documents, and each texture as the jar stores it.
TEST(JarImport, AManyBlockJarImportsToTheKeptDigests) {
  DataFolder data;
  const test_zip::ManyBlocksJar jar = test_zip::many_blocks_jar(1000, 50, 200);
  const Archive archive = archive_of(jar.entries);
  // Each model names two of its four textures: the side and the top, stored plain.
  EXPECT_EQ(import_jar_blocks_archive(archive, kSource, jar.ids, nullptr), 100u);
  // Comparing digests keeps the large documents out of the tests, but a mismatch only tells that
  // some byte changed, not which one.
  EXPECT_EQ(sha256_hex(test::read_file(data.source() / "minecraft.json")),
            "48937ab22c7d553f7eb5473431c27f68630fc91a18236b594cd07a7f05ad5635");
  EXPECT_EQ(sha256_hex(test::read_file(data.source() / "models" / "minecraft.json")),
            "74ddc7dd9b1384307ffae75a796b6e1ba2a79ff549af39556c08dd3f850ee6a3");
  // Of every four textures the first two are stored: t0 and t1 are, t2 and t3 are not, which gives
  // 100 of the 200. Checking for the absent ones shows that textures no model names stay out of
  // the folder.
  for (int t = 0; t < 200; ++t) {
    const std::string name = "t" + std::to_string(t) + ".png";
    const fs::path stored = data.source() / "textures" / "minecraft" / name;
    if (t % 4 >= 2) {
      EXPECT_FALSE(fs::exists(stored)) << name;
      continue;
    }
    EXPECT_EQ(test::read_file(stored), entry_text(jar.entries, "assets/minecraft/textures/block/" + name)) << name;
  }
}

// Pins the exact text: two spaces per level, one array number per line and no newline at the end.
// Fields without a value are left out, as colour and parent are for glass, while a false full_cube
// is written. The grey of stone has tiny non-zero a and b values, so the text also pins the colour
// arithmetic and the printing of numbers.
TEST(JarImport, TheRecordFileIsIndentedInKeyOrder) {
  DataFolder data;
  const Archive archive = archive_of(test_jar());
  import_jar_blocks_archive(archive, kSource, {"minecraft:glass", "stone"}, nullptr);
  EXPECT_EQ(block_sources::read_source_namespace_json(kSource, "minecraft")->text(),
            "{\n  \"minecraft:glass\": {\n    \"texture\": \"glass\",\n    \"full_cube\": false\n  },\n"
            "  \"stone\": {\n    \"texture\": \"stone\",\n    \"color\": [\n      50.43126835108117,\n"
            "      -9.544721790710753e-6,\n      3.817888716284301e-6\n    ],\n"
            "    \"parent\": \"block/cube_all\",\n    \"full_cube\": true\n  }\n}");
}

// An empty list must not even leave an empty document behind. A repeated id counts twice in done,
// because progress follows the ids requested, but it yields one record and one stored texture.
TEST(JarImport, NoIdsWriteNothingAndAnIdTwiceKeepsOneRecord) {
  DataFolder data;
  const Archive archive = archive_of(test_jar());
  Progress progress;
  EXPECT_EQ(import_jar_blocks_archive(archive, kSource, {}, &progress), 0u);
  EXPECT_TRUE(data.files().empty());
  EXPECT_EQ(import_jar_blocks_archive(archive, kSource, {"stone", "stone"}, &progress), 1u);
  EXPECT_EQ(progress.done.load(), 2u);
  EXPECT_EQ(data.records("minecraft").size(), 1u);
}

TEST(JarImport, EachEntryIsReadOncePerImportHoweverManyBlocksShareIt) {
  DataFolder data;
  // Six blocks over two models of one tinted parent: 6 blockstates, 3 models and 4 textures.
  std::vector<Entry> entries = {
      {"assets/minecraft/models/block/base.json",
       R"({"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{"down":{"texture":"#side"},)"
       R"("up":{"texture":"#top","tintindex":0},"north":{"texture":"#side"},"south":{"texture":"#side"},)"
       R"("east":{"texture":"#side"},"west":{"texture":"#side"}}}]})"}};
  Ids ids;
  // Model m uses textures 2m and 2m+1, so m0 has t0 and t1, and m1 has t2 and t3. No texture is
  // shared between the models, which makes the expected 4 unambiguous.
  for (int m = 0; m < 2; ++m) {
    const std::string side = "block/t" + std::to_string(2 * m), top = "block/t" + std::to_string(2 * m + 1);
    entries.push_back({"assets/minecraft/models/block/m" + std::to_string(m) + ".json",
                       R"({"parent":"block/base","textures":{"side":")" + side + R"(","top":")" + top + R"("}})"});
    entries.push_back({"assets/minecraft/textures/" + side + ".png", test_zip::png(1, 1, 10, 20, 30)});
    entries.push_back({"assets/minecraft/textures/" + top + ".png", test_zip::png(1, 1, 200, 200, 200)});
  }
  // Even blocks use m0 and odd ones m1, so b3 gets side t2 and top t3.
  for (int b = 0; b < 6; ++b) {
    const std::string name = "b" + std::to_string(b);
    entries.push_back({"assets/minecraft/blockstates/" + name + ".json", blockstate("block/m" + std::to_string(b % 2))});
    ids.push_back("minecraft:" + name);
  }
  ids.push_back("minecraft:b0[facing=up]");  // the same record again
  const Archive archive = archive_of(entries);
  Progress progress;
  EXPECT_EQ(import_jar_blocks_archive(archive, kSource, ids, &progress), 4u);
  // The parent base.json counts as one of the 3 models although both others refer to it. The
  // seventh id adds no read either, yet it still counts in done. Any other read from this archive
  // before this line would spoil the number.
  EXPECT_EQ(archive.entries_opened(), 6u + 3u + 4u);
  EXPECT_EQ(progress.done.load(), ids.size());
  auto mc = data.records("minecraft");
  ASSERT_EQ(mc.size(), 6u);
  EXPECT_EQ(mc["minecraft:b3"].texture, "t2");
  // Only the up face has a tintindex, so the top gets the "-tint" ending and the side keeps its
  // plain name and untinted colour.
  EXPECT_EQ(mc["minecraft:b3"].top, "t3-tint");
  EXPECT_EQ(mc["minecraft:b3"].color, lab(10, 20, 30));
}

// A failed write costs the block its colour but not its record, which still names the texture. The
// other block of the same import is unaffected, so the count is 1 for stone alone.
TEST(JarImport, ATextureThatCannotBeStoredIsNotCountedAndGivesNoColour) {
  DataFolder data;
  // A folder in the texture's place: its rename fails whatever thread writes it.
  fs::create_directories(data.source() / "textures" / "minecraft" / "oak_planks.png" / "inside");
  const Archive archive = archive_of(test_jar());
  EXPECT_EQ(import_jar_blocks_archive(archive, kSource, {"minecraft:oak_slab", "stone"}, nullptr), 1u);
  auto mc = data.records("minecraft");
  EXPECT_EQ(mc["minecraft:oak_slab"].texture, "oak_planks");
  EXPECT_FALSE(mc["minecraft:oak_slab"].color);
  EXPECT_EQ(mc["stone"].color, lab(120, 120, 120));
  // The texture is written under a .tmp name first and then renamed, so the failed rename must
  // also clear that file away.
  EXPECT_FALSE(fs::exists(data.source() / "textures" / "minecraft" / "oak_planks.png.tmp"));
}

TEST(JarImport, AverageColoursCountOnlyPixelsOfHalfAlphaOrMore) {
  // Alpha 128 is the lowest that counts and 127 the highest that doesn't. The first two pixels sum
  // to 21, 41 and 61, which halve to 10, 20 and 30; counting the third would raise red to 221 / 3
  // = 73.
  const core::image::Rgba8Image image{3, 1, {10, 20, 30, 128, 11, 21, 31, 255, 200, 200, 200, 127}};
  EXPECT_EQ(avg_color_rgba(image), lab(10, 20, 30));  // (10+11)/2 drops the remainder
  // With no pixel to count there is no average, whether the image is fully transparent or has no
  // pixels at all.
  EXPECT_EQ(avg_color_rgba({1, 1, {9, 9, 9, 0}}), std::nullopt);
  EXPECT_EQ(avg_color_rgba({0, 0, {}}), std::nullopt);
}

// Covers three ways to be too large: a declared size that is false and huge, a declared size that
// is false and small, and a true size one byte over the bound. The first two are tied to blocks
// and go through the import; honest_bomb has no block and is read directly.
TEST(JarImport, OversizedEntriesAreSkippedWithinTheBound) {
  DataFolder data;
  std::vector<Entry> entries = test_jar();
  // A texture that declares nearly 4 GiB, and one that inflates far beyond what it declares.
  entries.push_back({"assets/minecraft/blockstates/huge.json", blockstate("block/huge")});
  entries.push_back({"assets/minecraft/models/block/huge.json", R"({"textures":{"all":"block/huge"}})"});
  entries.push_back({"assets/minecraft/textures/block/huge.png", test_zip::png(1, 1, 1, 2, 3)});
  entries.push_back({"assets/minecraft/blockstates/bomb.json", blockstate("block/bomb")});
  entries.push_back({"assets/minecraft/models/block/bomb.json", R"({"textures":{"all":"block/bomb"}})"});
  // Runs of zero bytes compress very well, which keeps the whole zip under 1 MiB despite the size
  // of its contents.
  entries.push_back({"assets/minecraft/textures/block/bomb.png", std::string(kMaxEntryBytes + (1 << 20), '\0')});
  entries.push_back({"assets/minecraft/textures/block/honest_bomb.png", std::string(kMaxEntryBytes + 1, '\0')});
  Bytes zip = test_zip::make_zip(entries);
  // Frees the large strings, which are no longer needed once the zip is built.
  entries.clear();
  EXPECT_LT(zip.size(), 1u << 20);
  // Only the declared sizes change, not the compressed data. 0xF0000000 is 4026531840 bytes,
  // claimed for a picture of one pixel, while bomb.png claims 1000 bytes and holds more than a
  // mebibyte.
  test_zip::patch_declared_size(zip, "assets/minecraft/textures/block/huge.png", 0xF0000000u);
  test_zip::patch_declared_size(zip, "assets/minecraft/textures/block/bomb.png", 1000);
  const Archive archive = *Archive::open(ReadSeek::memory(std::move(zip)));

  // Starts after the zip is built, so that the memory spent on making it doesn't count.
  peak_alloc::Scope scope;
  EXPECT_FALSE(archive.read_entry("assets/minecraft/textures/block/honest_bomb.png"));
  EXPECT_FALSE(archive.read_entry("assets/minecraft/textures/block/bomb.png"));
  Progress progress;
  EXPECT_EQ(import_jar_blocks_archive(archive, kSource, {"stone", "minecraft:huge", "minecraft:bomb"}, &progress), 1u);
  // bomb.png inflates to more than 1 MiB, so a peak below that shows that reading stops without
  // holding the whole output, and that the size declared by huge.png is not allocated up front.
  EXPECT_LT(scope.peak(), 1u << 20);
  // All three blocks count as done although only the texture of stone was stored: an unreadable
  // texture leaves the record in place without a colour.
  EXPECT_EQ(progress.done.load(), 3u);
  auto mc = data.records("minecraft");
  EXPECT_EQ(mc["stone"].color, lab(120, 120, 120));
  EXPECT_EQ(mc["minecraft:huge"].texture, "huge");
  EXPECT_FALSE(mc["minecraft:huge"].color);
  EXPECT_FALSE(fs::exists(data.source() / "textures" / "minecraft" / "bomb.png"));
}

TEST(JarImport, ImportingFromAFileMatchesTheArchiveAndBadFilesFailFirst) {
  DataFolder data;
  const fs::path jar = data.dir.path() / "test.jar";
  const Bytes zip = test_zip::make_zip(test_jar());
  std::ofstream(jar, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
  const Result<Ids> ids = extract_block_ids(jar);
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(ids->size(), 15u);  // the listed ids without "minecraft:" and nothere
  Progress progress;
  ASSERT_TRUE(import_jar_blocks(jar, kSource, *ids, progress).has_value());
  EXPECT_EQ(progress.total.load(), 15u);
  // broken, novars, hostile and folder have blockstate entries and so are among the ids, but they
  // give no record: 15 - 4 = 11.
  EXPECT_EQ(progress.done.load(), 11u);
  // The text starts with the two letters that zip signatures start with, so the import can't
  // accept a file by those alone.
  std::ofstream(data.dir.path() / "bad.jar") << "PK but not really";
  EXPECT_FALSE(import_jar_blocks(data.dir.path() / "bad.jar", kSource, *ids, progress).has_value());
}

}  // namespace
}  // namespace quarrend::io::jar
