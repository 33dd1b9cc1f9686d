/*
 * Exercises the on-disk library of layer files: saving, scanning, editing, moving, deleting and
 * clearing. The Library fixture points XDG_DATA_HOME at a new TempDir, and the library derives its
 * root from that variable, so these tests work on real folders away from the user's own. Saving,
 * creating and scanning take paths relative to the root, while renaming, moving, editing and
 * deleting take full paths, usually the ones returned by earlier calls. A file's stem is a cleaned
 * and possibly numbered form of the layer name, whereas the stored header keeps the name, so the
 * tests check the two separately.
 */
#include "io/project_file/layer_library.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::layer_library {
namespace {

namespace fs = std::filesystem;
using core::ExportedLayer;
using test::HasMessage;
using test::IsOk;

ExportedLayer material(std::string name) {
  return ExportedLayer{core::Material::solid(std::move(name), {1, 2, 3}, "minecraft:stone")};
}

// A fresh data folder; the library root is <data>/Quarrend/layers.
struct Library {
  // The order of these members matters. The variable and the root are both initialised from data,
  // so it must come first; destruction runs in reverse, so the variable is restored before the
  // folder goes.
  test::TempDir data;
  test::ScopedEnv env{"XDG_DATA_HOME", data.path().string()};
  fs::path root = data.path() / "Quarrend" / "layers";

  // Returns the names stored in the headers, not the file stems, so two files called Rock and Rock
  // (1) both show up as Rock.
  std::vector<std::string> names(const std::vector<LayerEntry>& entries) const {
    std::vector<std::string> out;
    for (const LayerEntry& e : entries) out.push_back(e.header.name);
    return out;
  }
};

TEST(LayerLibrary, WithoutADataFolderScansAreEmptyAndWritesRefused) {
  // Both variables are cleared so that no data folder can be derived from either. Reading then
  // gives empty results, while writing has to report an error.
  test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv home("HOME", std::nullopt);
  EXPECT_TRUE(scan_all().empty());
  EXPECT_TRUE(scan_dir("").first.empty());
  EXPECT_THAT(save_entry_in("", material("Rock")), HasMessage("dossier de bibliotheque indisponible"));
  EXPECT_THAT(create_folder("", "A"), HasMessage("dossier de bibliotheque indisponible"));
}

TEST(LayerLibrary, SavesNumberNamesAndCleanTheStem) {
  Library lib;
  EXPECT_TRUE(scan_all().empty()) << "a missing root scans empty";
  // Scanning must not create the root as a side effect; the first save does that.
  EXPECT_FALSE(fs::exists(lib.root));
  Result<fs::path> a = save_entry_in("", material("Rock"));
  Result<fs::path> b = save_entry_in("", material("Rock"));
  // The missing folders are created on the way, and the slash and colon are dropped from the stem,
  // which turns a/b:c into abc.
  Result<fs::path> c = save_entry_in("sub/deeper", material("a/b:c"));
  ASSERT_THAT(a, IsOk());
  ASSERT_THAT(b, IsOk());
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ(*a, lib.root / "Rock.quarrendl");
  EXPECT_EQ(*b, lib.root / "Rock (1).quarrendl");
  EXPECT_EQ(*c, lib.root / "sub" / "deeper" / "abc.quarrendl");
  EXPECT_EQ(lib.names(scan_all()), (std::vector<std::string>{"a/b:c", "Rock", "Rock"}));
  // Blanks are trimmed and forbidden characters dropped, so both names end up as an empty stem.
  for (const char* bad : {"   ", "/:*?"}) {
    EXPECT_THAT(save_entry_in("", material(bad)), HasMessage("le nom ne peut pas etre vide")) << bad;
  }
  EXPECT_EQ(rel_path(*c), fs::path("sub/deeper/abc.quarrendl"));
  // A path outside the root is returned unchanged and not treated as an error.
  EXPECT_EQ(rel_path("/elsewhere/x"), fs::path("/elsewhere/x"));
}

TEST(LayerLibrary, FoldersAndNamesCannotLeaveTheRoot) {
  Library lib;
  ASSERT_THAT(create_folder("", "inside"), IsOk());
  // Taken after the one valid folder exists, so the comparison below shows that none of the
  // refused calls left anything behind.
  const std::vector<std::string> before = test::tree_listing(lib.data.path());
  struct Case {
    fs::path rel;
    std::string name;
  };
  // The first three rows leave the root through the folder, the others through the name.
  // inside/../../x climbs one level more than it went down and ends beside the root.
  const Case cases[] = {{"../x", "A"}, {"inside/../../x", "A"}, {"/tmp", "A"}, {"", ".."}, {"", "."}, {"inside", ".."}};
  for (const Case& c : cases) {
    EXPECT_THAT(create_folder(c.rel, c.name), HasMessage("chemin invalide")) << c.rel << " " << c.name;
    // The remaining rows have a valid folder and a bad name. Saving Rock into that folder would
    // succeed and change the listing compared below.
    if (c.name != "A") continue;
    EXPECT_THAT(save_entry_in(c.rel, material("Rock")), HasMessage("chemin invalide")) << c.rel;
    EXPECT_TRUE(scan_dir(c.rel).second.empty());
  }
  EXPECT_THAT(rename_folder(lib.root / "inside", ".."), HasMessage("chemin invalide"));
  EXPECT_EQ(test::tree_listing(lib.data.path()), before);
  EXPECT_FALSE(fs::exists(lib.data.path() / "Quarrend" / "x"));
  // Inside the root, ".." that stays inside is fine.
  EXPECT_THAT(save_entry_in("inside/../inside", material("Rock")), IsOk());
}

TEST(LayerLibrary, ScansSortByLayerNameAndCountChildren) {
  Library lib;
  fs::create_directories(lib.root / "banana" / "x");
  fs::create_directories(lib.root / "Apple");
  fs::create_directories(lib.root / "cherry");
  // By file name the order would be cherry, Banana, apple, abc, Ab, the exact reverse of the
  // expected one, so a sort on file names cannot pass. The second file also shows that the
  // extension is matched without regard to case.
  ASSERT_THAT(save_layer(lib.root / "z1.quarrendl", material("cherry")), IsOk());
  ASSERT_THAT(save_layer(lib.root / "z2.QUARRENDL", material("Banana")), IsOk());
  ASSERT_THAT(save_layer(lib.root / "z3.quarrendl", material("apple")), IsOk());
  ASSERT_THAT(save_layer(lib.root / "z4.quarrendl", material("abc")), IsOk());
  ASSERT_THAT(save_layer(lib.root / "z5.quarrendl", material("Ab")), IsOk());
  // A file that cannot be read is left out of the scan results but still counted as a child of its
  // folder.
  test::write_file(lib.root / "banana" / "broken.quarrendl", "junk");
  // A name that starts with its only dot has no extension in std::filesystem, so this is not taken
  // for a layer file.
  test::write_file(lib.root / ".quarrendl", "hidden, no extension");
  ASSERT_THAT(save_layer(lib.root / "banana" / "x" / "deep.quarrendl", material("Deep")), IsOk());
  auto [folders, layers] = scan_dir("");
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].name, "Apple");
  EXPECT_EQ(folders[1].name, "banana");
  EXPECT_EQ(folders[1].count, 2u) << "the damaged file counts, the sub-folder too";
  EXPECT_EQ(folders[2].name, "cherry");
  // Letter case is ignored when sorting. A plain byte comparison would put Banana ahead of abc.
  EXPECT_EQ(lib.names(layers), (std::vector<std::string>{"Ab", "abc", "apple", "Banana", "cherry"}));
  EXPECT_EQ(lib.names(scan_all()), (std::vector<std::string>{"Ab", "abc", "apple", "Banana", "cherry", "Deep"}));
}

