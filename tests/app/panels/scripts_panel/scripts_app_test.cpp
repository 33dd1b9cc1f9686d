// Script runs in the whole application, headless: the scripts loaded at start, a real run of an
// example on its own thread adopted by the frame, and the undo step it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/kit/startup/data_folder.hpp"
#include "support/app_fixture.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

size_t script_named(const QuarrendApp& app, std::string_view file) {
  const auto& scripts = app.scripts_tab.scripts;
  const auto it = std::find_if(scripts.begin(), scripts.end(), [&](const auto& s) { return s.file_name == file; });
  return static_cast<size_t>(it - scripts.begin());
}

TEST(ScriptsApp, TheStartLoadsTheInstalledExamplesAndChoosesTheFirst) {
  test::AppFixture f;
  EXPECT_TRUE(f.app->scripts_tab.scripts.empty()) << "no scripts folder yet";
  ASSERT_TRUE(startup::init_app_dirs());
  f.app.reset();
  f.app = QuarrendApp::make(CreationContext{f.host, f.services, {"quarrend"}, std::nullopt});
  ASSERT_FALSE(f.app->scripts_tab.scripts.empty());
  EXPECT_EQ(f.app->scripts_tab.selected_script, 0u);
  EXPECT_LT(script_named(*f.app, "raise_all.rhai"), f.app->scripts_tab.scripts.size());
}

// The start loads the scripts beside its earlier steps: what a script writes while it loads still
// reaches the log once, in its place before the start's "Ready", a script that does not load still
// shows its error, and what the engine's scripts write afterwards goes to the log at once.
TEST(ScriptsApp, LinesAScriptWritesAsTheStartLoadsItReachTheLogInItsPlace) {
  test::AppFixture f;
  ASSERT_TRUE(startup::init_app_dirs());
  const std::filesystem::path scripts = f.data_folder() / "scripts";
  test::write_file(scripts / "aa_talks.rhai",
                   "fn meta() { print(\"talks while it loads\"); #{ name: \"Talks\" } }\nfn apply(map, p) {}\n");
  test::write_file(scripts / "zz_broken.rhai", "fn apply(map, p) {\n");
  f.app.reset();
  f.app = QuarrendApp::make(CreationContext{f.host, f.services, {"quarrend"}, std::nullopt});
  const auto& loaded = f.app->scripts_tab.scripts;
  const size_t talks = script_named(*f.app, "aa_talks.rhai"), broken = script_named(*f.app, "zz_broken.rhai");
  ASSERT_LT(talks, loaded.size());
  ASSERT_LT(broken, loaded.size());
  EXPECT_EQ(loaded[talks].name, "Talks");
  EXPECT_FALSE(loaded[talks].error);
  EXPECT_TRUE(loaded[broken].error);
  EXPECT_EQ(f.app->scripts_tab.selected_script, 0u);

  const std::string log = test::read_file(f.data_folder() / "app.log");
  const size_t line = log.find("[script] talks while it loads");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_EQ(log.find("[script] talks while it loads", line + 1), std::string::npos) << "written once";
  const size_t ready = log.rfind("Ready");
  ASSERT_NE(ready, std::string::npos);
  EXPECT_LT(line, ready);

  const scripting::LoadedScript later = f.app->script_engine->load_source(
      "later.rhai", "fn meta() { print(\"talks after the start\"); #{} }\nfn apply(map, p) {}\n");
  EXPECT_FALSE(later.error);
  EXPECT_NE(test::read_file(f.data_folder() / "app.log").find("[script] talks after the start"), std::string::npos);
}

TEST(ScriptsApp, ARunIsAdoptedByTheFrameAndUndoneInOneStep) {
  test::AppFixture f;
  ASSERT_TRUE(startup::init_app_dirs());
  f.app->reload_scripts();
  f.app->adopt_new_project(test::flat_project(16, 16, 64.0f));
  f.frame();
  const size_t raise = script_named(*f.app, "raise_all.rhai");
  ASSERT_LT(raise, f.app->scripts_tab.scripts.size());
  const size_t steps = f.app->undo.undo_count();
  f.app->run_selected_script_async(raise);
  ASSERT_TRUE(f.app->jobs.script.has_value());
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.script && !f.app->scripts_tab.script_run; }));
  EXPECT_FLOAT_EQ(f.app->project->height_at(0), 72.0f);
  EXPECT_FLOAT_EQ(f.app->project->height_at(255), 72.0f);
  EXPECT_EQ(f.app->scripts_tab.script_message, "Script 'Raise / lower all' applied.");
  EXPECT_EQ(f.app->undo.undo_count(), steps + 1);
  f.app->undo_step();
  EXPECT_FLOAT_EQ(f.app->project->height_at(0), 64.0f);
  EXPECT_FLOAT_EQ(f.app->project->height_at(255), 64.0f);
}

}  // namespace
}  // namespace quarrend::app
