#include <gtest/gtest.h>
#include <imgui_internal.h>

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

}  // namespace
}  // namespace quarrend::app
