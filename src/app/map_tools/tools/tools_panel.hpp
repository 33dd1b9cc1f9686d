// The tool palettes: the grid of tool buttons at the top of the Tools tab with the current tool's
// description under it, and the compact floating palette over the 2D and 3D views, its tools in
// six labelled groups. Both show whatever tool `ToolsState::tool` holds and hand their clicks to
// `ToolsState::palette_click` (the command palette's tool commands apply the same rule). Also the
// tools' icons (white drawings in data/icons, rasterized into the interface's textures and tinted
// when drawn) and the tools' part of picking a tool.
//
// Interface thread only, inside a frame.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "app/map_tools/tools/tool.hpp"
#include "app/map_tools/tools/tool_icons.hpp"
#include "app/map_tools/tools/overlay_box.hpp"
#include "app/kit/view_kit/view_icons.hpp"
#include "app/kit/view_kit/view_kind.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {
struct ToolsState;
}  // namespace quarrend::app

namespace quarrend::app::tools_panel {

// Geometry in points.
inline constexpr float kTabButtonHeight = 34.0f;
inline constexpr float kTabButtonMinWidth = 34.0f;
inline constexpr float kTabIcon = 20.0f;
inline constexpr float kTabSpacing = 4.0f;
inline constexpr float kOverlayInset = 8.0f;     // from the view's top-left corner
inline constexpr float kOverlayMargin = 4.0f;
inline constexpr float kOverlaySpacing = 3.0f;
inline constexpr float kOverlayButton = 28.0f;
inline constexpr float kOverlayIcon = 18.0f;
inline constexpr float kOverlayLabelWidth = 54.0f;

// The Tools tab's button width for `available` points: five buttons and their four gaps fill the
// row, never narrower than 34.
float tab_button_width(float available);
// The Tools tab's rows: the palette order cut into rows of five.
std::vector<std::vector<Tool>> tab_rows();

// One row of the floating palette: a fixed English label (never translated) and its tools.
struct ToolGroup {
  std::string_view label;
  std::vector<Tool> tools;
};
const std::vector<ToolGroup>& overlay_groups();
// The floating palette's widget id for a view ("##tools_overlay_2d", ...).
std::string overlay_id(ViewKind kind);

// A button's tooltip and accessible name: the tool's short label with the bindings filled in.
std::string tooltip(const AppContext& ctx, Tool tool);
// The line under the Tools tab grid, the bindings filled in; empty for no tool.
std::string description(const AppContext& ctx, Tool tool);

// The tool's icon, rasterized into `store` under its image URI on first use; none for no tool,
// without a store, or when the drawing cannot be made.
std::optional<ImTextureID> tool_icon(render::UiTextureStore* store, Tool tool);

// The Tools tab's content in the current window: a scroll area with the grid, the description
// and the current tool's options.
void draw_tools_panel(ToolsState& tools, AppContext& ctx, render::UiTextureStore* store);
// The floating palette over one view, 8 points inside its top-left corner and kept inside it.
// Returns its frame (none when the view has no room for it), which the options overlay keeps clear
// of.
std::optional<tool_options::OverlayBox> draw_tools_overlay(ToolsState& tools, const AppContext& ctx,
                                                           render::UiTextureStore* store, ImVec2 view_min,
                                                           ImVec2 view_max, ViewKind kind);

}  // namespace quarrend::app::tools_panel

namespace quarrend::app::tools {

// What picking a tool asks of the rest of the window.
enum class Selected : uint8_t {
  Done,              // the tool is the current one
  AskGlobalPainter,  // the global painter only asks its question; the tool stays
  OpenLibrary,       // placing starts with the library open to choose a schematic
};
// The tools' part of picking a tool: the global painter leaves everything as it is; the place
// tool asks for the library when no schematic is chosen (and marks the library's pick as the one
// to place); the annotation tool makes the current annotation colour's layer the active one.
Selected select_tool(ToolsState& tools, const AppContext& ctx, Tool tool);
// The secondary click's rule: on the current tool's button it drops the tool (true); on any
// other button it does nothing. The caller abandons the floating content first when it is true.
bool drops_tool(const ToolsState& tools, Tool clicked);

}  // namespace quarrend::app::tools
