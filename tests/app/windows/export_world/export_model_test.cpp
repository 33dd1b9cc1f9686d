#include "app/windows/export_world/export_model.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quarrend::app::export_world {
namespace {

using core::worldgen::WorldGenerator;

ExportDialog named(std::string name, std::optional<std::filesystem::path> dest) {
  ExportDialog d;
  d.world_name = std::move(name);
  d.dest = std::move(dest);
  return d;
}

TEST(FilesExport, ValidationShowsTheFirstProblemOnly) {
  struct Case {
    const char* what;
    ExportDialog dialog;
    bool blocked;
    std::optional<std::string> message;
  };
  auto custom = [](ExportDialog d, std::string text) {
    d.generator = WorldGenerator{WorldGenerator::Custom{std::move(text)}};
    return d;
  };
  ExportDialog dry = named("W", std::nullopt);
  dry.dry_run = true;
  const Case cases[] = {
      {"spaces only", named("   ", "/out"), true, "dialog_export.empty_name"},
      {"name before path", named("", std::nullopt), true, "dialog_export.empty_name"},
      {"no destination", named("W", std::nullopt), true, "dialog_export.empty_path"},
      {"dry run needs none", dry, false, std::nullopt},
      {"path before preset", custom(named("W", std::nullopt), "x*y"), true, "dialog_export.empty_path"},
      {"bad preset", custom(named("W", "/out"), "x*y"), true, "invalid count in \"x*y\""},
      {"blank preset: no message", custom(named("W", "/out"), "  "), true, std::nullopt},
      {"good preset", custom(named("W", "/out"), std::string(kFlatPresets[0].text)), false, std::nullopt},
  };
  for (const Case& c : cases) {
    const Validation v = validate(c.dialog);
    EXPECT_EQ(v.blocked, c.blocked) << c.what;
    EXPECT_EQ(v.message, c.message) << c.what;
  }
}

TEST(FilesExport, GeneratorMenuKeepsTheSelectedValueAndFreshensOthers) {
  WorldGenerator g{WorldGenerator::Void{}};
  choose_generator(g, 3);
  EXPECT_EQ(g, (WorldGenerator{WorldGenerator::Superflat{64}}));
  std::get<WorldGenerator::Superflat>(g.kind).height = 100;
  choose_generator(g, 3);
  EXPECT_EQ(g, (WorldGenerator{WorldGenerator::Superflat{100}})) << "the selected entry keeps its height";
  choose_generator(g, 4);
  EXPECT_EQ(g, (WorldGenerator{WorldGenerator::Custom{""}}));
  EXPECT_TRUE(generator_entry_selected(g, 4));
}

TEST(FilesExport, APresetShowsItsNameAndAnEditedOneCustom) {
  WorldGenerator g{WorldGenerator::Custom{std::string(kFlatPresets[2].text)}};
  GeneratorLabel label = generator_label(g);
  EXPECT_EQ(label.text, "Water World");
  EXPECT_FALSE(label.is_key);
  EXPECT_FALSE(generator_entry_selected(g, 4)) << "a preset's text is not the custom entry";
  std::get<WorldGenerator::Custom>(g.kind).layers.pop_back();
  label = generator_label(g);
  EXPECT_EQ(label.text, "dialog_export.custom_option");
  EXPECT_TRUE(label.is_key);
  EXPECT_EQ(generator_label(WorldGenerator{WorldGenerator::Vanilla{}}).text, "dialog_export.vanilla_option");
}

TEST(FilesExport, VersionRowsAndTexts) {
  EXPECT_EQ(version_row(std::string("1.20.5")), 1);
  EXPECT_EQ(version_row(std::string("26.1")), 2);
  EXPECT_EQ(version_row(std::string("banana")), 0);
  EXPECT_EQ(version_row(std::nullopt), 0);
  EXPECT_EQ(version_text(0), "1.20.1");
  EXPECT_EQ(version_text(1), "1.20.5");
  EXPECT_EQ(version_text(2), "26.1");
}

TEST(FilesExport, SameNamedLayersShareOneEntry) {
  std::vector<std::string> list = {"Caves", "Other", "Caves"};
  EXPECT_TRUE(name_listed(list, "Caves"));
  set_name_listed(list, "Caves", false);
  EXPECT_EQ(list, std::vector<std::string>{"Other"});
  set_name_listed(list, "Caves", true);
  EXPECT_EQ(list, (std::vector<std::string>{"Other", "Caves"}));
}

TEST(FilesExport, SettingsLineChunksAndFirstLine) {
  ExportDialog d = named("W", "/out");
  d.version = 1;
  EXPECT_EQ(settings_line(d, false), "Settings: Minecraft 1.20.5, generator void, node graph not applied, files written.");
  d.dry_run = true;
  d.generator = WorldGenerator{WorldGenerator::EndlessOcean{}};
  EXPECT_EQ(settings_line(d, true), "Settings: Minecraft 1.20.5, generator ocean, node graph applied, dry run.");
  EXPECT_EQ(chunk_count(1000, 1000), 3969u);
  EXPECT_EQ(chunk_count(1024, 1024), 4096u);
  EXPECT_EQ(first_line("Exported\r\nmore"), "Exported");
  EXPECT_EQ(first_line("one line"), "one line");
  EXPECT_EQ(first_line(""), "");
  EXPECT_EQ(world_folder(named("a/b", "/out")), std::filesystem::path("/out/a_b"));
  EXPECT_EQ(project_root(), std::filesystem::path("/"));
}

TEST(ExportModel, FolderPickersStartAtTheLastFolderOrHomeNeverAtTheRoot) {
  struct Case {
    std::optional<std::filesystem::path> dest;
    std::optional<std::string> home;
    std::filesystem::path start;
  };
  const Case cases[] = {
      {std::filesystem::path("/srv/worlds"), "/home/ada", "/srv/worlds"},  // the last export's folder
      {std::nullopt, "/home/ada", "/home/ada"},
      {std::filesystem::path(), "/home/ada", "/home/ada"},
      {std::nullopt, "", "/"},  // no home known: the root, as before
      {std::nullopt, std::nullopt, "/"},
  };
  for (const Case& c : cases) {
    test::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(folder_picker_start(c.dest), c.start)
        << c.dest.value_or("(none)") << " home " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace quarrend::app::export_world