TEST(LayerLibrary, ALinkToAnAncestorDoesNotLoopTheFullScan) {
  Library lib;
  ASSERT_THAT(save_entry_in("a", material("Rock")), IsOk());
  // Following the link would reach the same Rock again through a/loop/a, and so on without end.
  // One result shows that it is not followed.
  fs::create_directory_symlink(lib.root, lib.root / "a" / "loop");
  EXPECT_EQ(lib.names(scan_all()), (std::vector<std::string>{"Rock"}));
}

TEST(LayerLibrary, EditedLayersAreWrittenBackAndRenamed) {
  Library lib;
  const fs::path stone = save_entry_in("", material("Stone")).value();
  ASSERT_THAT(save_entry_in("", material("Granite")), IsOk());
  // Unchanged stem: same file.
  EXPECT_EQ(save_edited(stone, material("Stone:")).value(), stone);
  // Renamed: the file follows the name, the stored name is trimmed but keeps dropped characters.
  Result<fs::path> lower = save_edited(stone, material(" stone? ")) ;
  ASSERT_THAT(lower, IsOk());
  EXPECT_EQ(*lower, lib.root / "stone.quarrendl");
  // Old and new name differ in case alone, so this check relies on a file system that tells them
  // apart.
  EXPECT_FALSE(fs::exists(stone));
  EXPECT_EQ(load_layer(*lower).value().name(), "stone?");
  // A taken name: refused, the edit stays in the old file.
  EXPECT_THAT(save_edited(*lower, material("Granite")), HasMessage("« Granite » existe deja"));
  // The contents are written before the rename is tried, so an error from save_edited does not
  // mean that the file is unchanged.
  EXPECT_EQ(load_layer(*lower).value().name(), "Granite");
}

