// The status bar along the bottom of the main window, drawn from the context: GPU warning, the
// last status message (a click opens the log), the project's size, ranges and water level, and
// from the right edge the progress of the running job and the read-outs of the cell under the
// pointer. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"

namespace quarrend::app::status_bar {

// Draws the bar for this frame (the water level slider changes the project when no job shares
// it) and answers its height, which the dock leaves free.
float draw(AppContext& ctx, AppHost& host, const std::optional<std::pair<int64_t, int64_t>>& hovered_cell);

}  // namespace quarrend::app::status_bar
