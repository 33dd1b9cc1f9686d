// Which layer the user works with and which layers the views draw: the click rules of the layer
// rows and tiles (the active layer, the Ctrl multi-selection), the eye and "only" flags of one
// layer, the names and colours of layers for display, and the per-frame sync that keeps the flag
// lists and the project's display-order lists as long as the definition lists.
//
// UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/kit/shell/active_layer.hpp"
#include "app/panels/layers_panel/state.hpp"
#include "app/map_tools/tools/tool.hpp"
#include "core/layers/rgb.hpp"
#include "core/platform/localization.hpp"
#include "core/project/terrain_project.hpp"
#include "render/terrain/layer_visibility.hpp"

namespace quarrend::app {
struct ToolAndLayer;
}  // namespace quarrend::app

namespace quarrend::app::layers {

inline constexpr core::Rgb kNoLayerColor{128, 128, 128};
inline constexpr core::Rgb kMissingLayerColor{200, 200, 200};
inline constexpr core::Rgb kWaterColor{60, 120, 220};
inline constexpr core::Rgb kLavaColor{212, 90, 18};

// The tools a layer click or an addition leaves current (the others give way to paint).
bool is_painting_tool(Tool tool);

// A primary click on a row or tile; `multi` while Ctrl is held. A plain click empties the
// multi-selection and makes the layer active (a liquid also picks the flood fill and its fluid;
// another layer picks paint unless a painting tool is current); clicking the active layer again
// deselects it, except a liquid. A Ctrl-click toggles the layer in the multi-selection, which
// first takes the active layer when it is empty; the active layer and the tool stay.
void click_layer(LayersPanelState& panel, ToolAndLayer& tools, bool multi, const ActiveLayer& layer);

// Write one layer's eye (visible) or "only" (solo) flag; erasers, `NoLayer` and positions past
// the flag lists are ignored.
void set_layer_visible(render::LayerDisplayState& display, const ActiveLayer& layer, bool on);
void set_layer_only(render::LayerDisplayState& display, const ActiveLayer& layer, bool on);

// The name of an existing layer (annotations as stored, liquids translated); nothing for
// `NoLayer`, erasers and positions past their list.
std::optional<std::string> layer_display_name(const ActiveLayer& layer, const core::ProjectDefinitions& project,
                                              const core::localization::Locale& locale);
// The active layer's name for display: an eraser's translated name, "No layer", or "?" when the
// layer does not exist.
std::string active_layer_name(const ActiveLayer& layer, const core::ProjectDefinitions& project,
                              const core::localization::Locale& locale);
// Its colour: the definition's, a liquid's, grey 128 for no layer, grey 200 for erasers and
// layers that do not exist.
core::Rgb active_layer_color(const ActiveLayer& layer, const core::ProjectDefinitions& project);

// Fits every per-layer flag list to its definition list (new entries shown, not "only"; 16 for
// annotations) and, given the project held alone (`exclusive`, the same project), completes its
// display-order lists with the positions they lack, in increasing order. Order lists are never
// shortened here.
void sync_layer_display_state(render::LayerDisplayState& display, const core::ProjectDefinitions& project,
                              core::ProjectDefinitions* exclusive);
// Drops from the multi-selection every entry that names no existing layer.
void clean_layer_selection(std::vector<ActiveLayer>& selection, const core::ProjectDefinitions& project,
                           const core::localization::Locale& locale);

}  // namespace quarrend::app::layers
