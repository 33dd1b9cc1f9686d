// A WorldPainter world imported in the real window under a private X server: the Import menu and
// its entry clicked with X pointer events, the picker a zenity of our own first on PATH answering
// the world given to the developers, "Import" clicked in the import window; the report names the
// world's values and the 2D view shows the new project. "wp_import_xvfb.png" is kept beside the
// test binary for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/project/terrain_project.hpp"
#include "support/shared_fixture.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

TEST(WpImportXvfb, TheMenuEntryImportsTheGivenWorldIntoANewProjectShownIn2D) {
  QUARREND_SHARED_FIXTURE(world, "Generated World.world");
  test::TempDir files;
  const fs::path bin = files / "bin";
  fs::create_directories(bin);
  test::write_file(bin / "zenity", "#!/bin/sh\nprintf '%s\\n' '" + world.string() + "'\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

  test::WindowSession s;
  s.window.services->system_open_file = true;
  const auto shot = test::kept_output_dir() / "wp_import_xvfb.png";
  std::string menu, entry, import, status, report;
  uint64_t width = 0, depth = 0;
  size_t colours = 0;
  bool shot_taken = false;

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (number < 10 || a.project_mut() == nullptr) return false;
    menu = a.locale.get("menu.import").str();
    entry = a.locale.get("menu.import_worldpainter").str();
    import = a.locale.get("dialog_wp.import").str();
    a.options.show_block_textures = false;
    return widgets::find_named(menu).has_value();
  };
  const auto start = [&] {
    s.click_named(menu);
    s.script.then([&] { return widgets::find_named(entry).has_value(); });
    s.click_named(entry);
    s.script.then([&] { return widgets::find_named(import).has_value(); });
    s.click_named(import);
    s.script.then([&] {
      QuarrendApp& a = s.app();
      if (a.jobs.wp_import || !a.message) return false;
      status = a.status;
      report = a.message->body;
      a.message.reset();
      return true;
    });
    s.script.wait(20);
    s.script.then([&] {
      const auto view = widgets::find_named("view2d");
      colours = view ? test::colours_in(*s.frame, *view) : 0;
      if (colours < 8) return false;
      width = s.app().project->width;
      depth = s.app().project->depth;
      test::save_screenshot(*s.frame, shot);
      shot_taken = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 1500, ready, start));
  ASSERT_TRUE(s.started) << "the window showed the Import menu";
  EXPECT_EQ(status, "WorldPainter world Generated World.world imported");
  // The world's values as the unit test records them, checked against the 2D view.
  EXPECT_EQ(report.rfind("World « Generated World » imported.\n"
                         "2 materials, 0 ground covers, 0 schematic layers, 0 3D objects in the library.", 0),
            0u)
      << report;
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(depth, 640u);
  EXPECT_TRUE(shot_taken) << "the 2D view showed " << colours << " colours";
}

}  // namespace
}  // namespace quarrend::app
