// The path over the terrain views while the river or curve tool is active: each branch's band at
// its sampled widths and its centre line, the control points, and the width, depth and tangent
// handles of the selected points. Drawn through the same projector the editor's hit tests use, so
// what shows is what can be picked. Keeps nothing between frames.
//
// UI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/map_tools/paths/editing.hpp"
#include "app/kit/view_kit/painter.hpp"

namespace quarrend::app::paths {

// The river's path colour; the curve's is the active layer's.
inline constexpr std::array<uint8_t, 3> kRiverColour{80, 180, 255};

void draw_overlay(Painter& painter, const PathToolState& tool, bool river, const Projector& proj,
                  std::array<uint8_t, 3> base);

}  // namespace quarrend::app::paths
