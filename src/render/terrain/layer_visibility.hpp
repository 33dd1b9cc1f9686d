// What the terrain views draw of the project's layers: `LayerVisibility`, condensed once per view
// and frame from the layers panel's display state (`LayerDisplayState`: eye and "only" flags per
// layer, shown and isolated flags per category) by the hide/solo/isolate rule of `layer_visibility`.
// Nothing here changes the project.
//
// Rule: hiding wins over everything; once any layer is soloed or any category isolated, a layer
// is drawn only when it is soloed itself or its category is isolated (and neither it nor its
// category is hidden).
//
// Plain values and a pure function; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "core/layers/layer_kind.hpp"
#include "core/project/project_definitions.hpp"

namespace quarrend::render {

struct LayerVisibility {
  std::vector<bool> materials;                                // per material, palette order
  std::vector<bool> biomes;                                   // per biome definition
  std::array<std::vector<bool>, core::kLayerKindCount> kinds;  // per definition (id − 1), by LayerKind
  std::array<bool, 2> liquids{true, true};                    // water, lava
  std::array<bool, core::kLayerKindCount> show_kinds{true, true, true, true, true, true};
  bool show_materials = true;
  bool show_biomes = true;

  // Whether entry i of a group is drawn: its show flag set, and i past the mask or its entry set.
  static bool drawn(bool show, const std::vector<bool>& mask, size_t i) {
    return show && (i >= mask.size() || mask[i]);
  }
};

// One category of the layers panel: per layer its eye and its "only" flag, and the category's
// "Show/hide category" and "Isolate category" flags.
struct LayerGroupState {
  std::vector<bool> eye;
  std::vector<bool> only;
  bool visible = true;
  bool isolate = false;
};

// The layers panel's display state: the nine categories.
struct LayerDisplayState {
  LayerGroupState materials;
  LayerGroupState biomes;
  std::array<LayerGroupState, core::kLayerKindCount> kinds;  // by LayerKind
  // Liquids: eyes and "only" flags of water and lava, and the category's flags.
  bool water_eye = true, lava_eye = true;
  bool water_only = false, lava_only = false;
  bool liquids_visible = true, liquids_isolate = false;

  // Everything shown, nothing soloed, lists sized to the project's (16 annotations).
  static LayerDisplayState all_visible(const core::ProjectDefinitions& project);
};

// The visibility the display state gives, every show flag set.
LayerVisibility layer_visibility(const LayerDisplayState& state);

}  // namespace quarrend::render
