// The layers panel's state: the name filter, the grid or list view, which categories show, and
// what the terrain views draw of each layer (sized to the project's lists, all shown at first),
// and the multi-selection.
// The filter, view and categories are read from the saved options at creation.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/layers_panel/active_layer.hpp"

#include "render/terrain/layer_visibility.hpp"

namespace quarrend::app {

struct LayersPanelState {
  std::string layer_filter;
  bool layer_view_grid = true;
  std::array<bool, 9> layer_cat_shown{};
  render::LayerDisplayState layer_display;
  // The multi-selection the batch operations act on, in click order, without duplicates.
  std::vector<ActiveLayer> layer_selection;
};

}  // namespace quarrend::app
