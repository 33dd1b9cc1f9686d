// The tools' drawings carried in the program: white SVGs tinted when drawn (the view bar's list
// holds center.svg and overlay.svg, which serve both), and the brush settings' dice.
#pragma once

#include <span>

#include "app/kit/view_kit/view_icons.hpp"

namespace quarrend::app::tools_panel {

extern const std::span<const view_icons::IconFile> TOOL_ICON_FILES;

}  // namespace quarrend::app::tools_panel
