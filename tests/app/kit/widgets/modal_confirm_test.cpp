#include "app/kit/widgets/modal_confirm.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/gui_harness.hpp"

namespace quarrend::app::widgets {
namespace {

// One frame with a question (and an optional second one and a text field after them).
struct Confirm {
  Confirm() { use_glfw_key_codes(gui.io()); }
  std::optional<bool> frame(bool enter, bool ctrl = false, const char* title = "Sure?") {
    // ImGui takes the key state at the start of a frame: one frame with the key up, then one that
    // starts with it down.
    gui.new_frame();
    gui.end_frame();
    const int key = ImGui::GetKeyIndex(ImGuiKey_Enter);
    gui.io().KeysDown[key] = enter;
    gui.io().KeyCtrl = ctrl;
    gui.new_frame();
    std::optional<bool> answer = modal_confirm(title, [] { ImGui::TextUnformatted("body"); }, "Yes", "No");
    if (second) second_answer = modal_confirm("Other?", nullptr, "Yes", "No");
    later_saw_enter = ImGui::IsKeyPressed(key, false);
    gui.end_frame();
    gui.io().KeysDown[key] = false;
    gui.io().KeyCtrl = false;
    return answer;
  }
  test::HeadlessGui gui;
  bool second = false;
  std::optional<bool> second_answer;
  bool later_saw_enter = false;
};

TEST(ModalConfirm, EnterAnswersYesAndNoLaterWidgetSeesIt) {
  Confirm c;
  EXPECT_EQ(c.frame(false), std::nullopt);
  EXPECT_EQ(c.frame(true), std::optional<bool>(true));
  EXPECT_FALSE(c.later_saw_enter);
  EXPECT_EQ(c.frame(true, true), std::nullopt) << "Ctrl+Enter does not answer";
  EXPECT_TRUE(c.later_saw_enter);
}

TEST(ModalConfirm, TheFirstQuestionDrawnTakesTheEnter) {
  Confirm c;
  c.second = true;
  EXPECT_EQ(c.frame(true), std::optional<bool>(true));
  EXPECT_EQ(c.second_answer, std::nullopt);
}

TEST(ModalConfirm, FirstPlacementIsTheContentCentreMinusTheOffset) {
  Confirm c;
  (void)c.frame(false, false, "Placed?");
  ImGuiWindow* w = ImGui::FindWindowByName("Placed?");
  ASSERT_NE(w, nullptr);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  EXPECT_EQ(w->Pos.x, vp->WorkPos.x + vp->WorkSize.x * 0.5f - kConfirmOffsetX);
  EXPECT_EQ(w->Pos.y, vp->WorkPos.y + vp->WorkSize.y * 0.5f - kConfirmOffsetY);
}

TEST(ModalConfirm, AWrappedBodyBreaksAtTheWrapWidthAndAShortOneKeepsTheWindowNarrow) {
  test::HeadlessGui gui;
  const std::string spaced = [&] {
    std::string text;
    for (int i = 0; i < 80; ++i) text += "word ";
    return text;
  }();
  struct Case {
    const char* title;
    std::string text;
    bool wide;
  };
  for (const Case& c : {Case{"Long?", spaced, true}, Case{"Short?", "Sure.", false}}) {
    for (int frame = 0; frame < 3; ++frame) {  // auto-resize settles over the first frames
      gui.new_frame();
      (void)modal_confirm(c.title, [&] { ImGui::TextWrapped("%s", c.text.c_str()); }, "Yes", "No");
      gui.end_frame();
    }
    ImGuiWindow* w = ImGui::FindWindowByName(c.title);
    ASSERT_NE(w, nullptr);
    const float wrap = kConfirmWrapWidth * px_per_point();
    if (c.wide) {
      EXPECT_GE(w->ContentSize.x, wrap * 0.9f) << c.title;
      EXPECT_LE(w->ContentSize.x, wrap + 1.0f) << c.title;
    } else {
      EXPECT_LT(w->ContentSize.x, wrap * 0.5f) << c.title;
    }
  }
}

TEST(ModalConfirm, TheTitleBarCloseAnswersNo) {
  Confirm c;
  (void)c.frame(false, false, "Close me?");
  ImGuiWindow* w = ImGui::FindWindowByName("Close me?");
  ASSERT_NE(w, nullptr);
  // A click on the close button of the title bar (placed as the window is now): hover, press, release.
  std::optional<bool> answer;
  for (bool down : {false, false, true, false}) {
    const ImGuiStyle& style = ImGui::GetStyle();
    c.gui.io().MousePos = ImVec2(w->Pos.x + w->Size.x - style.FramePadding.x - ImGui::GetFontSize() * 0.5f,
                                 w->Pos.y + style.FramePadding.y + ImGui::GetFontSize() * 0.5f);
    c.gui.io().MouseDown[0] = down;
    c.gui.new_frame();
    answer = modal_confirm("Close me?", nullptr, "Yes", "No");
    c.gui.end_frame();
    if (answer) break;
  }
  EXPECT_EQ(answer, std::optional<bool>(false));
}

}  // namespace
}  // namespace quarrend::app::widgets
