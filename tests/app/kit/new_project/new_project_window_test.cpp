// The New Project window: its grids wide enough for their values, and the sizes typed as
// numbers.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

// The tables drawn in a window.
std::vector<ImGuiTable*> tables_of(ImGuiWindow* window) {
  std::vector<ImGuiTable*> out;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
    ImGuiTable* table = g.Tables.TryGetMapData(i);
    if (table != nullptr && table->OuterWindow == window) out.push_back(table);
  }
  return out;
}

TEST(NewProjectWindow, EveryControlIsWideEnoughToShowItsValue) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->new_project_window.dialog = f.app->default_new_project_settings();
  f.app->new_project_window.dialog->min_height = -2032;  // the widest bound
  for (int i = 0; i < 3; ++i) f.frame();  // the window sizes itself over its first frames
  ImGuiWindow* window = ImGui::FindWindowByName("New Project###new_project");
  ASSERT_NE(window, nullptr);
  const std::vector<ImGuiTable*> tables = tables_of(window);
  ASSERT_EQ(tables.size(), 4u) << "name, size, bounds and terrain grids";
  // A combo showing "-2032" beside its arrow, a slider showing "65536".
  const ImGuiStyle& style = ImGui::GetStyle();
  const float needed = ImGui::CalcTextSize("-2032").x + 2 * style.FramePadding.x + ImGui::GetFrameHeight();
  for (ImGuiTable* table : tables) {
    ASSERT_EQ(table->ColumnsCount, 2);
    EXPECT_GE(table->Columns[1].WidthGiven, needed) << "grid " << table->ID;
    EXPECT_EQ(table->Columns[0].WidthGiven, tables[0]->Columns[0].WidthGiven) << "the grids' labels line up";
  }
}

TEST(NewProjectWindow, TheSizesCanBeTypedAfterADoubleClickOrACtrlClick) {
  struct Case {
    const char* what;
    bool ctrl;
    int presses;
  };
  const Case cases[] = {{"double-click", false, 2}, {"Ctrl+click", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::AppFixture f;
    ImGuiIO& io = f.gui.io();
    use_glfw_key_codes(io);
    f.app->splash.show = false;
    f.app->new_project_window.dialog = f.app->default_new_project_settings();
    for (int i = 0; i < 3; ++i) f.frame();
    const std::optional<widgets::NamedControl> width = widgets::find_named("Width");
    ASSERT_TRUE(width.has_value());
    // Three quarters along: a press there drags the value far from 1024.
    io.MousePos = ImVec2(width->min.x + (width->max.x - width->min.x) * 0.75f, (width->min.y + width->max.y) * 0.5f);
    f.frame();
    io.KeyCtrl = c.ctrl;
    io.KeysDown[GLFW_KEY_LEFT_CONTROL] = c.ctrl;
    for (int k = 0; k < c.presses; ++k) {
      io.MouseDown[0] = true;
      f.frame();
      io.MouseDown[0] = false;
      f.frame();
    }
    io.KeyCtrl = false;
    io.KeysDown[GLFW_KEY_LEFT_CONTROL] = false;
    ASSERT_TRUE(f.app->new_project_window.dialog);
    EXPECT_EQ(f.app->new_project_window.dialog->width, 1024u) << "the field starts from the value shown";
    EXPECT_TRUE(io.WantTextInput) << "the slider became a text field";
    // The field starts with its number selected: typing replaces it.
    for (const char ch : std::string("3000")) {
      io.AddInputCharacter(static_cast<unsigned>(ch));
      f.frame();
    }
    io.KeysDown[GLFW_KEY_ENTER] = true;
    f.frame();
    io.KeysDown[GLFW_KEY_ENTER] = false;
    f.frame();
    ASSERT_TRUE(f.app->new_project_window.dialog) << "Enter in the field does not create the project";
    EXPECT_EQ(f.app->new_project_window.dialog->width, 3072u) << "3000 typed, rounded up to a multiple of 512";
    EXPECT_EQ(f.app->new_project_window.dialog->length, 1024u);
  }
}

}  // namespace
}  // namespace quarrend::app
