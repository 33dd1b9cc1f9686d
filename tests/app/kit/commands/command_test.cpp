#include "app/kit/commands/command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kit/commands/tool_def.hpp"

namespace quarrend::app {
namespace {

using K = Command::Kind;

TEST(Command, AllHoldsFortyCommandsWithTheirIdsLabelsAndGroupsInOrder) {
  struct Row {
    std::string_view id, label, group;
  };
  const std::vector<Row> expected = {
      {"file.new", "menu.new", "menu.file"},
      {"file.open", "menu.open", "menu.file"},
      {"file.save", "menu.save", "menu.file"},
      {"file.save_as", "menu.save_as", "menu.file"},
      {"file.quit", "menu.quit", "menu.file"},
      {"export.map", "menu.export_minecraft", "menu.export_map"},
      {"export.heightmap", "menu.export_heightmap", "menu.export_map"},
      {"export.colormap", "menu.export_colormap", "menu.export_map"},
      {"edit.undo", "menu.undo", "menu.edit"},
      {"edit.redo", "menu.redo", "menu.edit"},
      {"edit.preferences", "menu.preferences", "menu.file"},
      {"edit.world", "menu.edit_world", "menu.edit"},
      {"view.fullscreen", "menu.fullscreen", "menu.view"},
      {"view.theme", "menu.theme_dark", "menu.view"},
      {"view.show_3d", "menu.show_3d_view", "menu.view"},
      {"view.show_fov", "menu.show_fov_view", "menu.view"},
      {"view.show_minimap", "menu.show_minimap", "menu.view"},
      {"view.show_nodes", "menu.show_nodes_panel", "menu.view"},
      {"view.show_render_settings", "menu.show_render_settings", "menu.view"},
      {"view.library", "menu.view_library", "menu.view"},
      {"view.sources", "menu.mods_and_texturepack", "menu.view"},
      {"", "render.recenter_2d", "tab.render_settings"},
      {"", "render.recenter_3d", "tab.render_settings"},
      {"", "render.recenter_fov", "tab.render_settings"},
      {"import.heightmap", "menu.import_heightmap", "menu.import"},
      {"import.worldpainter", "menu.import_worldpainter", "menu.import"},
      {"import.colormap", "menu.import_colormap", "menu.import"},
      {"import.jar", "menu.import_jar", "menu.import"},
      {"import.texture_pack", "menu.import_texture_pack", "menu.import"},
      {"import.layers", "menu.import_layers", "menu.import"},
      {"import.project_layers", "menu.import_project_layers", "menu.import"},
      {"import.schematics", "menu.import_schematics", "menu.import"},
      {"import.models", "menu.import_models", "menu.import"},
      {"help.about", "menu.about", "menu.help"},
      {"help.documentation", "menu.documentation", "menu.help"},
      {"help.report_bug", "menu.report_bug", "menu.help"},
      {"help.donate", "menu.donate", "menu.help"},
      {"help.reset_layout", "menu.reset_layout", "menu.help"},
      {"help.reset_options", "menu.reset_options", "menu.help"},
      {"help.keybindings", "menu.keybindings", "menu.help"},
  };
  ASSERT_EQ(Command::ALL.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Command& c = Command::ALL[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(c.action_id().value_or(""), expected[i].id);
    EXPECT_EQ(c.label_key(), expected[i].label);
    EXPECT_EQ(c.group_key(), expected[i].group);
  }
  EXPECT_EQ(Command::ALL[21], Command::recenter(RecenterView::View2d));
  EXPECT_EQ(Command::ALL[23], Command::recenter(RecenterView::ViewFov));
  EXPECT_EQ(Command::ALL[24].kind, K::ImportHeightmap);
  for (const Command& c : Command::ALL) {
    EXPECT_NE(c.kind, K::RenderToggle);
    EXPECT_NE(c.kind, K::Tool);
    EXPECT_NE(c.kind, K::ClearCategory);
  }
}

TEST(Command, RenderTogglesCarryTheirIdsAndLabels) {
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"toggle.block_textures", "render.toggle_block_textures"}, {"toggle.grid", "render.toggle_grid"},
      {"toggle.contours", "render.toggle_contours"},             {"toggle.axes", "render.show_axes"},
      {"toggle.compass", "render.compass"},                      {"toggle.view_points", "render.view_points"},
      {"toggle.move_speed", "render.move_speed_slider"},         {"toggle.fov_slider", "render.fov_slider"},
      {"toggle.spawn", "render.show_spawn"},                     {"toggle.debug_overlay", "render.debug_overlay"},
  };
  for (size_t t = 0; t < kRenderToggleCount; ++t) {
    const Command c = Command::render_toggle(static_cast<RenderToggle>(t));
    EXPECT_EQ(c.action_id(), expected[t].first);
    EXPECT_EQ(c.label_key(), expected[t].second);
    EXPECT_EQ(c.group_key(), "tab.render_settings");
  }
}

TEST(Command, ToolCommandsTakeTheirWordsByToolNumber) {
  const std::vector<std::string_view> ids = {
      "tool.raise",  "tool.smooth",      "tool.flatten",      "tool.paint", "tool.spray",      "tool.eyedropper",
      "tool.flood_fill", "tool.sponge",  "tool.global_paint", "tool.erosion", "tool.spawn_point", "tool.ruler",
      "tool.river",  "tool.curve",       "tool.select",       "tool.eraser", "tool.place_object", "tool.hand",
      "tool.annotation", "tool.overlay", "tool.symmetry"};
  for (uint8_t n = 0; n < kToolCount; ++n) {
    const Command c = Command::tool(n);
    EXPECT_EQ(c.action_id(), ids[n]);
    EXPECT_EQ(c.label_key(), tool_def(n).name_key);
    EXPECT_EQ(c.group_key(), "tab.tools");
  }
  EXPECT_EQ(Command::tool(4).label_key(), "tool_name.spray_can");
  EXPECT_EQ(Command::tool(8).label_key(), "tool_name.global_painter");
}

TEST(Command, ClearCategoryHasOneLabelAndNoId) {
  for (uint64_t i = 0; i < kLayerCategoryKeys.size(); ++i) {
    const Command c = Command::clear_category(i);
    EXPECT_EQ(c.label_key(), "layer.cat_clear_map");
    EXPECT_EQ(c.group_key(), "tab.layers");
    EXPECT_FALSE(c.action_id());
  }
  EXPECT_FALSE(Command::recenter(RecenterView::View3d).action_id());
}

}  // namespace
}  // namespace quarrend::app
