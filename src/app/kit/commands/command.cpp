#include "app/kit/commands/command.hpp"

#include <cassert>

#include "app/kit/commands/tool_def.hpp"

namespace quarrend::app {
namespace {

using K = Command::Kind;

struct KindText {
  std::string_view id;  // empty: no action id
  std::string_view label_key;
  std::string_view group_key;
};

// By kind number; the payload kinds take their id and label from the tables below.
constexpr std::array<KindText, 41> kKinds = {{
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
    {"", "", "tab.render_settings"},  // RenderToggle
    {"", "", "tab.render_settings"},  // Recenter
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
    {"", "", "tab.tools"},                              // Tool
    {"", "layer.cat_clear_map", "tab.layers"},          // ClearCategory
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, kRenderToggleCount> kToggles = {{
    {"toggle.block_textures", "render.toggle_block_textures"},
    {"toggle.grid", "render.toggle_grid"},
    {"toggle.contours", "render.toggle_contours"},
    {"toggle.axes", "render.show_axes"},
    {"toggle.compass", "render.compass"},
    {"toggle.view_points", "render.view_points"},
    {"toggle.move_speed", "render.move_speed_slider"},
    {"toggle.fov_slider", "render.fov_slider"},
    {"toggle.spawn", "render.show_spawn"},
    {"toggle.debug_overlay", "render.debug_overlay"},
}};

constexpr std::array<std::string_view, 3> kRecenterLabels = {"render.recenter_2d", "render.recenter_3d",
                                                             "render.recenter_fov"};

// The action id of each tool number; two words differ from the tools' own ids ("spray",
// "global_paint"), and only the ids are stored in keybindings.json.
constexpr std::array<std::string_view, kToolCount> kToolActionIds = {
    "tool.raise",      "tool.smooth",       "tool.flatten", "tool.paint",  "tool.spray",
    "tool.eyedropper", "tool.flood_fill",   "tool.sponge",  "tool.global_paint", "tool.erosion",
    "tool.spawn_point", "tool.ruler",       "tool.river",   "tool.curve",  "tool.select",
    "tool.eraser",     "tool.place_object", "tool.hand",    "tool.annotation", "tool.overlay",
    "tool.symmetry",
};

const KindText& text_of(K kind) { return kKinds[static_cast<size_t>(kind)]; }

}  // namespace

const std::array<Command, 40> Command::ALL = [] {
  std::array<Command, 40> all{};
  size_t n = 0;
  for (uint8_t k = 0; k <= static_cast<uint8_t>(K::Sources); ++k) all[n++] = of(static_cast<K>(k));
  all[n++] = recenter(RecenterView::View2d);
  all[n++] = recenter(RecenterView::View3d);
  all[n++] = recenter(RecenterView::ViewFov);
  for (uint8_t k = static_cast<uint8_t>(K::ImportHeightmap); k <= static_cast<uint8_t>(K::KeyBindings); ++k) {
    all[n++] = of(static_cast<K>(k));
  }
  assert(n == all.size());
  return all;
}();

std::optional<std::string_view> Command::action_id() const {
  switch (kind) {
    case K::RenderToggle:
      assert(payload < kToggles.size() && "render toggle out of range");
      return kToggles[payload].first;
    case K::Tool:
      assert(payload < kToolActionIds.size() && "tool number out of range");
      return kToolActionIds[payload];
    case K::Recenter:
    case K::ClearCategory:
      return std::nullopt;
    default:
      return text_of(kind).id;
  }
}

std::string_view Command::label_key() const {
  switch (kind) {
    case K::RenderToggle:
      assert(payload < kToggles.size() && "render toggle out of range");
      return kToggles[payload].second;
    case K::Recenter:
      assert(payload < kRecenterLabels.size() && "recentered view out of range");
      return kRecenterLabels[payload];
    case K::Tool:
      return tool_def(static_cast<uint8_t>(payload)).name_key;
    default:
      return text_of(kind).label_key;
  }
}

std::string_view Command::group_key() const { return text_of(kind).group_key; }

}  // namespace quarrend::app
