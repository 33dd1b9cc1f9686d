#include "app/kit/startup/data_folder.hpp"
#include "core/platform/app_dirs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/kit/startup/bundled_files.hpp"
#include "core/platform/file.hpp"
#include "core/platform/localization.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::startup {
namespace {

using core::app_dirs::app_data_dir;
using core::app_dirs::safe_stem;
using core::app_dirs::schematics_dir;
using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

TEST(AppDirs, XdgWinsEvenWhenEmptyThenHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/x/data");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(app_data_dir(), std::filesystem::path("/x/data/Quarrend"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "");
    EXPECT_EQ(app_data_dir(), std::filesystem::path("Quarrend"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(app_data_dir(), std::filesystem::path("/home/u/.local/share/Quarrend"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_FALSE(app_data_dir().has_value());
  }
}

TEST(AppDirs, SafeStem) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  for (const Case& c : {Case{"  my/map: v2?  ", "mymap v2"}, Case{"a<b>c|d\"e*f\\g", "abcdefg"},
                        Case{" / : ", std::nullopt}, Case{"", std::nullopt}, Case{"été\t", "été"}}) {
    EXPECT_EQ(safe_stem(c.in), c.out) << c.in;
  }
}

TEST(AppDirs, SafeStemTrimsUnicodeWhiteSpaceAndKeepsEverythingElse) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"*  my: group?  *", "my group"},
      {"a/b\\c", "abc"},
      {"  ?  ", std::nullopt},
      {"Größe", "Größe"},
      {"\xC2\xA0\xE3\x80\x80 name \xE2\x80\xAF\n", "name"},  // no-break, ideographic, narrow spaces
      {"a\x01" "b", "a\x01" "b"},                                        // control characters stay
      {"\xC2\xA0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_stem(c.in), c.out) << c.in;
}

std::string text_of(const fs::path& p) { return test::read_file(p); }

TEST(AppDirs, InitCreatesTheTreeAndBuiltInFiles) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  const auto dir = init_app_dirs();
  ASSERT_EQ(dir, tmp / "Quarrend");
  for (const char* folder : {"brushes", "sources", "translations", "scripts", "schematics", "constraints",
                             "node_groups", "layers"}) {
    EXPECT_TRUE(fs::is_directory(*dir / folder)) << folder;
  }
  EXPECT_FALSE(fs::exists(*dir / "crash-reports"));  // made by the crash handler when needed
  for (const core::localization::BuiltinTable& t : core::localization::builtin_tables()) {
    EXPECT_EQ(text_of(*dir / "translations" / (std::string(t.code) + ".toml")), t.toml) << t.code;
  }
  std::vector<std::string> scripts;
  for (const auto& e : fs::directory_iterator(*dir / "scripts")) scripts.push_back(e.path().filename().string());
  std::sort(scripts.begin(), scripts.end());
  EXPECT_EQ(scripts, (std::vector<std::string>{"normalize.rhai", "paint_by_altitude.rhai", "paint_color_zone.rhai",
                                                "raise_all.rhai"}));
  EXPECT_EQ(text_of(*dir / "scripts" / "raise_all.rhai"), EXAMPLE_SCRIPTS[0].text);
  const std::string bp = text_of(*dir / "schematics" / "oak_tree.bp");
  ASSERT_GE(bp.size(), 4u);
  EXPECT_EQ(bp.substr(0, 4), "\x0A\xE5\xBB\x36");
  // Nothing was left half-written.
  for (const auto& e : fs::recursive_directory_iterator(*dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST(AppDirs, SecondStartRewritesTablesButKeepsUserFiles) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  const auto dir = init_app_dirs();
  ASSERT_TRUE(dir);
  test::write_file(*dir / "translations" / "en.toml", "[menu]\nfile = \"Edited\"\n");
  test::write_file(*dir / "translations" / "it.toml", "[menu]\nfile = \"File\"\n");
  test::write_file(*dir / "scripts" / "raise_all.rhai", "// my edit\n");
  fs::remove(*dir / "scripts" / "normalize.rhai");
  test::write_file(*dir / "schematics" / "oak_tree.bp", "mine");
  fs::create_directories(*dir / "sources" / "vanilla" / "textures");
  test::write_file(*dir / "sources" / "vanilla" / "textures" / "a.png", "x");
  fs::create_directories(*dir / "sources" / "pack1");

  ASSERT_EQ(init_app_dirs(), dir);
  EXPECT_EQ(text_of(*dir / "translations" / "en.toml"), *core::localization::builtin_table("en"));
  EXPECT_EQ(text_of(*dir / "translations" / "it.toml"), "[menu]\nfile = \"File\"\n");
  EXPECT_EQ(text_of(*dir / "scripts" / "raise_all.rhai"), "// my edit\n");
  EXPECT_EQ(text_of(*dir / "scripts" / "normalize.rhai"), EXAMPLE_SCRIPTS[2].text);
  EXPECT_FALSE(fs::exists(*dir / "scripts" / "conway.rhai"));
  EXPECT_EQ(text_of(*dir / "schematics" / "oak_tree.bp"), "mine");
  EXPECT_FALSE(fs::exists(*dir / "sources" / "vanilla"));
  EXPECT_TRUE(fs::is_directory(*dir / "sources" / "pack1"));
}

// A table that already holds the built-in text is not written again (a start would flush every
// table before its window shows); one that differs, shorter or longer, is replaced.
TEST(AppDirs, SecondStartLeavesCurrentTablesInPlace) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  const auto dir = init_app_dirs();
  ASSERT_TRUE(dir);
  const fs::path en = *dir / "translations" / "en.toml";
  const fs::path fr = *dir / "translations" / "fr.toml";
  const fs::path de = *dir / "translations" / "de.toml";
  struct stat before {};
  ASSERT_EQ(::stat(en.c_str(), &before), 0);
  test::write_file(fr, "[menu]\n");
  test::write_file(de, std::string(*core::localization::builtin_table("de")) + "\n# more\n");

  ASSERT_EQ(init_app_dirs(), dir);
  struct stat after {};
  ASSERT_EQ(::stat(en.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the current table was left in place";
  EXPECT_EQ(text_of(en), *core::localization::builtin_table("en"));
  EXPECT_EQ(text_of(fr), *core::localization::builtin_table("fr"));
  EXPECT_EQ(text_of(de), *core::localization::builtin_table("de"));
  EXPECT_FALSE(fs::exists(core::temp_path_for(en)));
}

TEST(AppDirs, InitSkipsWhatCannotBeCreated) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  fs::create_directories(tmp / "Quarrend");
  test::write_file(tmp / "Quarrend" / "scripts", "a file where a folder belongs");
  const auto dir = init_app_dirs();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(fs::is_regular_file(*dir / "scripts"));
  EXPECT_TRUE(fs::is_directory(*dir / "layers"));  // later steps still ran
  EXPECT_TRUE(fs::exists(*dir / "schematics" / "oak_tree.bp"));
}

TEST(AppDirs, WithoutHomeThereIsNoDataFolder) {
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(init_app_dirs(), std::nullopt);
  EXPECT_EQ(schematics_dir(), std::nullopt);
}

TEST(AppDirs, SchematicsDirCreatesNothing) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  EXPECT_EQ(schematics_dir(), tmp / "Quarrend" / "schematics");
  EXPECT_FALSE(fs::exists(tmp / "Quarrend"));
}

TEST(AppDirs, AboutAndChangelogFallBackToEnglish) {
  const std::string about_en = load_about("en");
  const std::string notes_en = load_changelog("en");
  ASSERT_FALSE(about_en.empty());
  ASSERT_FALSE(notes_en.empty());
  EXPECT_NE(load_about("fr"), about_en);
  EXPECT_EQ(load_about("de"), about_en);
  EXPECT_EQ(load_about("es"), about_en);
  EXPECT_EQ(load_about("it"), about_en);
  EXPECT_EQ(load_about("../en"), about_en);
  for (const char* code : {"de", "es", "fr"}) EXPECT_NE(load_changelog(code), notes_en) << code;
  EXPECT_EQ(load_changelog("it"), notes_en);
}

TEST(AppDirs, ExampleScriptsInTheirOrder) {
  std::vector<std::string_view> names, installed;
  for (const ExampleScript& s : EXAMPLE_SCRIPTS) {
    names.push_back(s.name);
    if (s.installed) installed.push_back(s.name);
    EXPECT_NE(s.text.find("fn apply(map, p)"), std::string_view::npos) << s.name;
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"raise_all.rhai", "paint_by_altitude.rhai", "normalize.rhai",
                                                   "paint_color_zone.rhai", "conway.rhai", "cyclic.rhai"}));
  EXPECT_EQ(installed.size(), 4u);
}

}  // namespace
}  // namespace quarrend::app::startup
