// Frames on the canvas: bodies, title bands, fold buttons, badges, titles or the title editor,
// the ports of collapsed frames, resize grips and highlights, drawn under the wires and nodes in
// the order of `frame_layouts`; the gestures on them; the ghost of a collapsed frame's content;
// the frame menu with its effects; and what a selection band covers once frames take part.
//
// The colour, highlight, ghost and menu rules are plain functions so tests check them without
// drawing; `draw_frames` and `frame_menu` draw inside the canvas pass. UI thread only.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"
#include "app/panels/nodes_panel/frames/frames_geometry.hpp"
#include "app/panels/nodes_panel/canvas/selection.hpp"
#include "app/panels/nodes_panel/canvas/wires.hpp"
#include "app/kit/theme/theme.hpp"
#include "core/platform/localization.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::nodes_panel {

// The eight frame colours; an index above 7 reads as 7.
Rgb frame_palette(uint8_t index);
inline constexpr Rgb kInertFrame{60, 60, 65};
// The frame's colour: inert (disabled, in a disabled frame, or shut out by a solo) or its own.
Rgb frame_colour(const core::NodeGraph& graph, uint32_t frame);

// The frames drawn highlighted this pass: the drop target of the dragged node or frame, and
// those the band or the pending capture take.
std::set<uint32_t> highlighted_frames(const core::NodeGraph& graph, const NodesUiState& ui,
                                      const std::vector<uint32_t>& band_frames, const PendingCapture& pending,
                                      const FrameMetrics& m);

// A collapsed frame's content as it would lie expanded, in drawing coordinates: the frame, then
// its subtree's nodes, then its nested frames.
struct FrameGhost {
  FrameRect frame;
  std::vector<FrameRect> inner;
};
FrameGhost frame_ghost(const core::NodeGraph& graph, uint32_t frame, const FrameMetrics& m, float s);
void draw_ghost(ImDrawList* dl, const theme::ThemeTokens& tk, const FrameGhost& ghost);
void dashed_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float thickness);

// The frame menu's entries as they read for this frame (separators as entries without a key).
enum class FrameMenuAction : uint8_t {
  Separator, Rename, Collapse, Fit, Colour, Disable, Solo, Apply, FrameSelection, SaveToLibrary, Delete,
  DeleteWithNodes
};
struct FrameMenuEntry {
  FrameMenuAction action = FrameMenuAction::Separator;
  const char* key = nullptr;
  const char* icon = nullptr;
  bool enabled = true;
};
std::vector<FrameMenuEntry> frame_menu_entries(const core::Frame& frame, bool apply_enabled);

// What the canvas hands the frame loop and what it gives back.
struct FrameDrawDeps {
  CanvasLayer& layer;
  const theme::ThemeTokens& tk;
  float s = 1.0f;
  ImFont* title_font = nullptr;
  const core::localization::Locale& locale;
  render::UiTextureStore* textures = nullptr;
  bool bake_blocked = false;  // "Apply group" disabled
  bool menus_suppressed = false;  // after a pan with the secondary button
  // The frame's bake and its saving to the library; empty: the entries do nothing.
  std::function<void(uint32_t frame)> apply_frame;
  std::function<bool(uint32_t frame)> frame_has_sinks;
  std::function<void(uint32_t frame)> save_frame_to_library;
};
struct FramePassOut {
  std::optional<FrameGhost> ghost;
  std::optional<uint32_t> open_menu;  // a title band's secondary click
  bool changed = false;               // the graph's evaluation may differ
};

// What a band from `a` to `b` (drawing coordinates at scale s) covers: whole visible frames
// (top-most only), then nodes touched outside those frames, and wires only when neither was hit.
BandTargets band_targets(const core::NodeGraph& graph, ImVec2 a, ImVec2 b, const std::vector<WireRecord>& wires,
                         const FrameMetrics& m, float s);

// Draws every frame of `layouts` and applies its gestures.
void draw_frames(core::NodeGraph& graph, NodesUiState& ui, const std::vector<FrameLayout>& layouts,
                 const std::set<uint32_t>& highlighted, FrameDrawDeps& d, const FrameMetrics& m, FramePassOut& out);
// The frame menu (after the layer, where popups open): `open` opens it for that frame. The
// multiple selection shows its own menu instead, whose pick lands in `command`. A frame deletion
// is carried out after the menu. Returns whether the graph's evaluation may differ.
bool frame_menu(core::NodeGraph& graph, NodesUiState& ui, std::optional<uint32_t> open, FrameDrawDeps& d,
                const FrameMetrics& m, std::optional<uint32_t>& menu_frame, std::optional<CommandRecord>& command,
                const std::function<void()>& frame_selection);

}  // namespace quarrend::app::nodes_panel
