// Texts of the 2D view's tool previews.
#include "app/views/tool_overlays.hpp"

#include <cstdio>

namespace quarrend::app::tool_overlays {

std::string area_label(uint64_t cells) {
  if (cells < 10000) return std::to_string(cells) + " m\u00b2";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f km\u00b2", static_cast<double>(cells) / 1e6);
  return buffer;
}

}  // namespace quarrend::app::tool_overlays
