// Commands performed on the application headless: the guarded project actions, Undo and Redo
// during an export, the theme switch, render toggles, recentring, tool selection, the options
// reset and the web pages.
#include <gtest/gtest.h>

#include <functional>

#include "app/map_tools/tools/state.hpp"
#include "core/platform/web.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "core/platform/localization.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

using K = Command::Kind;

std::shared_ptr<core::TerrainProject> flat(uint64_t w, uint64_t d) {
  return std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
}

struct GuardCase {
  const char* name;
  Command command;
  std::function<bool(const PendingAction&)> holds;
  std::function<bool(const test::AppFixture&)> acted;  // what acting at once leaves behind
};

TEST(RunCommand, GuardedKindsHoldTheirActionOnlyWhileDirty) {
  const GuardCase cases[] = {
      {"New", Command::of(K::New), [](const PendingAction& a) { return std::holds_alternative<pending::NewProject>(a); },
       [](const test::AppFixture& f) { return f.app->new_project_window.dialog.has_value(); }},
      {"Open", Command::of(K::Open), [](const PendingAction& a) { return std::holds_alternative<pending::Open>(a); },
       [](const test::AppFixture&) { return true; }},
      {"Quit", Command::of(K::Quit), [](const PendingAction& a) { return std::holds_alternative<pending::Quit>(a); },
       [](const test::AppFixture& f) { return f.host.close_commands == 1; }},
      {"ImportHeightmap", Command::of(K::ImportHeightmap),
       [](const PendingAction& a) { return std::holds_alternative<pending::ImportHeightmap>(a); },
       [](const test::AppFixture&) { return true; }},
      {"ImportWorldPainter", Command::of(K::ImportWorldPainter),
       [](const PendingAction& a) { return std::holds_alternative<pending::ImportWorldPainter>(a); },
       [](const test::AppFixture&) { return true; }},
  };
  for (const GuardCase& c : cases) {
    for (const bool dirty : {true, false}) {
      test::AppFixture f;
      f.app->dirty = dirty;
      f.app->dialogs.pending_action = PendingAction{pending::OpenRecent{"earlier.quarrend"}};
      f.app->run_command(f.host, c.command);
      if (dirty) {
        ASSERT_TRUE(f.app->dialogs.pending_action.has_value()) << c.name;
        EXPECT_TRUE(c.holds(*f.app->dialogs.pending_action)) << c.name << ": replaces the earlier action";
        EXPECT_FALSE(f.app->new_project_window.dialog.has_value()) << c.name;
        EXPECT_EQ(f.host.close_commands, 0) << c.name;
      } else {
        EXPECT_TRUE(std::holds_alternative<pending::OpenRecent>(*f.app->dialogs.pending_action)) << c.name;
        EXPECT_TRUE(c.acted(f)) << c.name;
      }
    }
  }
}

TEST(RunCommand, NewOpensTheDialogWithTheDefaultSettings) {
  test::AppFixture f;
  f.app->run_command(f.host, Command::of(K::New));
  ASSERT_TRUE(f.app->new_project_window.dialog.has_value());
  const NewProjectSettings& s = *f.app->new_project_window.dialog;
  EXPECT_EQ(s.name, "Untitled terrain");
  EXPECT_EQ(s.width, 1024u);
  EXPECT_EQ(s.length, 1024u);
  EXPECT_EQ(s.min_height, -64);
  EXPECT_EQ(s.max_height, 320);
  EXPECT_EQ(s.flat_height, 60);
  EXPECT_EQ(s.sea_level, 62);
  EXPECT_EQ(s.terrain, TerrainKind::Default);
}

