// The map tools' state: the current tool and the one the temporary hand stands in for, the brush
// groups and the chosen brush, the stroke the views share, the ruler's and the symmetry tool's
// guides, the river and curve paths, the image overlays and the selected one, the selected placed
// object, the layer the painting tools paint with, and the copy and eyedropper popups. The
// application object holds one; the tool entry points (tool_entry.hpp) and the terrain views take it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/annotation/annotation_tool.hpp"
#include "app/clipboard/clipboard_popup.hpp"
#include "app/eyedropper/eyedropper_popup.hpp"
#include "app/shell/active_layer.hpp"
#include "app/overlays/image_overlay.hpp"
#include "app/paths/state.hpp"
#include "app/place_object/place_state.hpp"
#include "app/ruler/ruler.hpp"
#include "app/select_tool/float_content.hpp"
#include "app/tools/symmetry.hpp"
#include "app/tools/tool.hpp"
#include "app/view_kit/view2d.hpp"
#include "core/edit/brush_scratch.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/layers/constraints.hpp"
#include "core/layers/layer_ref.hpp"

namespace quarrend::render {
struct TerrainRenderer;
class UiTextureStore;
}  // namespace quarrend::render

namespace quarrend::app {

// What the tool options reach beyond the tools and the context, set once by the application. An
// unset block hook draws nothing (its block and its separator are left out); an unset action
// leaves its button without effect.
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

// One cached near-layer mask of the tool constraints' Near rows: the layer and distance it answers.
struct NearField {
  core::LayerRef layer;
  uint8_t distance = 0;
  core::brush::NearMask mask;
};

// A click on a tool palette's button: a primary click picks the tool, a secondary click (or a
// long touch) on the current tool's button drops it.
struct PaletteClick {
  Tool tool = Tool::None;
  bool secondary = false;
};

// The image overlays and the placement tool keep their state in records of their own folders.
struct ToolsState : OverlayState, PlaceState {
  Tool tool = Tool::Hand;
  std::optional<Tool> saved_tool;  // the tool the temporary hand stands in for
  uint64_t select_shape = 0;
  // The brush groups (never empty, group 0 "Built-in"), the selected group (always valid) and the
  // selected brush in it (may run past the group's last brush).
  std::vector<core::brush::BrushGroup> brush_groups;
  size_t brush_group_index = 0;
  size_t brush_index = 1;
  // The brush stroke, shared by the 2D and 3D views.
  view2d::StrokeState stroke;
  // The stroke's undo capture is open (its first brush dab opened it); the level a flatten stroke
  // levels to, taken at the stroke's first cell; the spray dabs' count, each spray dab's seed.
  bool stroke_open = false;
  std::optional<int16_t> flatten_target;
  uint64_t spray_counter = 0;
  // Cell writes of the stroke's dabs that met a tile which could not be read; told at its end.
  uint64_t stroke_lost_writes = 0;
  // The fluid the flood fill pours: 0 water, 1 lava.
  uint8_t flood_fluid = 0;
  // The tool constraints' rows and how they combine, and the masks their Near rows read, kept
  // from the stroke's first dab to its last.
  core::brush::ConstraintPreset tool_constraints;
  std::vector<NearField> mask_cache;
  // The dabs' cell list, kept so its memory serves every dab.
  core::BrushScratch scratch;
  RulerState ruler;
  SymmetryState symmetry;
  // The river and curve tools' paths, their histories and the applied paths.
  PathsState paths;
  // The copy popup while it is open.
  std::optional<ClipboardState> clipboard_popup;
  // The last copy and the floating content.
  FloatContent content;
  // The annotation tool's gesture in progress.
  annotation::AnnotationGesture annotation;
  // The eyedropper's pick list request (the cell and where the pointer was), and the one-frame
  // guard that keeps the click which opened it from closing it.
  std::optional<EyedropperPick> eyedropper_pick;
  bool eyedropper_guard = false;
  // The layer the painting tools paint with.
  ActiveLayer active_layer = active::NoLayer{};
  // Makes the library's next pick the schematic to place (set when placing starts without one).
  bool library_for_placing = false;
  // The application's palette click rule (it reaches the dialogs, the library and the floating
  // content); without it the palettes apply the tools' own part of the rule.
  std::function<void(PaletteClick)> palette_click;
  // Takes the wheel's turn before the brush settings' own handling (brush/brush_wheel) when set;
  // tests set it to see which view hands the turn on.
  std::function<bool()> brush_wheel_hook;
  ToolOptionsHooks options_hooks;
};

}  // namespace quarrend::app
