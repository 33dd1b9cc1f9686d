#include "app/kit/keymap/action.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quarrend::app {
namespace {

std::vector<std::string> tokens(std::span<const Binding> list) {
  std::vector<std::string> out;
  for (const Binding& b : list) out.push_back(b.token());
  return out;
}

Action by_id(std::string_view id) {
  const auto a = Action::from_id(id);
  EXPECT_TRUE(a) << id;
  return a.value_or(Action(InputAction::Cancel));
}

TEST(Action, AllHolds102ActionsInDisplayOrder) {
  const std::vector<std::string_view> expected = {
      "global.command_palette", "global.recenter_view", "global.cancel", "global.temp_hand",
      "file.new", "file.open", "file.save", "file.save_as", "file.quit", "export.map", "export.heightmap",
      "export.colormap", "edit.undo", "edit.redo", "edit.preferences", "edit.world", "view.fullscreen",
      "view.theme", "view.show_3d", "view.show_fov", "view.show_minimap", "view.show_nodes",
      "view.show_render_settings", "view.library", "view.sources", "import.heightmap", "import.worldpainter",
      "import.colormap", "import.jar", "import.texture_pack", "import.layers", "import.project_layers",
      "import.schematics", "import.models", "help.about", "help.documentation", "help.report_bug",
      "help.donate", "help.reset_layout", "help.reset_options", "help.keybindings",
      "toggle.block_textures", "toggle.grid", "toggle.contours", "toggle.axes", "toggle.compass",
      "toggle.view_points", "toggle.move_speed", "toggle.fov_slider", "toggle.spawn", "toggle.debug_overlay",
      "tool.hand", "tool.raise", "tool.smooth", "tool.flatten", "tool.erosion", "tool.paint", "tool.spray",
      "tool.eraser", "tool.eyedropper", "tool.flood_fill", "tool.sponge", "tool.global_paint",
      "tool.spawn_point", "tool.ruler", "tool.symmetry", "tool.select", "tool.river", "tool.curve",
      "tool.place_object", "tool.annotation", "tool.overlay",
      "view.orbit_3d", "view.pan_3d", "view.zoom_3d_in", "view.zoom_3d_out", "view.pan_2d", "view.zoom_2d_in",
      "view.zoom_2d_out", "view.nodes_zoom_in", "view.nodes_zoom_out", "view.preview_zoom_in",
      "view.preview_zoom_out", "view.nodes_pan", "view.preview_pan", "view.preview_orbit",
      "fps.forward", "fps.back", "fps.strafe_left", "fps.strafe_right", "fps.ascend", "fps.scroll_forward",
      "fps.scroll_back", "nodes.delete", "tool.brush_primary", "tool.brush_secondary", "tool.apply",
      "tool.delete", "tool.rotate", "tool.transform", "library.back", "library.forward"};
  const std::vector<Action> all = Action::all();
  ASSERT_EQ(all.size(), 102u);
  ASSERT_EQ(expected.size(), 102u);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].id(), expected[i]) << i;
}

TEST(Action, CategoriesRanksScopesAndLabels) {
  struct Case {
    std::string_view id, label, category;
    uint8_t rank;
    ConflictScope scope;
  };
  using CS = ConflictScope;
  const Case cases[] = {
      {"global.cancel", "action.cancel", "keymap.cat_global", 0, CS::Global},
      {"file.save", "menu.save", "menu.file", 1, CS::Global},
      {"edit.preferences", "menu.preferences", "menu.file", 1, CS::Global},
      {"edit.undo", "menu.undo", "menu.edit", 2, CS::Global},
      {"view.theme", "menu.theme_dark", "menu.view", 3, CS::Global},
      {"import.jar", "menu.import_jar", "menu.import", 4, CS::Global},
      {"export.map", "menu.export_minecraft", "menu.export_map", 5, CS::Global},
      {"help.keybindings", "menu.keybindings", "menu.help", 6, CS::Global},
      {"tool.spray", "tool_name.spray_can", "tab.tools", 7, CS::Global},
      {"tool.apply", "action.apply", "tab.tools", 7, CS::ToolInput},
      {"view.zoom_2d_in", "action.zoom_in", "tab.view_2d", 8, CS::View2d},
      {"view.pan_3d", "action.pan_3d", "tab.view_3d", 9, CS::View3d},
      {"fps.ascend", "action.fps_ascend", "tab.view_fov", 10, CS::FirstPerson},
      {"nodes.delete", "action.nodes_delete", "tab.node_editor", 11, CS::NodeEditor},
      {"view.nodes_pan", "action.nodes_pan", "tab.node_editor", 11, CS::NodeEditor},
      {"toggle.grid", "render.toggle_grid", "tab.render_settings", 12, CS::Global},
      {"view.preview_orbit", "action.preview_orbit", "keymap.cat_preview", 13, CS::Previews},
      {"library.back", "action.library_back", "library.title", 14, CS::Library},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Action a = by_id(c.id);
    EXPECT_EQ(a.label_key(), c.label);
    EXPECT_EQ(a.category_key(), c.category);
    EXPECT_EQ(a.category_rank(), c.rank);
    EXPECT_EQ(a.conflict_scope(), c.scope);
  }
  EXPECT_EQ(category_rank("tab.layers"), 15);
}

TEST(Action, DefaultBindingsKeepTheirOrder) {
  struct Case {
    std::string_view id;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"global.command_palette", {"F1", "Ctrl+Shift+P"}},
      {"global.recenter_view", {}},
      {"global.temp_hand", {"Space"}},
      {"file.new", {"Ctrl+N"}},
      {"export.map", {"Ctrl+E"}},
      {"edit.redo", {"Ctrl+Y", "Ctrl+Shift+Z"}},
      {"view.fullscreen", {"F11"}},
      {"file.save_as", {}},
      {"toggle.grid", {}},
      {"tool.raise", {}},
      {"view.pan_3d", {"Shift+Mouse:Middle"}},
      {"view.zoom_3d_out", {"WheelDown"}},
      {"view.preview_pan", {"Mouse:Middle", "Mouse:Right"}},
      {"fps.forward", {"W", "Z", "Up"}},
      {"fps.strafe_left", {"A", "Q", "Left"}},
      {"tool.delete", {"Delete", "Backspace"}},
      {"tool.transform", {"Ctrl+T"}},
      {"library.forward", {"Mouse:Extra2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(by_id(c.id).default_bindings()), c.tokens) << c.id;
}

TEST(Action, RecenterAndCategoryCommandsAreNotActions) {
  EXPECT_FALSE(Action(Command::recenter(RecenterView::View2d)).id());
  EXPECT_FALSE(Action(Command::clear_category(3)).id());
  std::set<std::string_view> ids;
  for (const Action& a : Action::all()) ids.insert(*a.id());
  EXPECT_EQ(ids.size(), 102u);  // ids are unique
  EXPECT_FALSE(Action::from_id("view.recenter"));
  EXPECT_FALSE(Action::from_id(""));
}

}  // namespace
}  // namespace quarrend::app
