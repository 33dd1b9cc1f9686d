/*
 * Checks the on-disk library of node groups: saving under a free file name, parsing, scanning the
 * directory and renaming. Tests that touch the disk first create a Library, which points
 * XDG_DATA_HOME at a temporary directory; it has to exist before the first library call and
 * outlive the last one. Groups built by group() are then saved and compared as files or as parsed
 * values.
 */
#include "io/project_file/node_library.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/platform/localization.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::node_library {
namespace {

namespace fs = std::filesystem;

// The member order matters: env takes its value from tmp, so tmp must be built first, and it is
// destroyed last.
struct Library {
  test::TempDir tmp;
  test::ScopedEnv env{"XDG_DATA_HOME", tmp.path().string()};
  fs::path dir() const { return tmp.path() / "Quarrend" / "node_groups"; }
};

// The node refers to cover layer 2 and the group's layer list names that same reference, so a
// round trip covers the link between the two.
core::NodeGroup group(std::string title) {
  core::NodeGroup g;
  g.title = std::move(title);
  g.color = 3;
  core::Node n;
  n.id = 4;
  n.pos = {1.5f, -2.0f};
  n.kind = core::kinds::NearLayer{core::LayerRef::Cover(2), 4, false, false, false};
  g.nodes = {n};
  g.layers = {{core::LayerRef::Cover(2), "Grass"}};
  return g;
}

TEST(NodeLibrary, SavesUnderFreeNamesAndReadsBack) {
  Library lib;
  Result<fs::path> first = save_group(group("Rocks"));
  ASSERT_THAT(first, test::IsOk());
  EXPECT_EQ(*first, lib.dir() / "Rocks.quarrendgrp");
  EXPECT_EQ(save_group(group("Rocks")).value(), lib.dir() / "Rocks (1).quarrendgrp");
  // Characters that do not suit a file name are dropped and the ends trimmed, so this title also
  // becomes "Rocks" and takes the next free number. A title with nothing left after that is
  // refused below.
  EXPECT_EQ(save_group(group(" Ro:cks? ")).value(), lib.dir() / "Rocks (2).quarrendgrp");
  const std::string text = test::read_file(*first);
  // Forty bytes reach three letters into the title, enough to fix the key order and the two-space
  // indent.
  EXPECT_EQ(text.substr(0, 40), "{\n  \"quarrend_group\": 1,\n  \"title\": \"Roc");
  EXPECT_NE(text.back(), '\n');
  const Bytes bytes(text.begin(), text.end());
  EXPECT_EQ(parse_group(bytes).value(), group("Rocks"));
  EXPECT_THAT(save_group(group(" :*? ")), test::HasMessage("le nom ne peut pas etre vide"));
}

TEST(NodeLibrary, ParseRefusesOtherVersionsAndRepeatedKeys) {
  auto parse = [](std::string s) { return parse_group(Bytes(s.begin(), s.end())); };
  EXPECT_EQ(parse(R"({"quarrend_group": 2, "title": "x", "nodes": []})").error().to_string(),
            "version de groupe non geree : 2");
  EXPECT_THAT(parse(R"({"quarrend_group": 1, "title": "x", "title": "y", "nodes": []})"),
              test::HasMessage("duplicate field `title`"));
  EXPECT_THAT(parse(R"({"quarrend_group": 1, "title": "x"})"), test::HasMessage("missing field `nodes`"));
  // The positional form has seven elements, with the layers last; each layer is itself a pair of
  // reference and name.
  Result<core::NodeGroup> array = parse(R"([1, "x", 5, [], [], [], [[{"Biome": 1}, "Plains"]]])");
  ASSERT_THAT(array, test::IsOk());
  EXPECT_EQ(array->layers, (std::vector<core::GroupLayer>{{core::LayerRef::Biome(1), "Plains"}}));
  EXPECT_THAT(parse(R"([1, "x", 5])"), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(parse(R"({"quarrend_group": 1, "title": "x", "nodes": []} x)"), test::HasMessage("trailing characters"));
}

TEST(NodeLibrary, ScanSortsByLowerCasedTitleAndSkipsForeignFiles) {
  Library lib;
  ASSERT_THAT(save_group(group("beta")), test::IsOk());
  ASSERT_THAT(save_group(group("\xC3\x89t\xC3\xA9")), test::IsOk());  // "Été"
  ASSERT_THAT(save_group(group("Alpha")), test::IsOk());
  // This one is skipped for its version, not for its upper-case extension: the next file also has
  // unusual casing and is listed.
  test::write_file(lib.dir() / "old.QUARRENDGRP", R"({"quarrend_group": 2, "title": "old", "nodes": []})");
  test::write_file(lib.dir() / "upper.QuarrendGrp", R"({"quarrend_group": 1, "title": "Gamma", "nodes": []})");
  test::write_file(lib.dir() / "notes.txt", "x");
  fs::create_directories(lib.dir() / "sub.quarrendgrp");
  const std::vector<GroupEntry> entries = scan_groups();
  std::vector<std::string> titles;
  for (const GroupEntry& e : entries) titles.push_back(e.group.title);
  // Plain byte order would put "Gamma" before "beta". The accented title comes last because its
  // UTF-8 bytes are above the ASCII letters.
  EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "beta", "Gamma", "\xC3\x89t\xC3\xA9"}));
}

