// The vanilla-like cave preset: the feature layer "Vanilla Caves" of a new project, written for
// the game's standard build range -64..320 (vanilla.hpp maps it onto other ranges).
#pragma once

#include <string_view>

#include "core/layers/resources.hpp"

namespace quarrend::core::cave_layers {

inline constexpr std::string_view kVanillaCavesName = "Vanilla Caves";

// Two noodle-tunnel batches and one cheese-cavern batch, all sealed at the surface.
FeatureLayer vanilla_cave_layer();

}  // namespace quarrend::core::cave_layers
