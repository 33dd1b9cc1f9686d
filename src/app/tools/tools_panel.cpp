// The tool palette's icon lookup.
#include "app/tools/tools_panel.hpp"

namespace quarrend::app::tools_panel {

std::optional<ImTextureID> tool_icon(Tool /*tool*/) { return std::nullopt; }

}  // namespace quarrend::app::tools_panel
