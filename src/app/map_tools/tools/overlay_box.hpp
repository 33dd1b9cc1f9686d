// The rectangle of a frame drawn over a terrain view (the tool palette), which the view's other
// floating frames keep clear of.
#pragma once

#include <imgui.h>

namespace quarrend::app::tool_options {

// A frame drawn over a view, in screen points.
struct OverlayBox {
  ImVec2 min{}, max{};
};

}  // namespace quarrend::app::tool_options
