// The layer editor windows as the application's dialog pass draws them.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

bool window_shown(const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w && w->WasActive;
}

TEST(LayerEditorWindows, TheDialogPassDrawsEachOpenEditorAndSmallDialog) {
  test::AppFixture f;
  f.frame();
  ASSERT_FALSE(f.app->project->materials.empty());
  ASSERT_FALSE(f.app->project->biome_defs.empty());
  LayerEditors& e = f.app->dialogs.layer_editors;
  e.material_editor = edit_target::Project{0};
  e.biome_editor = edit_target::Project{0};
  e.smooth_cfg_request = SmoothConfigRequest{core::LayerCat::Material, edit_target::Project{0}};
  e.block_props_request = BlockPropsRequest{core::LayerCat::Material, edit_target::Project{0}, 0};
  f.frame();
  f.frame();
  EXPECT_TRUE(window_shown("###layer_editor_material"));
  EXPECT_TRUE(window_shown("Edit biome"));
  EXPECT_TRUE(window_shown("###smooth_cfg_dialog"));
  EXPECT_TRUE(window_shown("###block_props_dialog"));
  EXPECT_FALSE(window_shown("###layer_editor_cover"));
}

}  // namespace
}  // namespace quarrend::app
