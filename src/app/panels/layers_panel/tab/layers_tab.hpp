// The Layers tab's frame (`draw_layers_panel`): the filter field with the list and grid switches,
// the category chips, and the nine sections (sections.hpp) in list rows or tile grids
// (tile_grid.hpp), with the import menu on the empty background. The frame's delete request is
// handed to the deletion question after the list.
//
// The tab keeps nothing between frames beyond `LayersPanelState` (and the options it mirrors).
// UI thread only, inside the tab's window.
#pragma once

#include <string_view>

#include "app/panels/layers_panel/tab/tab_context.hpp"
#include "app/kit/widgets/kit_icons.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::layers_panel {

// The tab's body. Draws nothing at all while a world export runs.
void draw_layers_panel(LayersTab& tab);

// The compact icon button of the list and grid switches: drawn selected when `selected`, the
// tooltip shown on hover and carried as its name.
widgets::Response view_toggle(bool selected, const widgets::Icon& icon, std::string_view tooltip);

}  // namespace quarrend::app::layers_panel
