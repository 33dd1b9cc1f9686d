// What the map tools reach beyond their own state and the context, set once by the application:
// the tool options' blocks and actions, the palettes' click rule and the wheel's first taker.
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/map_tools/tools/tool.hpp"

namespace quarrend::render {
struct TerrainRenderer;
class UiTextureStore;
}  // namespace quarrend::render

namespace quarrend::app {

// What the tool options reach beyond the tools and the context. An unset block hook draws nothing
// (its block and its separator are left out); an unset action leaves its button without effect.
struct ToolOptionsHooks {
  // The active layer's display colour and name for the painting tools' row.
  struct LayerSwatch {
    std::array<uint8_t, 3> colour{128, 128, 128};
    std::string name;
  };
  std::function<LayerSwatch()> active_layer;
  // Clear drained areas and Clear selection mark what they changed for redrawing.
  render::TerrainRenderer* renderer = nullptr;
  // Where the dice icon is rasterized (none: the dice shows as a text button).
  std::function<render::UiTextureStore*()> textures;
  // Blocks other areas draw: the path tools', the annotation tool's, the image overlays', the
  // erosion tool's and the floating content's options.
  std::function<void()> path_options, annotation_options, overlay_options, erosion_options, float_options;
  // Floating content exists that was not started by moving the selection with the select tool.
  std::function<bool()> floating_paste;
  std::function<void()> start_transform, start_copy, start_paste;
  std::function<bool()> clipboard_has_content;
  // Opens the schematics library window (its pick then becomes the schematic to place).
  std::function<void()> open_library;
};

// A click on a tool palette's button: a primary click picks the tool, a secondary click (or a
// long touch) on the current tool's button drops it.
struct PaletteClick {
  Tool tool = Tool::None;
  bool secondary = false;
};

struct ToolHooks {
  // The application's palette click rule (it reaches the dialogs, the library and the floating
  // content); without it the palettes apply the tools' own part of the rule.
  std::function<void(PaletteClick)> palette_click;
  // Takes the wheel's turn before the brush settings' own handling (brush/brush_wheel) when set;
  // tests set it to see which view hands the turn on.
  std::function<bool()> brush_wheel_hook;
  ToolOptionsHooks options_hooks;
};

}  // namespace quarrend::app