TEST(RunCommand, UndoAndRedoDoNothingWhileAnExportRuns) {
  test::AppFixture f;
  const float base = test::push_height_step(*f.app);
  f.app->jobs.world_export = ExportJob{};
  f.app->run_command(f.host, Command::of(K::Undo));
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
  EXPECT_EQ(f.app->project->height_at(0), base + 5.0f);
  f.app->jobs.world_export.reset();
  f.app->run_command(f.host, Command::of(K::Undo));
  EXPECT_EQ(f.app->project->height_at(0), base);
  EXPECT_EQ(f.app->status, "Undo");
  EXPECT_TRUE(f.app->dirty);
  f.app->jobs.world_export = ExportJob{};
  f.app->run_command(f.host, Command::of(K::Redo));
  EXPECT_EQ(f.app->undo.redo_count(), 1u);
  f.app->jobs.world_export.reset();
  f.app->run_command(f.host, Command::of(K::Redo));
  EXPECT_EQ(f.app->project->height_at(0), base + 5.0f);
  EXPECT_EQ(f.app->status, "Redo");
  f.app->run_command(f.host, Command::of(K::Redo));
  EXPECT_EQ(f.app->status, "Nothing to redo");
}

TEST(RunCommand, UndoLeavesASharedProjectAloneAndSaysNothing) {
  test::AppFixture f;
  const float base = test::push_height_step(*f.app);
  f.app->status.clear();
  const std::shared_ptr<const core::TerrainProject> job_reference = f.app->project;
  f.app->run_command(f.host, Command::of(K::Undo));
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
  EXPECT_EQ(f.app->project->height_at(0), base + 5.0f);
  EXPECT_EQ(f.app->status, "");
}

TEST(RunCommand, ToggleThemeTwiceReturnsAndSavesBothTimes) {
  test::AppFixture f;
  const auto stored = [&] { return Options::from_json_text(test::read_file(f.data_folder() / "options.json"))->theme; };
  ASSERT_TRUE(f.host.dark_theme());
  f.app->run_command(f.host, Command::of(K::ToggleTheme));
  EXPECT_FALSE(f.host.dark_theme());
  EXPECT_EQ(stored(), "light");
  f.app->run_command(f.host, Command::of(K::ToggleTheme));
  EXPECT_TRUE(f.host.dark_theme());
  EXPECT_EQ(stored(), "dark");
  EXPECT_EQ(f.app->locale.get(Command::of(K::ToggleTheme).label_key()), "Dark theme");
}

TEST(RunCommand, GridTurnedOnGetsAStepOnlyWhenItHasNone) {
  for (const auto& [before, after] : {std::pair<uint64_t, uint64_t>{0, 128}, {32, 32}}) {
    test::AppFixture f;
    f.app->options.show_grid = false;
    f.app->options.grid_step = before;
    f.app->run_command(f.host, Command::render_toggle(RenderToggle::Grid));
    EXPECT_TRUE(f.app->options.show_grid);
    EXPECT_EQ(f.app->options.grid_step, after);
    EXPECT_TRUE(f.app->options_dirty) << "the frame loop writes options.json";
  }
}

TEST(RunCommand, RecenterPlacesTheCameras) {
  test::AppFixture f;
  f.app->replace_project(flat(2048, 512));
  f.app->project_mut()->water_level = 40;
  f.app->run_command(f.host, Command::recenter(RecenterView::View3d));
  EXPECT_NEAR(f.app->orbit_camera.distance, 2867.2f, 1e-3);
  EXPECT_NEAR(f.app->orbit_camera.yaw, 0.7853982f, 1e-6);
  EXPECT_FLOAT_EQ(f.app->orbit_camera.pitch, 0.6f);
  EXPECT_EQ(f.app->orbit_camera.target, (std::array<float, 3>{1024.0f, 40.0f, 256.0f}));

  f.app->replace_project(flat(1, 1));
  f.app->project_mut()->set_height_at(0, 70.6f);
  f.app->fp_camera.yaw = 1.0f;
  f.app->fp_camera.vertical_speed = 3.0f;
  f.app->run_command(f.host, Command::recenter(RecenterView::ViewFov));
  EXPECT_EQ(f.app->fp_camera.position, (std::array<float, 3>{0.5f, 71.0f + 1.62f, 0.5f}));
  EXPECT_EQ(f.app->fp_camera.yaw, 0.0f);
  EXPECT_EQ(f.app->fp_camera.vertical_speed, 0.0f);
}

