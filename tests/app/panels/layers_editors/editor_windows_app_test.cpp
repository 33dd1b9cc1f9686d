// The layer editor windows as the application's dialog pass draws them.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/panels/layers_editors/layer_editor.hpp"
#include "support/app_fixture.hpp"
#include "support/window_clicks.hpp"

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

// The block fields suggest the blocks the application's provider knows, and a single-block layer
// takes its block's colour from the provider's record.
TEST(LayerEditorWindows, TheBlockFieldsSuggestTheProvidersBlocks) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.frame();
  ASSERT_FALSE(f.app->project->materials.empty());
  f.app->project_mut()->materials[0].blocks.at(0).block = "minecraft:";
  f.app->dialogs.layer_editors.material_editor = edit_target::Project{0};
  f.frame();
  f.frame();
  ASSERT_TRUE(test::click_named(f, "name")) << "the material's block name field";
  f.gui.io().AddInputCharactersUTF8("cobbl");
  f.frame();
  f.frame();
  EXPECT_TRUE(widgets::find_named("suggestions")) << "the list opens under the field";
  ASSERT_TRUE(test::click_named(f, "cobblestone")) << "a block of the built-in source";
  const core::Material& m = f.app->project->materials[0];
  EXPECT_EQ(m.blocks.at(0).block, "minecraft:cobblestone");
  const std::optional<core::color::Lab> cobble = layers_editors::block_lab(*f.app->block_provider, m.blocks[0].block);
  ASSERT_TRUE(cobble);
  EXPECT_EQ(m.color, core::color::lab_to_srgb(*cobble)) << "the one-block material takes the block's colour";

  const render::block_textures::BlockColors& colors = f.app->block_provider->block_colors();
  ASSERT_FALSE(colors.empty());
  const auto& [id, lab] = colors.front();
  EXPECT_EQ(layers_editors::block_lab(*f.app->block_provider, id), (core::color::Lab{lab[0], lab[1], lab[2]}));
  EXPECT_FALSE(layers_editors::block_lab(*f.app->block_provider, "nomod:no_such_block"));
  const layers_editors::BlockCatalogue c = layers_editors::block_catalogue(*f.app->block_provider);
  EXPECT_EQ(c.ids, f.app->block_provider->all_ids());
  ASSERT_EQ(c.colored_ids.size(), colors.size());
  EXPECT_EQ(c.colored_ids.front(), id);
}

}  // namespace
}  // namespace quarrend::app
