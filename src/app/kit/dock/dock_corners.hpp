// Handles where a left/right and a top/bottom separator of the main dock area meet (a cross or a
// T): dragging one moves both separators, a double click centres both splits. Only the main
// area's splits get handles, never those of the dock's floating windows.
//
//   collect         the usable splits of the main area, in node order
//   corners         the handle points of those splits, one per place
//   set_fraction    a split's fraction clamped so each side keeps the separator limit
//   corner_handles  the per-frame step after the dock is drawn
//
// UI thread only; nothing is kept between frames but the fractions (and the squares the handles
// claimed, which the dock's separators leave alone in the next frame).
#pragma once

#include <cstdint>
#include <vector>

#include "app/kit/dock/dock_state.hpp"
#include "app/kit/dock/dock_view.hpp"

namespace quarrend::app::dock_corners {

// One usable split of the main area this frame.
struct Sep {
  uint64_t node = 0;
  dock::Rect rect;
  float fraction = 0.5f;
  bool horizontal = false;  // children side by side: its separator is a vertical line
};

struct Corner {
  uint64_t horizontal_node = 0;  // the split whose separator is vertical
  uint64_t vertical_node = 0;
  size_t horizontal_sep = 0;     // indices into the collected list
  size_t vertical_sep = 0;
  dock::Point point;
};

// Splits that are not fully collapsed, whose two children exist and are not collapsed, and whose
// rectangle is finite.
std::vector<Sep> collect(const dock::Tree& tree);
// The handle side: the separator's whole interaction width, at least 12 points.
float handle_size(const dock::DockStyle& style);
// Pairs of a horizontal and a vertical split whose separator lines meet within 2 points of each
// other's split; a point closer than `size` to an earlier one is dropped.
std::vector<Corner> corners(const std::vector<Sep>& seps, float size);
// Stores `wanted`, clamped to what the limit allows for the split's length, as the split's
// fraction; nothing for a split of no length or a node that is no longer a split.
void set_fraction(dock::Tree& tree, const Sep& sep, float wanted, float limit);
// Draws and handles the main area's corner handles over the dock just drawn in the current window.
void corner_handles(dock::DockState& dock, const dock::DockStyle& style, dock::DockInteraction& interaction);

}  // namespace quarrend::app::dock_corners
