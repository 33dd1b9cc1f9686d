// The tool in hand together with what the painting tools paint with: what picking a layer changes
// (the layer list puts a painting tool in hand, a liquid picks the flood fill). Interface thread
// only.
#pragma once

#include "app/map_tools/tools/active_tool.hpp"
#include "app/map_tools/tools/paint_target.hpp"

namespace quarrend::app {

struct ToolAndLayer : ActiveTool, PaintTarget {};

}  // namespace quarrend::app
