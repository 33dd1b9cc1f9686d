// The tool palette's pieces the terrain views use: the icon shown at the pointer. The palette
// itself draws none yet, so no tool has an icon.
//
// Interface thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>

#include "app/tools/tool.hpp"

namespace quarrend::app::tools_panel {

// The tool's icon texture, or none.
std::optional<ImTextureID> tool_icon(Tool tool);

}  // namespace quarrend::app::tools_panel
