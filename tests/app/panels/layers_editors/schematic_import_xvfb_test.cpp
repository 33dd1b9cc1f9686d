// The object editor's add-schematics button in the real window under a private X server: the
// click is an X pointer event, the picker is a zenity of our own first on PATH answering three
// files (one broken), and the two good ones join the layer with both statuses shown.
// "schematic_import_xvfb.png" (the editor with the new entries) is kept beside the test binary for
// a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/project/terrain_project.hpp"
#include "core/schematic/schematic.hpp"
#include "io/import/schematic/load_any.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

core::Schematic pillar() {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:stone"};
  s.air_mask = {true, false};
  s.size = {1, 3, 1};
  s.blocks = {1, 1, 1};
  return s;
}

TEST(SchematicImportXvfb, TheAddButtonLoadsEveryChosenFileIntoTheLayer) {
  test::TempDir files;
  const std::filesystem::path a = files / "pillar.schem", b = files / "tower.bp", broken = files / "broken.litematic";
  ASSERT_TRUE(io::schems::save_schematic_any(pillar(), a).has_value());
  ASSERT_TRUE(io::schems::save_schematic_any(pillar(), b).has_value());
  test::write_file(broken, "no schematic");
  const std::filesystem::path bin = files / "bin";
  std::filesystem::create_directories(bin);
  test::write_file(bin / "zenity", "#!/bin/sh\n"
                                   "for x in \"$@\"; do printf '%s\\n' \"$x\"; done > \"" +
                                       (files / "args.txt").string() +
                                       "\"\n"
                                       "printf '%s\\n%s\\n%s\\n' '" +
                                       a.string() + "' '" + broken.string() + "' '" + b.string() + "'\n");
  std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
  test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

  test::WindowSession s;
  s.window.services->system_open_files = true;
  const auto shot = test::kept_output_dir() / "schematic_import_xvfb.png";
  std::string label, status;
  size_t before = 0;
  std::vector<core::SchematicEntry> added;  // read before the session ends: the app goes with it
  bool shot_taken = false;

  const auto ready = [&](int number) {
    QuarrendApp& app = s.app();
    if (number < 5 || app.project_mut() == nullptr || app.project->object_layers.empty()) return false;
    if (label.empty()) {
      label = app.locale.get("layer_editor.import_schem").str();
      before = app.project->object_layers[0].schematics.size();
      app.dialogs.layer_editors.object_editor = edit_target::Project{0};
    }
    return widgets::find_named(label).has_value() && number > 10;
  };
  const auto start = [&] {
    s.project_free();
    s.click_named(label);
    s.script.then([&] { return s.app().project->object_layers[0].schematics.size() >= before + 2; });
    s.script.then([&] {
      const auto& entries = s.app().project->object_layers[0].schematics;
      added.assign(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end());
      status = s.app().status;
      test::save_screenshot(*s.frame, shot);
      shot_taken = true;
      s.close();
      return true;
    });
  };
  // Bounded: a picker that answers nothing or a button never shown ends the session at the limit.
  ASSERT_TRUE(s.run({}, 400, ready, start));
  ASSERT_TRUE(s.started) << "the object editor showed its add button";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].name, "pillar");
  EXPECT_EQ(added[1].name, "tower");
  for (const core::SchematicEntry& entry : added) {
    EXPECT_EQ(entry.weight, 1.0f);
    EXPECT_EQ(entry.trunk_variation, (core::TrunkVariation{false, 3}));
    ASSERT_NE(entry.schematic, nullptr);
    EXPECT_EQ(entry.schematic->blocks, pillar().blocks);
  }
  EXPECT_EQ(status, "2 schematics imported");
  const std::string args = test::read_file(files / "args.txt");
  EXPECT_NE(args.find("--multiple"), std::string::npos);
  EXPECT_NE(args.find("*.bp *.schem *.litematic"), std::string::npos);
  EXPECT_TRUE(shot_taken);
}

}  // namespace
}  // namespace quarrend::app
