// Which map tool is in hand: the current tool and the one the temporary hand stands in for. Most
// of the window reads only this, so it stays apart from the tools' own settings and gestures.
// Interface thread only.
#pragma once

#include <optional>

#include "app/map_tools/tools/tool.hpp"

namespace quarrend::app {

struct ActiveTool {
  Tool tool = Tool::Hand;
  std::optional<Tool> saved_tool;  // the tool the temporary hand stands in for
};

}  // namespace quarrend::app
