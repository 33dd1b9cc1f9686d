#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "io/anvil/export_staging.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::anvil {
namespace {

namespace fs = std::filesystem;

// Every regular file below a folder, by relative path, with its content.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = test::read_file(e.path());
  }
  return out;
}

size_t entries_in(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

void put(const fs::path& root, const std::string& relative, const std::string& content) {
  fs::create_directories((root / relative).parent_path());
  test::write_file(root / relative, content);
}

// A world as an earlier, larger export in the other folder layout left it, with the game's own
// files beside it.
void old_world(const fs::path& dest) {
  put(dest, "region/r.0.0.mca", "old 0 0");
  put(dest, "region/r.5.5.mca", "old 5 5");
  put(dest, "entities/r.5.5.mca", "old entities");
  put(dest, "dimensions/minecraft/overworld/region/r.9.9.mca", "old 26.1 region");
  put(dest, "dimensions/minecraft/overworld/poi/r.0.0.mca", "poi");
  put(dest, "level.dat", "old level");
  put(dest, "data/minecraft/world_gen_settings.dat", "old settings");
  put(dest, "data/raids.dat", "raids");
  put(dest, "datapacks/quarrend/pack.mcmeta", "old pack");
  put(dest, "datapacks/other/pack.mcmeta", "other pack");
  put(dest, "playerdata/0000.dat", "player");
}

TEST(ExportStaging, StagingFolderIsHiddenBesideTheDestinationAndGoesAwayUncommitted) {
  test::TempDir tmp;
  fs::path folder;
  {
    auto staging = ExportStaging::begin(tmp / "saves" / "World");
    ASSERT_TRUE(staging.has_value()) << staging.error().to_string();
    folder = staging->folder();
    EXPECT_EQ(folder.parent_path(), fs::absolute(tmp / "saves"));
    EXPECT_EQ(folder.filename().string().front(), '.');
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(staging->sink().root(), folder);
    ASSERT_TRUE(staging->sink().write_file("region/r.0.0.mca", as_bytes("x")).has_value());
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(tmp / "saves" / "World"));
  EXPECT_EQ(entries_in(tmp / "saves"), 0u);
}

TEST(ExportStaging, TwoStagingsOfOneDestinationAreDistinct) {
  test::TempDir tmp;
  auto a = ExportStaging::begin(tmp / "World");
  auto b = ExportStaging::begin(tmp / "World/");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(a->folder(), b->folder());
  EXPECT_EQ(a->folder().parent_path(), b->folder().parent_path());
}

TEST(ExportStaging, CommitWithoutDestinationMovesTheWholeWorldIn) {
  test::TempDir tmp;
  auto staging = ExportStaging::begin(tmp / "World");
  ASSERT_TRUE(staging.has_value());
  ASSERT_TRUE(staging->sink().write_file("region/r.0.0.mca", as_bytes("new")).has_value());
  ASSERT_TRUE(staging->sink().write_file("level.dat", as_bytes("level")).has_value());
  ASSERT_TRUE(staging->commit().has_value());
  EXPECT_EQ(tree(tmp / "World"), (std::map<std::string, std::string>{{"level.dat", "level"},
                                                                     {"region/r.0.0.mca", "new"}}));
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(ExportStaging, CommitReplacesWhatAnExportWritesAsAWholeAndKeepsTheRest) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  old_world(dest);
  auto staging = ExportStaging::begin(dest);
  ASSERT_TRUE(staging.has_value());
  ASSERT_TRUE(staging->sink().write_file("region/r.0.0.mca", as_bytes("new 0 0")).has_value());
  ASSERT_TRUE(staging->sink().write_file("level.dat", as_bytes("new level")).has_value());
  ASSERT_TRUE(staging->commit().has_value());
  const std::map<std::string, std::string> expected = {
      {"region/r.0.0.mca", "new 0 0"},
      {"level.dat", "new level"},
      // Not exported items of the export's own stay gone; the game's and the player's files stay.
      {"dimensions/minecraft/overworld/poi/r.0.0.mca", "poi"},
      {"data/raids.dat", "raids"},
      {"datapacks/other/pack.mcmeta", "other pack"},
      {"playerdata/0000.dat", "player"},
  };
  EXPECT_EQ(tree(dest), expected);
  EXPECT_EQ(entries_in(tmp.path()), 1u);  // no staging folder left
}

TEST(ExportStaging, FailedCommitPutsTheOldWorldBack) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  old_world(dest);
  fs::remove_all(dest / "data");
  put(dest, "data", "a file where the export needs a folder");
  const auto before = tree(dest);
  {
    auto staging = ExportStaging::begin(dest);
    ASSERT_TRUE(staging.has_value());
    ASSERT_TRUE(staging->sink().write_file("region/r.0.0.mca", as_bytes("new")).has_value());
    ASSERT_TRUE(staging->sink().write_file("data/minecraft/world_gen_settings.dat", as_bytes("new")).has_value());
    ASSERT_TRUE(staging->sink().write_file("level.dat", as_bytes("new level")).has_value());
    const Status s = staging->commit();
    ASSERT_FALSE(s.has_value());
    EXPECT_NE(s.error().to_string().find("data"), std::string::npos) << s.error().to_string();
  }
  EXPECT_EQ(tree(dest), before);
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(ExportStaging, DestinationThatIsAFileIsRefusedBeforeAnythingIsMade) {
  test::TempDir tmp;
  test::write_file(tmp / "World", "not a folder");
  auto staging = ExportStaging::begin(tmp / "World");
  ASSERT_FALSE(staging.has_value());
  EXPECT_NE(staging.error().to_string().find("not a folder"), std::string::npos);
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(ExportStaging, MissingParentFoldersAreCreated) {
  test::TempDir tmp;
  auto staging = ExportStaging::begin(tmp / "a" / "b" / "World");
  ASSERT_TRUE(staging.has_value());
  ASSERT_TRUE(staging->sink().write_file("level.dat", as_bytes("x")).has_value());
  ASSERT_TRUE(staging->commit().has_value());
  EXPECT_TRUE(fs::is_regular_file(tmp / "a" / "b" / "World" / "level.dat"));
}

}  // namespace
}  // namespace quarrend::io::anvil