TEST(RunCommand, GlobalPainterAsksAndKeepsTheTool) {
  test::AppFixture f;
  f.app->tools.tool = app::Tool::Paint;
  f.app->run_command(f.host, Command::tool(8));
  EXPECT_TRUE(f.app->dialogs.global_paint_confirm);
  EXPECT_EQ(f.app->tools.tool, app::Tool::Paint);
  f.app->run_command(f.host, Command::tool(1));
  EXPECT_EQ(f.app->tools.tool, app::Tool::Smooth);
}

TEST(RunCommand, ResetOptionsLeavesTheSystemLanguage) {
  test::AppFixture f;
  ASSERT_TRUE(startup::init_app_dirs().has_value()) << "the translation tables the system language reads";
  test::ScopedEnv language("LANGUAGE", "de");
  f.app->options.locale = "fr";
  f.app->locale = core::localization::Locale::from_lang("fr");
  f.app->run_command(f.host, Command::of(K::ResetOptions));
  EXPECT_EQ(f.app->locale.lang, "de");
  EXPECT_FALSE(f.app->options.locale.has_value());
  EXPECT_FALSE(Options::from_json_text(test::read_file(f.data_folder() / "options.json"))->locale.has_value());
}

TEST(RunCommand, ResetOptionsPutsTheDefaultThemeOnScreen) {
  test::AppFixture f;
  f.app->run_command(f.host, Command::of(K::ToggleTheme));
  ASSERT_FALSE(f.host.dark_theme());
  f.app->run_command(f.host, Command::of(K::ResetOptions));
  EXPECT_EQ(f.app->options.theme, "dark");
  EXPECT_TRUE(f.host.dark_theme()) << "the options say dark, so the window must draw dark";
}

TEST(RunCommand, WebPagesLieUnderTheWebHost) {
  test::AppFixture f;
  {
    test::ScopedEnv unset("QUARREND_WEB_HOST", "");
    f.app->run_command(f.host, Command::of(K::Documentation));
  }
  EXPECT_EQ(f.services->opened, (std::vector<std::string>{"https://quarrend.app/docs"}));
  f.services->opened.clear();
  test::ScopedEnv host("QUARREND_WEB_HOST", "http://127.0.0.1:9/");
  f.app->run_command(f.host, Command::of(K::Documentation));
  f.app->run_command(f.host, Command::of(K::ReportBug));
  f.app->run_command(f.host, Command::of(K::Donate));
  EXPECT_EQ(f.services->opened, (std::vector<std::string>{"http://127.0.0.1:9/docs", "http://127.0.0.1:9/report-bug",
                                                          "http://127.0.0.1:9/donate"}));
}

TEST(RunCommand, WebPageWithoutADesktopOpenerIsNamedInTheStatusLine) {
  test::AppFixture f;
  f.services->opener_installed = false;
  test::ScopedEnv host("QUARREND_WEB_HOST", "https://example.test");
  for (const auto& [kind, address] : {std::pair{K::Documentation, "https://example.test/docs"},
                                      {K::ReportBug, "https://example.test/report-bug"},
                                      {K::Donate, "https://example.test/donate"}}) {
    f.app->status.clear();
    f.app->run_command(f.host, Command::of(kind));
    EXPECT_NE(f.app->status.find(address), std::string::npos) << "status: " << f.app->status;
    EXPECT_NE(f.app->status.find("No program to open web pages"), std::string::npos) << "status: " << f.app->status;
  }
  f.services->opener_installed = true;
  f.app->status.clear();
  f.app->run_command(f.host, Command::of(K::Documentation));
  EXPECT_EQ(f.app->status, "") << "an opened page needs no word";
}

TEST(RunCommand, KeyBindingsRestartsTheEditorFromTheKeyMap) {
  test::AppFixture f;
  f.app->run_command(f.host, Command::of(K::KeyBindings));
  ASSERT_TRUE(f.app->keymap_editor.window);
  f.app->keymap_editor.window->working.reset();
  f.app->keymap_editor.window->working.set(Command::of(K::Save), {});
  f.app->run_command(f.host, Command::of(K::KeyBindings));
  EXPECT_EQ(f.app->keymap_editor.window->working, f.app->keymap);
}

}  // namespace
}  // namespace quarrend::app
