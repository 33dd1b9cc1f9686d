// Script runs in the whole application, headless: the scripts loaded at start, a real run of an
// example on its own thread adopted by the frame, and the undo step it leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/kit/startup/data_folder.hpp"
#include "support/app_fixture.hpp"
#include "support/small_map.hpp"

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
