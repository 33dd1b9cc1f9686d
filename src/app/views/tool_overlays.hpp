// Texts of the 2D view's tool previews.
//
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace quarrend::app::tool_overlays {

// The selection's area beside the pointer: the cell count and " m²" under 10,000 cells, else
// square kilometres with two decimals and " km²" (one cell is one square metre).
std::string area_label(uint64_t cells);

}  // namespace quarrend::app::tool_overlays
