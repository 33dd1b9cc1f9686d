// Drawing the dock with ImGui 1.86, which has no docking of its own: the layout pass that gives
// every node its rectangle, tab bars with the tab menu, panel bodies, tab dragging between leaves
// (dropped on a leaf's edge zone it splits that leaf; dropped outside every leaf it floats the
// panel in a window of the dock), separator dragging within the separator limit, and the leaf
// collapse button.
//
// Sections: style · callbacks · interaction memory · layout · drawing.
//
// Separators and corner handles are hit-tested by hand rather than as ImGui items: they overlap
// the edges of the panel bodies, which are child windows, and ImGui only hovers items of the
// window under the pointer. A pointer over a corner handle of the last frame is left to the
// handle. UI thread only.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/dock/dock_state.hpp"

namespace quarrend::app::dock {

// ---- style ------------------------------------------------------------------------------------------

struct TabColors {
  ImU32 fill = 0;
  ImU32 text = 0;
};

struct DockStyle {
  TabColors tab_active, tab_inactive, tab_focused, tab_hovered;
  TabColors tab_inactive_keyboard, tab_active_keyboard, tab_focused_keyboard;
  ImU32 tab_outline = 0;
  float tab_rounding = 0.0f;
  float tab_spacing = 0.0f;            // gap between neighbouring tabs
  float tab_padding = 8.0f;            // text to tab edge
  bool active_tab_underline = false;
  ImU32 body_fill = 0;
  float body_stroke = 0.0f;
  ImVec2 body_margin{8.0f, 6.0f};
  ImU32 tab_bar_fill = 0;
  float tab_bar_height = 26.0f;
  float tab_bar_rounding = 0.0f;
  ImU32 tab_bar_line = 0;
  float separator_width = 1.0f;
  float separator_extra = 2.0f;        // interaction width beyond the line
  float separator_limit = 175.0f;      // closest a separator comes to its split's edges
  ImU32 separator_idle = 0, separator_hovered = 0, separator_dragged = 0;
  ImU32 drop_preview = 0;
  bool main_border = false;
};

// ---- callbacks ----------------------------------------------------------------------------------------

// What the dock asks of its owner for one frame.
struct DockCallbacks {
  std::function<std::string(Tab)> title;
  // Draws the panel's body; called inside a child window covering the leaf's body.
  std::function<void(Tab)> ui;
  // Adds the owner's entries at the top of a tab's menu (inside the open popup).
  std::function<void(Tab, uint64_t surface, uint64_t node)> context_menu;
};

// ---- interaction memory ---------------------------------------------------------------------------------

// What the dock keeps between frames besides its state: a tab being dragged and the squares the
// corner handles claimed in the last frame. Not stored.
struct DockInteraction {
  std::optional<Location> dragged_tab;
  std::vector<Rect> corner_squares;
};

// ---- layout ---------------------------------------------------------------------------------------------

// Gives every reachable node its rectangle within `area`; a leaf's viewport is its rectangle
// under the tab bar. In a vertical split a collapsed child keeps only its tab bar's height.
void lay_out(Tree& tree, Rect area, float tab_bar_height);

// The range a split's fraction may take when its length is `length`: each side keeps at least
// `limit` points while the split is at least twice that long, and the range widens for shorter
// ones (the whole 0..1 at `limit` or less).
std::pair<float, float> fraction_range(float length, float limit);

// Where a dragged tab lands in a leaf: its edge zones split it, the rest takes the tab.
enum class DropZone : uint8_t { Center, Left, Right, Above, Below };
DropZone drop_zone(const Leaf& leaf, Point pointer);

// Moves the panel at `from` to the leaf `to` (Center) or into a new leaf split off `to` on the
// zone's side; the panel ends active and focused. Nothing happens for a drop that would leave
// things as they are.
void move_tab(DockState& dock, const Location& from, uint64_t to_surface, uint64_t to_node, DropZone zone);

// ---- hand-tested items -------------------------------------------------------------------------------

struct PointerHit {
  bool hovered = false;
  bool held = false;            // the primary button went down on it and is still down
  bool pressed = false;         // it went down on it in this frame
  bool double_clicked = false;  // that press was a double click
};

// An interaction area of the current window hit-tested by position, so that it works over the
// window's child windows too; it takes the pointer only while no other item holds it. Squares in
// `blocked` leave the pointer to whoever claimed them.
PointerHit pointer_item(ImGuiID id, const Rect& area, const std::vector<Rect>* blocked = nullptr);

// ---- drawing --------------------------------------------------------------------------------------------

// Draws every surface: the main area's tree in `area` (screen points, inside the current
// window) and each floating window of the dock as an ImGui window of its own.
void draw_dock(DockState& dock, DockInteraction& interaction, Rect area, const DockStyle& style,
               const DockCallbacks& callbacks);

}  // namespace quarrend::app::dock
