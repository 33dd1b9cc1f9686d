// The window's start: the application opens on a flat stand-in map while a worker makes the
// rolling start terrain, the views say that they are preparing it, and the frame adopts it once
// made, unless the stand-in was replaced or edited meanwhile; a terrain already made when the
// application is created is its map at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/kit/platform/frame_loop.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/shell/project_files.hpp"
#include "support/app_fixture.hpp"
#include "support/drawn_text.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

// The application as the window makes it (its heavy start deferred), headless.
struct WindowStart {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  test::HeadlessGui gui;
  test::FakeHost host{gui.textures()};
  std::unique_ptr<QuarrendApp> app = QuarrendApp::make(
      CreationContext{host, std::make_shared<test::FakeServices>(), {"quarrend"}, std::nullopt, nullptr,
                      agent::installed_tools(), true});

  // One frame, presented as the window's loop presents it; the texts it drew.
  std::vector<test::DrawnText> frame() {
    gui.new_frame();
    app->ui(host);
    gui.end_frame();
    platform::note_frame_presented();
    host.frame_input = InputFrame{};
    return test::drawn_texts(*ImGui::GetDrawData());
  }
  // Frames until the start terrain's worker has been joined, at most about ten seconds.
  bool frames_until_started() {
    for (int i = 0; i < 2000 && app->start_terrain.running(); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !app->start_terrain.running();
  }
};

bool is_flat(core::TerrainProject& p) {
  const auto [lo, hi] = p.min_max();
  return lo == hi;
}

bool shows(const std::vector<test::DrawnText>& texts, const std::string& text) {
  for (const test::DrawnText& t : texts) {
    if (t.text.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(StartTerrain, ViewsPrepareOverAFlatStandInThenTheRollingTerrainIsAdopted) {
  WindowStart s;
  QuarrendApp& app = *s.app;
  ASSERT_TRUE(app.start_terrain.running());
  ASSERT_EQ(app.project->width, 1024u);
  ASSERT_EQ(app.project->depth, 1024u);
  EXPECT_TRUE(is_flat(*app.project));
  EXPECT_TRUE(app.view_deps().preparing);
  const std::string preparing = app.locale.get("view.preparing").str();
  const std::string untitled = app.locale.get("general.untitled_terrain").str();
  app.splash.show = false;
  const std::vector<test::DrawnText> first = s.frame();
  // The terrain takes a few tens of milliseconds: the worker may have ended before that frame, which
  // then adopted it. Still running after the frame, it was running while the views drew.
  if (app.start_terrain.running()) {
    EXPECT_TRUE(shows(first, preparing)) << "a view says that it prepares the terrain";
  }
  // The worker works from the start, without waiting for a frame to be shown.
  EXPECT_TRUE(app.start_terrain.wait_for(std::chrono::seconds(20))) << "the terrain is made with no frame drawn";

  ASSERT_TRUE(s.frames_until_started());
  core::TerrainProject& made = *app.project;
  EXPECT_FALSE(is_flat(made)) << "the rolling terrain replaced the stand-in";
  EXPECT_EQ(made.width, 1024u);
  EXPECT_EQ(made.min_height, -64);
  EXPECT_EQ(made.max_height, 320);
  EXPECT_EQ(made.name, untitled);
  EXPECT_EQ(app.height_range, made.min_max());
  EXPECT_FALSE(app.dirty);
  EXPECT_TRUE(app.undo.empty());
  EXPECT_FALSE(app.view_deps().preparing);
  EXPECT_FALSE(shows(s.frame(), preparing));

  // The layers every start seeds.
  const std::vector<core::ObjectLayer> seeded = files::default_object_layers();
  ASSERT_EQ(made.object_layers.size(), seeded.size());
  for (size_t i = 0; i < seeded.size(); ++i) EXPECT_EQ(made.object_layers[i].name, seeded[i].name);
  EXPECT_EQ(made.object_order.size(), seeded.size());
}

// The worker a windowed process starts before its window is the application's: the terrain it made
// before the application was created is the map at once, one still at work is adopted once made.
TEST(StartTerrain, TheApplicationTakesOverTheWorkerStartedBeforeIt) {
  for (const bool made_before : {true, false}) {
    SCOPED_TRACE(made_before ? "made before the creation" : "made after it");
    test::TempDir data;
    test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
    test::HeadlessGui gui;
    test::FakeHost host{gui.textures()};
    auto terrain = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(512, 256).value());
    std::atomic<bool> release{made_before};
    auto ahead = Job<std::shared_ptr<core::TerrainProject>>::start(
        [&](io::Progress&) -> Result<std::shared_ptr<core::TerrainProject>> {
          while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return terrain;
        });
    if (made_before) {
      ASSERT_TRUE(ahead.wait_for(std::chrono::seconds(20)));
    }
    std::unique_ptr<QuarrendApp> app = QuarrendApp::make(
        CreationContext{host, std::make_shared<test::FakeServices>(), {"quarrend"}, std::nullopt, nullptr,
                        agent::installed_tools(), true, std::move(ahead)});
    if (made_before) {
      EXPECT_EQ(app->project, terrain) << "no stand-in";
      EXPECT_FALSE(app->start_terrain.running());
      EXPECT_FALSE(app->view_deps().preparing);
    } else {
      EXPECT_NE(app->project, terrain);
      EXPECT_TRUE(app->view_deps().preparing);
      release = true;
      ASSERT_TRUE(app->start_terrain.wait_for(std::chrono::seconds(20)));
      gui.new_frame();
      app->ui(host);
      gui.end_frame();
      EXPECT_EQ(app->project, terrain) << "adopted once made";
    }
    EXPECT_EQ(app->project->name, app->locale.get("general.untitled_terrain").str());
    EXPECT_EQ(app->renderer.world_w, 512u);
    EXPECT_EQ(app->renderer.world_h, 256u);
    EXPECT_FALSE(app->dirty);
  }
}

TEST(StartTerrain, AStandInReplacedOrEditedMeanwhileIsKept) {
  struct Case {
    const char* what;
    std::function<void(QuarrendApp&)> change;
  };
  const Case cases[] = {
      {"a new map adopted",
       [](QuarrendApp& a) {
         a.adopt_new_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(256, 128).value()));
       }},
      {"the stand-in edited", [](QuarrendApp& a) { (void)test::push_height_step(a, 7.0f); a.dirty = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowStart s;
    QuarrendApp& app = *s.app;
    c.change(app);
    const core::TerrainProject* kept = app.project.get();
    const float cell0 = app.project->height_at(0);
    ASSERT_TRUE(s.frames_until_started());
    EXPECT_EQ(app.project.get(), kept);
    EXPECT_EQ(app.project->height_at(0), cell0);
    EXPECT_FALSE(app.view_deps().preparing);
  }
}

}  // namespace
}  // namespace quarrend::app
