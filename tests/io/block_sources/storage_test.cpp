/*
 * Runs the block source storage against a temporary data folder: what is written must read back
 * from the expected path, listings must follow the folders, and refused names must leave the disk
 * as it was. `DataFolder` redirects the data folder through the environment, so a test creates it
 * before its first storage call. Files are also placed directly with `touch`, to set up states
 * that storage would not make itself. Several tests end by comparing the whole folder tree, which
 * shows stray or missing files that single reads would not.
 */
#include "io/block_sources/storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "io/block_sources/block_sources.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::block_sources {
namespace {
namespace fs = std::filesystem;

std::string text_of(const std::optional<SourceBytes>& bytes) { return bytes ? std::string(bytes->text()) : "<none>"; }

// Writes past the storage functions and makes the parent folders first. The stream is a temporary,
// so the file is closed and its bytes are written out before the function returns.
void touch(const fs::path& path, std::string_view content = "{}") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Directory iteration has no set order, so listings are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Every file and folder under `root`, relative to it.
std::vector<std::string> tree(const fs::path& root) {
  // Errors go to `ec` instead of being thrown: a missing root gives an empty list, and an error
  // midway ends the walk with what was found so far.
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(fs::relative(it->path(), root).string());
  return sorted(out);
}

// `dir` must be declared before `xdg`, whose initializer uses its path. Destruction runs the other
// way round, so the environment guard goes before the folder does.
struct DataFolder {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  fs::path sources() const { return dir.path() / "Quarrend" / "sources"; }
};

TEST(SourceStorage, WithoutADataFolderOnlyTheBuiltInSourceExistsAndNothingIsWritten) {
  test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  // HOME is cleared as well, since by the XDG convention the data folder falls back to a place
  // under it when XDG_DATA_HOME is unset.
  test::ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(list_source_ids(), std::vector<std::string>{"vanilla"});
  EXPECT_EQ(list_source_namespaces("vanilla"), std::vector<std::string>{"minecraft"});
  EXPECT_EQ(text_of(read_source_manifest_bytes("vanilla")), R"({"kind":"vanilla","name":"Minecraft"})");
  EXPECT_FALSE(source_dir("jar-a").has_value());
  EXPECT_FALSE(source_textures_dir("jar-a", "minecraft").has_value());
  EXPECT_TRUE(list_source_namespaces("jar-a").empty());
  EXPECT_FALSE(read_source_manifest_bytes("jar-a").has_value());
  const ByteSpan bytes = as_bytes("x");
  EXPECT_FALSE(write_source_manifest_bytes("jar-a", bytes));
  EXPECT_FALSE(write_source_namespace_json("jar-a", "minecraft", bytes));
  EXPECT_FALSE(write_source_models_json("jar-a", "minecraft", bytes));
  EXPECT_FALSE(write_source_texture_bytes("jar-a", "minecraft", "stone", bytes));
  // Returns nothing to check; the point is that the call comes back without throwing when there is
  // no folder to delete from.
  remove_source_storage("jar-a");
}

TEST(SourceStorage, WritesLandInTheirPlacesAndReadBack) {
  DataFolder data;
  const fs::path src = data.sources() / "jar-a";
  // Lambdas without captures convert to plain function pointers, so each row can fix its own
  // source, namespace and name and still share one signature.
  struct Case {
    const char* what;
    bool (*write)(ByteSpan);
    std::optional<SourceBytes> (*read)();
    fs::path file;
  };
  const Case cases[] = {
      {"manifest", [](ByteSpan b) { return write_source_manifest_bytes("jar-a", b); },
       [] { return read_source_manifest_bytes("jar-a"); }, src / "manifest.json"},
      {"blocks", [](ByteSpan b) { return write_source_namespace_json("jar-a", "my_mod", b); },
       [] { return read_source_namespace_json("jar-a", "my_mod"); }, src / "my_mod.json"},
      {"shapes", [](ByteSpan b) { return write_source_models_json("jar-a", "my_mod", b); },
       [] { return read_source_models_json("jar-a", "my_mod"); }, src / "models" / "my_mod.json"},
      {"texture", [](ByteSpan b) { return write_source_texture_bytes("jar-a", "my.mod-2", "Stone Top", b); },
       [] { return read_source_texture_bytes("jar-a", "my.mod-2", "Stone Top"); },
       src / "textures" / "my.mod-2" / "Stone Top.png"},
  };
  for (const Case& c : cases) {
    // The rows share one source folder, so this also shows that a kind written earlier does not
    // turn up under the read of another.
    EXPECT_FALSE(c.read().has_value()) << c.what << " before the write";
    ASSERT_TRUE(c.write(as_bytes(c.what))) << c.what;
    EXPECT_TRUE(fs::is_regular_file(c.file)) << c.what;
    EXPECT_EQ(text_of(c.read()), c.what);
    // "again" is shorter than each of the first contents, for example five bytes over the eight of
    // "manifest", so a write that did not cut the old file would leave a visible tail.
    ASSERT_TRUE(c.write(as_bytes("again"))) << c.what;
    EXPECT_EQ(text_of(c.read()), "again") << c.what << " is replaced whole";
  }
  EXPECT_EQ(source_textures_dir("jar-a", "my.mod-2"), src / "textures" / "my.mod-2");
  EXPECT_FALSE(read_source_texture_bytes("jar-a", "my.mod-2", "stone top").has_value()) << "names match exactly";
  EXPECT_EQ(list_source_ids(), (std::vector<std::string>{"vanilla", "jar-a"}));
}

TEST(SourceStorage, IdsAndNamespacesComeFromFoldersAndJsonFiles) {
  DataFolder data;
  const fs::path src = data.sources() / "jar-a";
  // Two of these seven files name a namespace, minecraft.json and mymod.json. The manifest, the
  // text file, Upper.JSON and the files in subfolders must not be listed.
  for (const char* file : {"manifest.json", "minecraft.json", "mymod.json", "notes.txt", "Upper.JSON",
                           "models/deep.json", "textures/minecraft/stone.png"})
    touch(src / file);
  // A folder is an id even with nothing in it. The "vanilla" folder made next must not add a
  // second "vanilla", the loose file is no id, and a link to a folder counts as one.
  fs::create_directories(data.sources() / "pack-b");
  fs::create_directories(data.sources() / "vanilla");
  touch(data.sources() / "vanilla" / "other.json");
  touch(data.sources() / "loose.json");
  fs::create_directory_symlink(src, data.sources() / "linked");

  EXPECT_EQ(sorted(list_source_namespaces("jar-a")), (std::vector<std::string>{"minecraft", "mymod"}));
  EXPECT_TRUE(list_source_namespaces("pack-b").empty());
  EXPECT_TRUE(list_source_namespaces("missing").empty());
  EXPECT_EQ(list_source_namespaces("vanilla"), std::vector<std::string>{"minecraft"}) << "the folder is ignored";
  const std::vector<std::string> ids = list_source_ids();
  ASSERT_FALSE(ids.empty());
  // Checked on the unsorted list, because the built-in source has to come first and the sorted
  // comparison below would hide its place.
  EXPECT_EQ(ids.front(), "vanilla");
  EXPECT_EQ(sorted(ids), (std::vector<std::string>{"jar-a", "linked", "pack-b", "vanilla"}));
}

TEST(SourceStorage, TheBuiltInSourceServesOnlyItsOwnNamespaceAndNeverTheDisk) {
  DataFolder data;
  // The planted manifest has another kind and name, so reading it from disk would change the
  // result and be noticed.
  touch(data.sources() / "vanilla" / "manifest.json", R"({"kind":"jar","name":"impostor"})");
  touch(data.sources() / "vanilla" / "other.json");
  touch(data.sources() / "vanilla" / "textures" / "other" / "stone.png");
  EXPECT_EQ(text_of(read_source_manifest_bytes("vanilla")), R"({"kind":"vanilla","name":"Minecraft"})");
  // "minecraft_" begins with the real namespace and so catches a match on the prefix alone; the
  // empty string catches a lookup that treats no name as a default.
  for (const char* ns : {"other", "minecraft_", ""}) {
    EXPECT_FALSE(read_source_namespace_json("vanilla", ns).has_value()) << ns;
    EXPECT_FALSE(read_source_models_json("vanilla", ns).has_value()) << ns;
    EXPECT_FALSE(read_source_texture_bytes("vanilla", ns, "stone").has_value()) << ns;
  }
  remove_source_storage("vanilla");
  EXPECT_TRUE(fs::exists(data.sources() / "vanilla" / "other.json")) << "vanilla is never deleted";
}

TEST(SourceStorage, RemovingDeletesTheWholeFolderAndAMissingOneIsFine) {
  DataFolder data;
  ASSERT_TRUE(write_source_texture_bytes("pack-a", "minecraft", "stone", as_bytes("png")));
  ASSERT_TRUE(write_source_manifest_bytes("pack-b", as_bytes("{}")));
  remove_source_storage("pack-a");
  remove_source_storage("pack-never");
  // Lists folders as well as files, so an emptied but remaining "pack-a" would fail, as would
  // damage to its neighbour "pack-b".
  EXPECT_EQ(tree(data.sources()), (std::vector<std::string>{"pack-b", "pack-b/manifest.json"}));
}

TEST(SourceStorage, NamesThatWouldLeaveTheSourceFolderAreRefused) {
  DataFolder data;
  touch(data.dir.path() / "outside.json", "secret");
  // An id of "." or "" joined with the namespace "outside" would lead to exactly this file. The
  // refusals below are thus tested where a read could succeed, not merely where nothing exists.
  touch(data.sources() / "outside.json", "secret");
  touch(data.sources() / "jar-a" / "textures" / "minecraft" / "ok.png", "png");
  const ByteSpan bytes = as_bytes("x");
  // Namespaces follow a narrower rule than texture names: capitals and spaces are refused here,
  // while "Stone Top" is accepted as a texture name in the test of writes above.
  for (const char* ns : {"..", ".", "", "a/b", "/x", "../../..", "Upper", "a b", "a\\b"}) {
    EXPECT_FALSE(is_safe_namespace(ns)) << ns;
    EXPECT_FALSE(source_textures_dir("jar-a", ns).has_value()) << ns;
    EXPECT_FALSE(write_source_namespace_json("jar-a", ns, bytes)) << ns;
    EXPECT_FALSE(write_source_models_json("jar-a", ns, bytes)) << ns;
    EXPECT_FALSE(write_source_texture_bytes("jar-a", ns, "stone", bytes)) << ns;
    EXPECT_FALSE(read_source_namespace_json("jar-a", ns).has_value()) << ns;
    EXPECT_FALSE(read_source_texture_bytes("jar-a", ns, "ok").has_value()) << ns;
  }
  for (const char* name : {"..", ".", "", "a/b", "/x", "../../../outside"}) {
    EXPECT_FALSE(is_plain_component(name)) << name;
    EXPECT_FALSE(write_source_texture_bytes("jar-a", "minecraft", name, bytes)) << name;
    EXPECT_FALSE(read_source_texture_bytes("jar-a", "minecraft", name).has_value()) << name;
    EXPECT_FALSE(source_dir(name).has_value()) << "as an id: " << name;
    EXPECT_FALSE(write_source_manifest_bytes(name, bytes)) << "as an id: " << name;
    EXPECT_FALSE(read_source_namespace_json(name, "outside").has_value()) << "as an id: " << name;
  }
  // Joined to the sources folder, ".." is its parent and "" the folder itself, so carrying out
  // either removal would take away files that the tree below expects.
  remove_source_storage("..");
  remove_source_storage("../x");
  remove_source_storage("");
  // Walks from the temporary root, not from the sources folder, so that a write which climbed out
  // with ".." would show up too.
  EXPECT_EQ(tree(data.dir.path()),
            (std::vector<std::string>{"Quarrend", "Quarrend/sources", "Quarrend/sources/jar-a",
                                      "Quarrend/sources/jar-a/textures", "Quarrend/sources/jar-a/textures/minecraft",
                                      "Quarrend/sources/jar-a/textures/minecraft/ok.png",
                                      "Quarrend/sources/outside.json", "outside.json"}))
      << "nothing created, nothing deleted";
}

TEST(SourceStorage, ABatchOfTexturesLandsWholeAndReportsEachFile) {
  DataFolder data;
  const fs::path textures = data.sources() / "jar-a" / "textures";
  // A folder where a texture should go cannot be replaced by it; the rest of the batch lands.
  touch(textures / "minecraft" / "blocked.png" / "inside", "kept");
  touch(textures / "minecraft" / "old.png", "old");
  struct File {
    const char* ns;
    const char* name;
    const char* bytes;
  };
  // The bytes "no" mark entries that must not land. "../out" under minecraft would otherwise
  // become textures/out.png, one level above its folder.
  const File files[] = {
      {"minecraft", "stone", "stone"}, {"my_mod", "ore", "ore"},         {"minecraft", "blocked", "no"},
      {"minecraft", "../out", "no"},   {"Upper", "x", "no"},             {"minecraft", "old", "new"},
      {"minecraft", "twice", "first"}, {"minecraft", "twice", "second"},
  };
  TextureBatch batch("jar-a");
  for (const File& f : files) batch.add(f.ns, f.name, as_bytes(f.bytes));
  // Results stand in the order of the `add` calls, and refused entries keep their places: the
  // third to fifth are false. Both writes of "twice" report true, although the second replaces the
  // first.
  EXPECT_EQ(batch.finish(), (std::vector<bool>{true, true, false, false, false, true, true, true}));
  EXPECT_EQ(text_of(read_source_texture_bytes("jar-a", "minecraft", "stone")), "stone");
  EXPECT_EQ(text_of(read_source_texture_bytes("jar-a", "my_mod", "ore")), "ore");
  EXPECT_EQ(text_of(read_source_texture_bytes("jar-a", "minecraft", "old")), "new");
  EXPECT_EQ(text_of(read_source_texture_bytes("jar-a", "minecraft", "twice")), "second") << "the later one wins";
  EXPECT_EQ(tree(textures), (std::vector<std::string>{"minecraft", "minecraft/blocked.png", "minecraft/blocked.png/inside",
                                                      "minecraft/old.png", "minecraft/stone.png", "minecraft/twice.png",
                                                      "my_mod", "my_mod/ore.png"}))
      << "no temporary file left, nothing outside the folders";
  EXPECT_TRUE(TextureBatch("jar-a").finish().empty());
  {
    // The inner scope destroys the batch without a call to `finish`, so its destructor has to
    // complete the write before the read below.
    TextureBatch unfinished("jar-a");
    unfinished.add("minecraft", "late", as_bytes("late"));
  }
  EXPECT_EQ(text_of(read_source_texture_bytes("jar-a", "minecraft", "late")), "late") << "a batch left unfinished waits for its writes";
}

// More textures than a batch keeps open at once, over a folder where some are already stored
// (one as it stands, one torn short, one with other bytes): every one lands whole, new files with
// the permissions of a replaced one, and nothing else is left.
TEST(SourceStorage, ALargeBatchOverStoredAndTornFilesLandsWhole) {
  DataFolder data;
  const fs::path folder = data.sources() / "jar-a" / "textures" / "minecraft";
  // Both the text and the length depend on `i`, so mixed-up files can't pass: 9 % 7 is 2, which
  // makes `bytes_of(9)` "texture 9..".
  auto bytes_of = [](int i) { return "texture " + std::to_string(i) + std::string(static_cast<size_t>(i % 7), '.'); };
  touch(folder / "t1.png", bytes_of(1));
  // Leaves "tex", a true beginning of the right content, so comparing only the bytes that are
  // there would wrongly take the file as already stored.
  touch(folder / "t2.png", bytes_of(2).substr(0, 3));
  touch(folder / "t3.png", "other bytes");
  constexpr int kCount = 300;
  // Filled completely before the batch starts and left alone until the batch is gone, so the spans
  // given to `add` stay valid however late they are read.
  std::vector<std::string> texts;
  for (int i = 0; i < kCount; ++i) texts.push_back(bytes_of(i));
  std::vector<std::string> expected_tree;
  {
    TextureBatch batch("jar-a");
    for (int i = 0; i < kCount; ++i) {
      batch.add("minecraft", "t" + std::to_string(i), as_bytes(texts[i]));
      expected_tree.push_back("t" + std::to_string(i) + ".png");
    }
    EXPECT_EQ(batch.finish(), std::vector<bool>(kCount, true));
  }
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(text_of(read_source_texture_bytes("jar-a", "minecraft", "t" + std::to_string(i))), texts[i]) << i;
  }
  // The names were gathered by number, but the tree is in text order, where "t10.png" comes before
  // "t2.png".
  EXPECT_EQ(tree(folder), sorted(expected_tree));
  // t0 had no file before the batch, while t3 was created by `touch` with the default permissions
  // of the process.
  EXPECT_EQ(fs::status(folder / "t0.png").permissions(), fs::status(folder / "t3.png").permissions())
      << "a new texture is made as a replaced one";
}