TEST(NodeLibrary, RenameMovesTheFileAndKeepsItWholeWhenTheWriteFails) {
  Library lib;
  const fs::path rocks = save_group(group("Rocks")).value();
  const fs::path other = save_group(group("Other")).value();
  EXPECT_THAT(rename_group(rocks, "Other"), test::HasMessage("\u00ab Other \u00bb existe deja"));
  EXPECT_THAT(rename_group(rocks, " / "), test::HasMessage("le nom ne peut pas etre vide"));
  EXPECT_THAT(rename_group("Rocks.quarrendgrp", "Stones"), test::HasMessage("chemin invalide"));

  const std::string before = test::read_file(rocks);
  // Renaming to the current name writes to the file's own path, so a failed write must leave the
  // old content there.
  const WriteFile failing = [](const fs::path&, ByteSpan) -> Status { return Error::other("disk on fire"); };
  EXPECT_THAT(rename_group(rocks, "Rocks", failing), test::HasMessage("disk on fire"));
  EXPECT_EQ(test::read_file(rocks), before);

  // The file name loses the colon, while the title inside the file is only trimmed and keeps it.
  Result<fs::path> renamed = rename_group(rocks, "  Big: stones ");
  ASSERT_THAT(renamed, test::IsOk());
  EXPECT_EQ(*renamed, lib.dir() / "Big stones.quarrendgrp");
  EXPECT_FALSE(fs::exists(rocks));
  const std::string text = test::read_file(*renamed);
  EXPECT_EQ(parse_group(Bytes(text.begin(), text.end())).value().title, "Big: stones");
  EXPECT_TRUE(fs::exists(other));
}

TEST(NodeLibrary, RacingSavesOfOneTitleGetTwoFiles) {
  Library lib;
  // Starting from an error means that a thread that stored nothing fails the checks. Each thread
  // writes its own result, and both are joined before either is read.
  Result<fs::path> a = Error::other("not run");
  Result<fs::path> b = Error::other("not run");
  std::thread t1([&] { a = save_group(group("Race")); });
  std::thread t2([&] { b = save_group(group("Race")); });
  t1.join();
  t2.join();
  ASSERT_THAT(a, test::IsOk());
  ASSERT_THAT(b, test::IsOk());
  EXPECT_NE(*a, *b);
}

// The node editor shows the library's own (French) error text inside its English status message.
TEST(NodeLibrary, StatusMessagesHaveTheirEnglishTexts) {
  Library lib;
  const core::localization::Locale en = core::localization::Locale::from_data("en", core::localization::en_data());
  EXPECT_EQ(en.getf("nodes.library_saved", {"Hills"}), "« Hills » saved to the library");
  // The file does not exist, so the rename fails and gives a real library message to put into the
  // English text.
  Result<fs::path> missing = rename_group(lib.dir() / "absent.json", "Other");
  ASSERT_FALSE(missing.has_value());
  const std::string library_text = missing.error().message();
  EXPECT_EQ(en.getf("nodes.library_save_failed", {library_text}), "Library operation failed: " + library_text);
}

}  // namespace
}  // namespace quarrend::io::node_library
