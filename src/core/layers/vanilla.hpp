// The vanilla-like resource presets ("Vanilla Ores", "Vanilla Geo") written for the game's
// standard build range -64..320, and the mapping of every vanilla preset (these two and the cave
// preset of cave_layers.hpp) onto another build range. A project's preset layers are recognised by
// their exact names only.
//
// Pure functions on values; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/layers/resources.hpp"

namespace quarrend::core::vanilla {

inline constexpr std::string_view kOresName = "Vanilla Ores";
inline constexpr std::string_view kGeoName = "Vanilla Geo";

// The ore preset: 18 entries, one per ore band, with their deepslate twins.
ResourceLayer vanilla_ore_layer();
// The stone-blob preset: 9 entries of andesite, diorite, granite, dirt, gravel and tuff.
ResourceLayer vanilla_geo_layer();

// A height of the standard range mapped onto min_y..max_y in 32-bit floats: a negative y scales by
// min_y / -64, any other by max_y / 320; rounded half away from zero, saturated. The identity for
// (-64, 320).
int32_t vanilla_y_scale(int32_t y, int32_t min_y, int32_t max_y);

// The factor applied to the veins per chunk of a profile spanning lo..hi when the build range
// becomes min_y..max_y: max_y / 320 for a profile above 0, -min_y / 64 for one at or below 0, and
// the two weighted by the profile's extent on either side of 0 for one that crosses it.
float vein_scale_factor(int16_t lo, int16_t hi, int32_t min_y, int32_t max_y);

// A copy of a preset layer with its profile heights mapped by vanilla_y_scale and its veins per
// chunk scaled by vein_scale_factor; entries with an empty profile stay as they are.
ResourceLayer scale_vanilla_resource_layer(const ResourceLayer& layer, int32_t min_y, int32_t max_y);

// Copies of cave batches whose min_y and max_y are mapped by vanilla_y_scale.
std::vector<FeatureBatch> scale_vanilla_cave_batches(const std::vector<FeatureBatch>& batches, int32_t min_y,
                                                     int32_t max_y);

// Rebuilds, for the build range min_y..max_y, every layer named like a preset from a fresh preset
// (the layer keeps its name and colour; its entries or batches are replaced, user edits included).
// Other layers are left alone. Called when a project's build height changes.
void rescale_vanilla_layers(std::vector<ResourceLayer>& resource_layers, std::vector<FeatureLayer>& feature_layers,
                            int32_t min_y, int32_t max_y);

}  // namespace quarrend::core::vanilla
