// The floating content's block of the tool options: numeric fields for its scale, rotation and
// elevation, the choice of how its relief meets the terrain, and the buttons that apply or
// abandon it. The block keeps no state of its own: it reads the float every frame and writes the
// transform back only when a field changed, once, with the box snapped to whole cells.
//
// UI thread only.
#pragma once

#include <optional>

#include "app/map_tools/select_tool/float_content.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app {
struct ToolsState;
}  // namespace quarrend::app

namespace quarrend::app::selection {

// The values the fields reported changed this frame, as shown (percent, degrees, blocks).
struct FloatFieldEdits {
  std::optional<float> x_percent = {}, z_percent = {}, h_percent = {}, degrees = {}, elevation = {};
  bool any() const { return x_percent || z_percent || h_percent || degrees || elevation; }
};

// Writes the changed fields into the float's transform (a scale never below one cell, the
// elevation in whole blocks) and snaps its box to whole cells; nothing when no field changed.
void apply_float_edits(FloatState& f, const FloatFieldEdits& edits);

// Draws the block for the current float; nothing without one.
void draw_float_options(ToolsState& tools, AppContext& ctx);

}  // namespace quarrend::app::selection
