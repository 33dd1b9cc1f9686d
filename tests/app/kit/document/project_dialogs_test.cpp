#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/kit/keymap/input_frame.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

TEST(ProjectDialogs, UnsavedChangesWindowHoldsTheActionUntilAnswered) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->dirty = true;
  ASSERT_TRUE(f.app->guard_dirty(pending::Open{}));
  for (int i = 0; i < 3; ++i) f.frame();
  ASSERT_TRUE(f.app->dialogs.pending_action.has_value());
  EXPECT_TRUE(std::holds_alternative<pending::Open>(*f.app->dialogs.pending_action));
  ImGuiWindow* window = ImGui::FindWindowByName("Unsaved changes###dirty_dialog");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Size.x, 380.0f);
  EXPECT_EQ(window->Size.y, 120.0f);
  EXPECT_TRUE(window->WasActive);
}

TEST(ProjectDialogs, MessageAndQuestionShowTogetherMessageFirst) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->dirty = true;
  f.app->message = Message{"Note", "text"};
  (void)f.app->guard_dirty(pending::Quit{});
  f.frame();
  ImGuiWindow* message = ImGui::FindWindowByName("Note##message");
  ImGuiWindow* question = ImGui::FindWindowByName("Unsaved changes###dirty_dialog");
  ASSERT_NE(message, nullptr);
  ASSERT_NE(question, nullptr);
  EXPECT_LT(message->BeginOrderWithinContext, question->BeginOrderWithinContext);
}

TEST(ProjectDialogs, StartScreenClosesWithEscape) {
  test::AppFixture f;
  ASSERT_TRUE(f.app->splash.show);
  f.frame();
  EXPECT_NE(ImGui::FindWindowByName("splash_screen"), nullptr);
  // The start screen reads Escape from the frame's input, as the window delivers it.
  f.host.frame_input.events.push_back(InputEvent::key_press(Key::Escape));
  f.frame();
  EXPECT_FALSE(f.app->splash.show);
}

TEST(ProjectDialogs, NewProjectLevelsFollowTheBounds) {
  struct Case {
    int16_t min, max, flat, sea;
    int16_t flat_after, sea_after;
  };
  const Case cases[] = {
      {-64, 256, 60, 300, 60, 256},     // a lower max pulls the sea level down
      {-64, 320, -100, 62, -64, 62},    // a higher min lifts the ground height
      {100, 50, 0, 200, 100, 100},      // max below min: both meet at min
  };
  for (const Case& c : cases) {
    NewProjectSettings s;
    s.min_height = c.min;
    s.max_height = c.max;
    s.flat_height = c.flat;
    s.sea_level = c.sea;
    clamp_new_project_levels(s);
    EXPECT_EQ(s.flat_height, c.flat_after);
    EXPECT_EQ(s.sea_level, c.sea_after);
  }
}

TEST(ProjectDialogs, NewProjectDialogOpensWithItsDefaultsAndCreateWaitsForNoWorldJob) {
  test::AppFixture f;
  const NewProjectSettings d = f.app->default_new_project_settings();
  EXPECT_EQ(d.name, "Untitled terrain");
  EXPECT_EQ(std::tie(d.width, d.length), std::make_tuple(uint64_t{1024}, uint64_t{1024}));
  EXPECT_EQ(std::tie(d.min_height, d.max_height, d.flat_height, d.sea_level),
            std::make_tuple(int16_t{-64}, int16_t{320}, int16_t{60}, int16_t{62}));
  EXPECT_EQ(d.terrain, TerrainKind::Default);

  f.app->splash.show = false;
  f.app->new_project_window.dialog = d;
  f.frame();  // drawn without an answer: stays open
  EXPECT_TRUE(f.app->new_project_window.dialog.has_value());

  auto release = std::make_shared<std::atomic<bool>>(false);
  WorldJob edit;
  edit.kind = 1;
  edit.started_from = f.app->project;
  edit.job = Job<std::shared_ptr<core::TerrainProject>>::start(
      [release](io::Progress&) -> Result<std::shared_ptr<core::TerrainProject>> {
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Error::other("stopped");
      });
  f.app->jobs.world = std::move(edit);
  f.app->answer_new_project(true, false);
  EXPECT_FALSE(f.app->new_project_window.dialog.has_value()) << "Create closes the dialog";
  EXPECT_EQ(f.app->jobs.world->kind, 1) << "nothing started beside the running world edit";
  *release = true;
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.world.has_value(); }));

  f.app->new_project_window.dialog = d;
  f.app->answer_new_project(false, true);
  EXPECT_FALSE(f.app->new_project_window.dialog.has_value());
  EXPECT_FALSE(f.app->jobs.world.has_value()) << "Cancel starts nothing";
  f.app->new_project_window.dialog = d;
  f.app->answer_new_project(true, true);
  ASSERT_TRUE(f.app->jobs.world.has_value()) << "confirm wins over cancel";
  EXPECT_EQ(f.app->jobs.world->kind, kWorldJobNewProject);
}

TEST(ProjectDialogs, ClosingTheUnsavedChangesWindowCancels) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->dirty = true;
  (void)f.app->guard_dirty(pending::Open{});
  f.frame();
  f.frame();
  ImGuiWindow* window = ImGui::FindWindowByName("Unsaved changes###dirty_dialog");
  ASSERT_NE(window, nullptr);
  // The title bar's close button: one font size square at its right end.
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImRect bar = window->TitleBarRect();
  const float size = ImGui::GetFontSize();
  f.gui.io().MousePos = ImVec2(bar.Max.x - style.FramePadding.x - size * 0.5f, bar.Min.y + style.FramePadding.y + size * 0.5f);
  f.frame();
  f.gui.io().MouseDown[0] = true;
  f.frame();
  f.gui.io().MouseDown[0] = false;
  f.frame();
  EXPECT_FALSE(f.app->dialogs.pending_action.has_value()) << "closing is Cancel";
  EXPECT_TRUE(f.app->dirty);
  EXPECT_EQ(f.services->open_pickers, 0);
}

}  // namespace
}  // namespace quarrend::app
