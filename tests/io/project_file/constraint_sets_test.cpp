/*
 * Checks named constraint presets stored as one JSON file each in a folder under the user's data
 * directory. The tests go from name to path, then write and scan real files in a temporary
 * directory that an environment variable points to. They also make writes fail, to show that the
 * previous file survives.
 */
#include "io/project_file/constraint_sets.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/platform/file_faults.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::constraint_sets {
namespace {

namespace fs = std::filesystem;
namespace brush = core::brush;

// Redirects the data directory to a temporary one for the life of a test. The variable is
// initialised from the path of the directory, so the directory member must stay declared first.
// The constraints folder itself does not exist until something is put or written there.
struct Folder {
  test::TempDir tmp;
  test::ScopedEnv env{"XDG_DATA_HOME", tmp.path().string()};
  fs::path dir() const { return tmp.path() / "Quarrend" / "constraints"; }
  void put(const std::string& name, const std::string& text) const {
    fs::create_directories(dir());
    std::ofstream(dir() / name, std::ios::binary) << text;
  }
};

brush::ConstraintPreset preset(int16_t max) {
  brush::ConstraintPreset p;
  p.logic = brush::ConstraintLogic::Any;
  // Two different row kinds, so that a round trip covers more than one row format. The altitude
  // limit is the parameter, which lets a test tell an old preset from a new one.
  p.rows = {brush::row::Altitude{10, max},
            brush::row::Near{core::LayerRef::Cover(2), 4, true, false}};
  return p;
}

TEST(ConstraintSets, PathIsTheCleanedStemInTheDataFolder) {
  Folder f;
  EXPECT_EQ(set_path("  Dry hills "), f.dir() / "Dry hills.json");
  EXPECT_EQ(set_path("a/b:c?"), f.dir() / "abc.json");
  // Nothing is left once the forbidden characters or the blanks are removed, so there is no path,
  // rather than a file named just ".json".
  EXPECT_EQ(set_path("/:*?"), std::nullopt);
  EXPECT_EQ(set_path("   "), std::nullopt);
  test::ScopedEnv no_xdg{"XDG_DATA_HOME", std::nullopt};
  // Both variables have to be cleared for the folder to be unknown; these guards override the one
  // held by the fixture until the test ends.
  test::ScopedEnv no_home{"HOME", std::nullopt};
  EXPECT_EQ(set_path("Dry"), std::nullopt);
  EXPECT_EQ(sets_dir(), std::nullopt);
}

TEST(ConstraintSets, WrittenSetReadsBackIndentedUnderItsStem) {
  Folder f;
  ASSERT_THAT(write_set(f.dir() / "Hills.json", preset(90)), test::IsOk());  // creates the folder
  const std::string text = test::read_file(f.dir() / "Hills.json");
  EXPECT_NE(text.find("\n  \"logic\": \"Any\""), std::string::npos) << text;
  const SetMap sets = scan_sets(f.dir());
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets.at("Hills"), preset(90));
  // Saving again under the same name replaces the file without asking.
  ASSERT_THAT(write_set(f.dir() / "Hills.json", preset(120)), test::IsOk());
  EXPECT_EQ(scan_sets(f.dir()).at("Hills"), preset(120));
}

TEST(ConstraintSets, ScanKeepsOnlyReadableLowerCaseJsonSets) {
  Folder f;
  const std::string good = brush::constraint_preset_to_text(preset(90));
  f.put("a.json", good);
  f.put("A.json", good);          // letter case makes another set
  f.put("b.JSON", good);          // extension must be exactly "json"
  f.put("c.txt", good);
  f.put("broken.json", "{\"logic\": \"All\", \"rows\": [");
  f.put("wrong.json", "{\"logic\": \"Both\", \"rows\": []}");
  // A lone 0xFF byte is not valid UTF-8. The set is still listed, with the byte shown as U+FFFD,
  // which is EF BF BD in UTF-8.
  f.put(std::string("bad\xff.json"), good);
  // A directory whose name has the right extension must be skipped.
  fs::create_directories(f.dir() / "folder.json");
  SetMap sets = scan_sets(f.dir());
  std::vector<std::string> names;
  for (const auto& [name, p] : sets) names.push_back(name);
  // Sorting makes the comparison independent of the order in which the map is walked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "bad\xEF\xBF\xBD"}));
  // A malformed file comes in once it is fixed.
  f.put("broken.json", good);
  EXPECT_EQ(scan_sets(f.dir()).count("broken"), 1u);
}

TEST(ConstraintSets, MissingFolderScansEmpty) {
  Folder f;
  EXPECT_TRUE(scan_sets(f.dir()).empty());
  EXPECT_TRUE(scan_sets(f.dir() / "nothing" / "here").empty());
}

TEST(ConstraintSets, FailedWriteKeepsTheOldFileByteForByte) {
  Folder f;
  ASSERT_THAT(write_set(f.dir() / "Keep.json", preset(90)), test::IsOk());
  const std::string before = test::read_file(f.dir() / "Keep.json");
  {
    // The injected fault lasts for this block only, so each failure is tried on its own: first
    // while writing the bytes, then while syncing them.
    core::ScopedFileFaults faults([](core::FileOp op) { return op == core::FileOp::Write; });
    EXPECT_FALSE(write_set(f.dir() / "Keep.json", preset(200)));
  }
  {
    core::ScopedFileFaults faults([](core::FileOp op) { return op == core::FileOp::Sync; });
    EXPECT_FALSE(write_set(f.dir() / "Keep.json", preset(200)));
  }
  EXPECT_EQ(test::read_file(f.dir() / "Keep.json"), before);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(f.dir())) (void)e, ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
  // Root ignores permission bits, so a read-only folder would not stop the write.
  if (geteuid() != 0) {
    fs::permissions(f.dir(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(write_set(f.dir() / "Keep.json", preset(200)));
    // Write permission is given back so that the temporary directory can be removed at the end.
    fs::permissions(f.dir(), fs::perms::owner_all);
    EXPECT_EQ(test::read_file(f.dir() / "Keep.json"), before);
  }
}

}  // namespace
}  // namespace quarrend::io::constraint_sets
