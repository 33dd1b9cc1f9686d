// What the Brushes tab keeps from frame to frame.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quarrend::app::brushes_panel {

// The tab's thumbnails: one texture per brush of the group they were built for.
struct BrushesPanelState {
  std::vector<std::string> brush_textures;  // texture names, in brush order
  std::optional<size_t> brush_textures_group;  // none: build them again
};

}  // namespace quarrend::app::brushes_panel
