// The node editor's pictures (data/icons/): built into the program, rasterized on first use into
// the interface's textures under "bytes://../../../assets/icons/<file>" and tinted when drawn.
// UI thread only.
#pragma once

#include <span>
#include <string_view>

#include "app/kit/widgets/kit_icons.hpp"

namespace quarrend::app::nodes_panel {

extern const std::span<const widgets::KitIconFile> NODE_ICON_FILES;

// The drawing named `file` ("chevron_down.svg"); none without a store or when it does not
// rasterize.
widgets::Icon node_icon(render::UiTextureStore* store, std::string_view file);

}  // namespace quarrend::app::nodes_panel
