// The user-level commands of the editor that the command palette and the global shortcuts invoke:
// a closed list of 41 kinds, four of them with a payload (a render toggle, a view to recenter, a
// tool, a layer category). Each has a label key and a palette group; all but the recenter and
// category-erasing commands have a stable action id, through which the key map binds them.
//
// Pure data; usable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarrend::app {

enum class RenderToggle : uint8_t {
  BlockTextures, Grid, Contours, Axes, Compass, ViewPoints, MoveSpeed, FovSlider, Spawn, DebugOverlay,
};
inline constexpr size_t kRenderToggleCount = 10;

enum class RecenterView : uint8_t { View2d, View3d, ViewFov };

// The layer categories a ClearCategory command can erase: indices into this list of name keys.
inline constexpr std::array<std::string_view, 9> kLayerCategoryKeys = {
    "layer.liquids", "layer.materials", "layer.ground_covers", "layer.objects", "layer.resources",
    "layer.features", "layer.combined", "layer.biomes", "layer.annotations",
};

struct Command {
  enum class Kind : uint8_t {
    New, Open, Save, SaveAs, Quit, ExportMinecraft, ExportHeightmap, ExportColormap, Undo, Redo, Preferences,
    EditWorld, Fullscreen, ToggleTheme, Show3dView, ShowFovView, ShowMinimap, ShowNodesPanel,
    ShowRenderSettings, SchematicsLibrary, Sources,
    RenderToggle,  // payload: RenderToggle
    Recenter,      // payload: RecenterView
    ImportHeightmap, ImportWorldPainter, ImportColormap, ImportJar, ImportTexturePack, ImportLayers,
    ImportProjectLayers, ImportSchematics, ImportModels, About, Documentation, ReportBug, Donate,
    ResetLayout, ResetOptions, KeyBindings,
    Tool,           // payload: tool number 0..20
    ClearCategory,  // payload: index into kLayerCategoryKeys
  };

  Kind kind = Kind::New;
  uint64_t payload = 0;  // used by the four payload kinds only; 0 for the others

  static constexpr Command of(Kind k) { return {k, 0}; }
  static constexpr Command render_toggle(RenderToggle t) { return {Kind::RenderToggle, static_cast<uint64_t>(t)}; }
  static constexpr Command recenter(RecenterView v) { return {Kind::Recenter, static_cast<uint64_t>(v)}; }
  static constexpr Command tool(uint8_t number) { return {Kind::Tool, number}; }
  static constexpr Command clear_category(uint64_t index) { return {Kind::ClearCategory, index}; }

  // The action id ("file.new", "toggle.grid", "tool.raise"), also the key of keybindings.json;
  // nothing for Recenter and ClearCategory, which cannot be bound.
  std::optional<std::string_view> action_id() const;
  // The label key ("menu.new", "render.toggle_grid", "tool_name.raise", "layer.cat_clear_map").
  std::string_view label_key() const;
  // The palette group key ("menu.file", "tab.render_settings", "tab.tools", "tab.layers").
  std::string_view group_key() const;

  // Kinds 0 to 20, the three recenter commands, then kinds 23 to 38; no render toggle, tool or
  // category command.
  static const std::array<Command, 40> ALL;

  friend bool operator==(const Command&, const Command&) = default;
};

}  // namespace quarrend::app
