// The body of a settings-and-preview window: a settings column on the left, a divider the user
// drags, and a preview pane taking the rest of the row. The caller draws its column at
// `preview_split_left` of its share, then hands the pane's content to draw_preview_split, which may
// move the share for the next frame.
//
// UI thread only; called inside the caller's window, after its left column on the same line.
#pragma once

#include <functional>

namespace quarrend::app {

// The left column's width for a body `total` wide: the share of it, at least `min_left`, and
// leaving `min_right` to the pane unless the body is narrower than both minimums together.
float preview_split_left(float share, float total, float min_left, float min_right);
// The share after the divider moved by `dx` points from a column `left` wide: 20 % to 80 %.
float preview_split_share(float left, float dx, float total);

// A 6-point divider as high as the body (accent coloured while hovered or dragged, a resize
// pointer), then `content` in a child area with the pane's width and the body's height. Writes
// the dragged share back to `share`.
void draw_preview_split(float& share, const std::function<void(float width, float height)>& content, float total,
                        float height, float left);

}  // namespace quarrend::app
