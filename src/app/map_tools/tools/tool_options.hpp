// The current tool's options: a fixed sequence of blocks, each drawn while its tool is current,
// separated by lines, ending with the brush settings for the brush tools. Drawn below the palette
// in the Tools tab and in a small floating frame at the bottom-left of each terrain view; both
// read and write the tools' state and the options directly and keep nothing between frames.
//
// Interface thread only, inside a frame.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "app/map_tools/tools/tool.hpp"
#include "app/map_tools/tools/overlay_box.hpp"
#include "app/kit/view_kit/view_kind.hpp"

namespace quarrend::app {
struct ToolsState;
}  // namespace quarrend::app

namespace quarrend::app::tool_options {

// The blocks in drawing order.
enum class Block : uint8_t {
  Ruler,
  Symmetry,
  Select,
  FluidChoice,
  ClearDrained,
  PathOptions,
  AnnotationOptions,
  ImageOverlays,
  PlaceObject,
  Erosion,
  BrushSettings,
};

// Geometry in points.
inline constexpr float kGapBefore = 6.0f, kGapBeforeBrush = 8.0f, kGapAfter = 4.0f;
inline constexpr float kOverlayInset = 8.0f;
inline constexpr float kOverlayWidth = 400.0f;
inline constexpr float kOverlayMargin = 8.0f;
inline constexpr float kOverlayRounding = 6.0f;
inline constexpr float kShapeComboWidth = 110.0f;
inline constexpr float kSwatch = 14.0f;

// The blocks `tool` shows, in order, given the selection shape (the Circle adds the brush
// settings to the select tool). The select block's floating form ends the sequence; the caller
// decides that.
std::vector<Block> blocks_for(Tool tool, uint64_t select_shape);
// Whether the tool shows the floating options overlay at all.
bool shows_overlay(Tool tool);

// The brush radius corrected after its slider: 0 becomes 1, above max(radius_max, 1) becomes that.
uint64_t corrected_radius(uint64_t radius, uint64_t radius_max);

// One block as drawn, and whether a separator came before it.
struct DrawnBlock {
  Block block;
  bool separator = false;
  friend bool operator==(const DrawnBlock&, const DrawnBlock&) = default;
};

// The blocks of the current tool into the current window; `separator_first` puts a separator
// before the first block too (the Tools tab) rather than only between blocks (the overlay).
// Returns what it drew, in order.
std::vector<DrawnBlock> draw_tool_options(ToolsState& tools, AppContext& ctx, bool separator_first);

// Where the options overlay stands in a view: its frame pinned 8 points (times `scale`) inside the
// view's bottom-left corner and kept 8 points below the tool palette's frame (`palette`, when the
// view shows one), so that no row of the palette is ever covered; the frame is `wanted` large or as
// large as that room allows, and scrolls when its content is taller. When the room below the
// palette is shorter than `min_height`, the frame stands beside the palette instead, with the
// view's whole height.
struct OverlayPlace {
  ImVec2 pos{};  // the top-left corner
  ImVec2 size{};
  bool scrolls = false;  // the content is taller than the frame
};
OverlayPlace place_options_overlay(ImVec2 view_min, ImVec2 view_max, const std::optional<OverlayBox>& palette,
                                   ImVec2 wanted, float scale, float min_height);

// The options overlay of one view: a frame placed by `place_options_overlay`,
// its content at most 400 points wide, with the blocks and no leading separator; each view keeps
// its own frame (by `kind`). None for tools without options; else the frame's size this frame.
std::optional<ImVec2> draw_tool_options_overlay(ToolsState& tools, AppContext& ctx, ImVec2 view_min, ImVec2 view_max,
                                                ViewKind kind, const std::optional<OverlayBox>& palette = std::nullopt);

// The selection tool's shape row: a label and a drop-down; a pick becomes the live shape and the
// stored option, written to options.json at once.
void draw_select_shape_picker(ToolsState& tools, AppContext& ctx);

// Clear selection: the selection's cells go, its revision moves on and its former bounds are
// marked for the highlight to redraw. Nothing happens to an empty selection.
void clear_selection(AppContext& ctx, render::TerrainRenderer* renderer);
// Clear drained areas: every drained cell follows the sea level again as one undo step; while a
// job shares the project nothing changes and the busy text shows.
void clear_drained_areas(AppContext& ctx, render::TerrainRenderer* renderer);

// The blocks' controls, shared with the blocks other features draw through the hooks.
// A button named by its text; disabled buttons show but do not click. True when clicked.
bool button(std::string_view label, bool enabled = true);
// A button whose face is a `widgets::slider_label` of `name` and `hint`; named by `name`.
bool hinted_button(std::string_view name, std::string_view hint, bool enabled, std::string_view id);
// The text after a slider: its name and the gesture hint.
void slider_caption(std::string_view name, std::string_view hint);
// A format for ImGui's sliders with `suffix` after the number (a '%' in it doubled).
std::string slider_format(std::string_view number, std::string_view suffix);

// The painting tools' row with the active layer's swatch and name (the curve tool shows it too).
void active_layer_row(const ToolsState& tools, const AppContext& ctx);

// The overlay's frame colour: the theme colour with every component, alpha included, at 75 %.
ImU32 overlay_color(ImU32 colour);

}  // namespace quarrend::app::tool_options
