// The definition lists a new project starts with. Each call builds a new list; callers own it.
// (The feature layer of a new project is the cave preset of cave_layers.hpp.)
#pragma once

#include <vector>

#include "core/layers/materials.hpp"
#include "core/layers/resources.hpp"

namespace quarrend::core::layers {

// Grass, Stone, Sand, Dirt, Snow (smoothed with snow layers) and Gravel mix, in that order: the
// position is the material index that cells hold.
std::vector<Material> default_materials();
// One cover, "Short grass", placed on a tenth of the painted cells.
std::vector<GroundCover> default_ground_covers();
// Plains, Forest and Desert.
std::vector<BiomeDef> default_biomes();
// The ore preset first, the stone-blob preset second (vanilla.hpp).
std::vector<ResourceLayer> default_resource_layers();

}  // namespace quarrend::core::layers