TEST(LayerLibrary, FoldersAreCreatedRenamedAndMoved) {
  Library lib;
  const fs::path a = create_folder("", "A").value();
  EXPECT_EQ(create_folder("", "A").value(), lib.root / "A (1)");
  const fs::path b = create_folder("", "B").value();
  // Renaming a folder to its present name is not a clash with itself and gets no number.
  EXPECT_EQ(rename_folder(a, "A").value(), a);
  EXPECT_THAT(rename_folder(a, "B"), HasMessage("« B » existe deja"));
  const fs::path c = rename_folder(a, "C").value();
  EXPECT_EQ(c, lib.root / "C");

  const fs::path sub = create_folder("C", "sub").value();
  // A folder can go neither into its own descendant nor into itself, since it would then have to
  // contain itself.
  EXPECT_THAT(move_into_folder(c, sub), HasMessage("destination interdite"));
  EXPECT_THAT(move_into_folder(c, c), HasMessage("destination interdite"));
  const fs::path rock = save_entry_in("", material("Rock")).value();
  ASSERT_THAT(save_entry_in("B", material("Rock")), IsOk());
  // The file is already in the root, so the move changes nothing and no number is added. In the
  // next call B holds another Rock, and the moved file becomes Rock (1).
  EXPECT_EQ(move_into_folder(rock, lib.root).value(), rock);
  EXPECT_EQ(move_into_folder(rock, b).value(), b / "Rock (1).quarrendl");
  EXPECT_EQ(move_into_folder(c, b).value(), b / "C");
  EXPECT_TRUE(fs::is_directory(b / "C" / "sub"));
  // The path resolves to the root itself, which must not be moved.
  EXPECT_THAT(move_into_folder(b / "..", lib.root), HasMessage("chemin invalide"));
}

TEST(LayerLibrary, DeleteActsOnlyStrictlyInsideTheRoot) {
  Library lib;
  const fs::path folder = create_folder("", "A").value();
  const fs::path inner = save_entry_in("A", material("Rock")).value();
  const fs::path loose = save_entry_in("", material("Sand")).value();
  test::TempDir outside;
  const fs::path stranger = outside.path() / "keep.quarrendl";
  ASSERT_THAT(save_layer(stranger, material("Keep")), IsOk());
  // The third path resolves to the root itself and the fourth to a sibling of the root. Both begin
  // with the root's text, so comparing prefixes without resolving the dots would let them through.
  for (const fs::path& bad : {lib.root, stranger, lib.root / "A" / "..", lib.root / ".." / "Quarrend"}) {
    EXPECT_THAT(delete_item(bad), HasMessage("chemin invalide")) << bad;
  }
  EXPECT_TRUE(fs::exists(stranger));
  EXPECT_TRUE(fs::exists(lib.root));
  ASSERT_THAT(delete_item(loose), IsOk());
  // The folder is not empty: deleting it takes the layer inside along, as the check on inner
  // confirms.
  ASSERT_THAT(delete_item(folder), IsOk());
  EXPECT_FALSE(fs::exists(inner));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(delete_item(loose)) << "a file already gone is reported";
}

TEST(LayerLibrary, ClearDeletesLayerFilesAndEmptyFoldersOnly) {
  Library lib;
  ASSERT_THAT(save_entry_in("", material("Rock")), IsOk());
  // Once the layer is gone b is empty, and a becomes empty when b is removed, so folders have to
  // be handled from the deepest upwards.
  ASSERT_THAT(save_entry_in("a/b", material("Sand")), IsOk());
  ASSERT_THAT(save_entry_in("keep", material("Dirt")), IsOk());
  ASSERT_THAT(create_folder("", "empty"), IsOk());
  { std::ofstream(lib.root / "keep" / "notes.txt") << "mine"; }
  { std::ofstream(lib.root / "readme.txt") << "mine"; }
  EXPECT_TRUE(clear_library().empty());
  EXPECT_TRUE(scan_all().empty());
  // The listing is compared in full. The keep folder survives because of its text file, although
  // its layer was deleted.
  EXPECT_EQ(test::tree_listing(lib.root), (std::vector<std::string>{"keep", "keep/notes.txt", "readme.txt"}));
}

}  // namespace
}  // namespace quarrend::io::layer_library