// Documents are written side by side, each replacing its file whole; one with a name storage
// refuses is not written.
TEST(SourceStorage, DocumentsAreWrittenSideBySide) {
  DataFolder data;
  touch(data.sources() / "jar-a" / "minecraft.json", "old records");
  using Kind = SourceDocument::Kind;
  // Records and shapes of one namespace are separate files, minecraft.json and
  // models/minecraft.json, so the first two entries must not overwrite each other. The refused
  // last entry must not hold back the rest.
  const SourceDocument documents[] = {{Kind::Shapes, "minecraft", "shapes"},
                                      {Kind::Records, "minecraft", "records"},
                                      {Kind::Records, "my_mod", "mod records"},
                                      {Kind::Shapes, "../up", "no"}};
  EXPECT_EQ(write_source_documents("jar-a", documents), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(text_of(read_source_models_json("jar-a", "minecraft")), "shapes");
  EXPECT_EQ(text_of(read_source_namespace_json("jar-a", "minecraft")), "records");
  EXPECT_EQ(text_of(read_source_namespace_json("jar-a", "my_mod")), "mod records");
  EXPECT_EQ(tree(data.sources()), (std::vector<std::string>{"jar-a", "jar-a/minecraft.json", "jar-a/models",
                                                            "jar-a/models/minecraft.json", "jar-a/my_mod.json"}));
}

}  // namespace
}  // namespace quarrend::io::block_sources
