// The clipboard's and the floating content's part of the frame's shortcut pass: copy opens the copy
// popup, paste starts a float of the last copy, the float's own keys (Rotate 90°, Apply, Cancel,
// Delete), its preview, its history checkpoint and its commit on release when it asked for one.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/keymap/keymap.hpp"
#include "app/map_tools/select_tool/float_content.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/layers/constraints.hpp"

namespace quarrend::app {
struct ToolsState;
struct ConstraintsState;
}  // namespace quarrend::app

namespace quarrend::app::selection {

// Opens the copy popup over the selection at (x, y); says so on the status line when nothing is
// selected.
void start_copy(ToolsState& tools, AppContext& ctx, float x, float y);
// Starts a float of the last copy at the hovered cell (the map's centre without one).
void start_paste(ToolsState& tools, AppContext& ctx, const std::optional<std::pair<int64_t, int64_t>>& hovered);
// Lifts the selected terrain into a float.
void start_transform_content(ToolsState& tools, AppContext& ctx);
// The tool constraints a float's paste obeys (the selection rows left out).
core::brush::ConstraintSet float_constraints(const ConstraintsState& tools, const AppContext& ctx);
// Turns the float by a quarter turn, its box kept on whole cells.
void rotate_float(FloatState& f);

// One frame of the float's keys and upkeep; `keyboard_free` when no text field holds the keys.
void float_frame(ToolsState& tools, AppContext& ctx, const Keymap& keymap, const InputFrame& input, bool keyboard_free,
                 const std::optional<std::pair<int64_t, int64_t>>& hovered, float pointer_x, float pointer_y);

}  // namespace quarrend::app::selection
