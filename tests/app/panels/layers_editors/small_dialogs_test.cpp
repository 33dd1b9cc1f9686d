#include "app/panels/layers_editors/small_dialogs.hpp"

#include <gtest/gtest.h>

#include "editor_frame.hpp"

namespace quarrend::app::layers_editors {
namespace {

using test_frame::EditorFixture;

core::Material stone_and_dirt() {
  core::Material m = core::Material::solid("Rock", {1, 2, 3}, "minecraft:stone");
  m.blocks.push_back({"minecraft:dirt", 1.0f, {}});
  return m;
}

TEST(SmoothConfigDialog, ResetRedrawsAProjectMapOnceEvenWithDefaultValues) {
  struct Case {
    const char* what;
    LayerEditTarget target;
    bool redraw;
    bool dirty;
    bool library_changed;
  };
  for (const Case& c : {Case{"project material", edit_target::Project{0}, true, true, false},
                        Case{"library material", edit_target::Library{}, false, false, true}}) {
    EditorFixture f;
    f.project().materials = {stone_and_dirt()};
    f.library = core::ExportedLayer{stone_and_dirt()};
    f.editors.smooth_cfg_request = SmoothConfigRequest{core::LayerCat::Material, c.target};
    f.settle();
    ASSERT_TRUE(f.click("smooth_reset")) << c.what;
    EXPECT_EQ(f.renderer.dirty_rect.has_value(), c.redraw) << c.what;
    if (c.redraw) {
      EXPECT_EQ(*f.renderer.dirty_rect, (render::CellRect{0, 0, 7, 5}));
    }
    EXPECT_EQ(f.ctx.dirty, c.dirty) << c.what;
    EXPECT_EQ(f.library_changed, c.library_changed) << c.what;
    f.renderer.dirty_rect.reset();
    f.frame();
    EXPECT_FALSE(f.renderer.dirty_rect.has_value()) << "once: " << c.what;
  }
}

TEST(SmoothConfigDialog, ResetWritesTheDefaultsAndStepsStayWithinOneToSixteen) {
  EditorFixture f;
  core::GroundCover c;
  c.smooth_prop = "height";
  c.smooth_steps = 3;
  f.project().ground_covers = {c};
  f.editors.smooth_cfg_request = SmoothConfigRequest{core::LayerCat::Cover, edit_target::Project{0}};
  f.settle();
  ASSERT_TRUE(f.click("smooth_reset"));
  EXPECT_EQ(f.project().ground_covers[0].smooth_prop, "layers");
  EXPECT_EQ(f.project().ground_covers[0].smooth_steps, 8);
  for (const float dx : {-2000.0f, 2000.0f}) {
    ASSERT_TRUE(f.w.drag("smooth_steps", dx));
    EXPECT_EQ(f.project().ground_covers[0].smooth_steps, dx < 0 ? 1 : 16);
    for (int i = 0; i < 30; ++i) f.frame();  // the next press is no double click
  }
}

TEST(SmoothConfigDialog, ARequestForAMissingLayerClosesSilently) {
  EditorFixture f;
  f.editors.smooth_cfg_request = SmoothConfigRequest{core::LayerCat::Cover, edit_target::Project{4}};
  f.frame();
  EXPECT_FALSE(f.editors.smooth_cfg_request.has_value());
  f.editors.smooth_cfg_request = SmoothConfigRequest{core::LayerCat::Material, edit_target::Library{}};
  f.library = core::ExportedLayer{core::GroundCover{}};
  f.frame();
  EXPECT_FALSE(f.editors.smooth_cfg_request.has_value()) << "a library entry of another kind";
}

TEST(BlockPropsDialog, DeletingTheRowInTheEditorClosesTheDialogOnTheNextFrame) {
  EditorFixture f;
  f.project().materials = {stone_and_dirt()};
  f.editors.material_editor = edit_target::Project{0};
  f.settle();
  ASSERT_TRUE(f.click("properties", 1));
  ASSERT_TRUE(f.editors.block_props_request.has_value());
  f.frame();
  EXPECT_TRUE(f.shown("No properties."));
  f.project().materials[0].blocks.pop_back();  // as the row's delete cross does
  f.frame();
  EXPECT_FALSE(f.editors.block_props_request.has_value());
}

TEST(BlockPropsDialog, OnlyACoverRowOffersTheHeightDrivenValue) {
  for (const core::LayerCat cat : {core::LayerCat::Cover, core::LayerCat::Material}) {
    EditorFixture f;
    const core::BlockProperty number{"age", core::PropType::Number, false, false, "3", 0, 7};
    core::GroundCover c;
    c.blocks = {{"minecraft:wheat", 1.0f, {number}}};
    f.project().ground_covers = {c};
    core::Material m = stone_and_dirt();
    m.blocks[0].properties = {number};
    f.project().materials = {m};
    f.editors.block_props_request = BlockPropsRequest{cat, edit_target::Project{0}, 0};
    f.settle();
    ASSERT_TRUE(f.click("prop_mode#0"));
    f.frame();
    EXPECT_TRUE(f.shown("fixed"));
    EXPECT_EQ(f.shown("height"), cat == core::LayerCat::Cover);
  }
}

TEST(BlockPropsDialog, ABusyProjectShowsNoEditableRows) {
  EditorFixture f;
  f.project().materials = {stone_and_dirt()};
  const std::shared_ptr<core::TerrainProject> job = f.ctx.project;
  f.editors.block_props_request = BlockPropsRequest{core::LayerCat::Material, edit_target::Project{0}, 1};
  f.settle();
  EXPECT_TRUE(f.editors.block_props_request.has_value());
  EXPECT_FALSE(f.shown("+ property"));
}

TEST(BiomeEditor, EditsTheBiomeAndSaltsItsIdEditorByTarget) {
  EXPECT_EQ(biome_id_salt(edit_target::Library{}), 999u);
  EXPECT_EQ(biome_id_salt(edit_target::Project{0}), 1000u);
  EXPECT_EQ(biome_id_salt(edit_target::Project{5}), 1005u);

  EditorFixture f;
  f.project().biome_defs = {{"Plains", "minecraft:plains", {1, 2, 3}}};
  f.editors.biome_editor = edit_target::Project{0};
  f.settle();
  ASSERT_TRUE(f.click("layer_name"));
  f.key(ImGuiKey_End);
  f.type("!");
  EXPECT_EQ(f.project().biome_defs[0].name, "Plains!");
  EXPECT_TRUE(f.ctx.dirty);
  ASSERT_TRUE(f.click("name"));  // the id editor's name part
  f.key(ImGuiKey_End);
  f.type("2");
  EXPECT_EQ(f.project().biome_defs[0].id, "minecraft:plains2");
  ASSERT_TRUE(f.close("Edit biome"));
  EXPECT_FALSE(f.editors.biome_editor.has_value());
  EXPECT_EQ(f.flushes, 1);

  f.editors.biome_editor = edit_target::Project{3};
  f.frame();
  EXPECT_FALSE(f.editors.biome_editor.has_value()) << "a biome that is gone closes the window";
}

}  // namespace
}  // namespace quarrend::app::layers_editors
