/*
 * Builds the starting definition lists by value. Cells hold materials and biomes by list position,
 * so inserting or reordering entries changes what a given index means, while appending keeps the
 * existing ones. The resource presets come from the vanilla module.
 */
#include "core/layers/defaults.hpp"

#include <utility>

#include "core/layers/vanilla.hpp"

namespace quarrend::core::layers {

std::vector<Material> default_materials() {
  Material snow = Material::solid("Snow", {240, 244, 248}, "minecraft:snow_block");
  snow.smooth = true;
  // Matched to `blocks` by position: this single entry belongs to the one snow_block that solid()
  // put at index 0.
  snow.smooth_blocks = {"minecraft:snow"};

  Material gravel_mix;
  gravel_mix.name = "Gravel mix";
  gravel_mix.color = {110, 106, 100};
  // The weights add up to 1: 0.6 + 0.25 + 0.15.
  gravel_mix.blocks = {{"minecraft:gravel", 0.6f, {}},
                       {"minecraft:cobblestone", 0.25f, {}},
                       {"minecraft:andesite", 0.15f, {}}};

  // Grass is index 0 and Gravel mix index 5. The moves only save a copy into the initializer list;
  // the vector still copies each element out of it.
  return {
      Material::solid("Grass", {96, 144, 64}, "minecraft:grass_block"),
      Material::solid("Stone", {128, 128, 128}, "minecraft:stone"),
      Material::solid("Sand", {216, 204, 158}, "minecraft:sand"),
      Material::solid("Dirt", {134, 96, 67}, "minecraft:dirt"),
      std::move(snow),
      std::move(gravel_mix),
  };
}

std::vector<GroundCover> default_ground_covers() {
  GroundCover grass;
  grass.name = "Short grass";
  grass.color = {144, 200, 80};
  grass.blocks = {{"minecraft:short_grass", 1.0f, {}}};
  // Sparse tufts rather than a carpet; a stored cover without the key still reads as 1.0.
  grass.placement = 0.1f;
  return {std::move(grass)};
}

std::vector<BiomeDef> default_biomes() {
  return {
      {"Plains", "minecraft:plains", {124, 189, 107}},
      {"Forest", "minecraft:forest", {44, 120, 44}},
      {"Desert", "minecraft:desert", {220, 196, 120}},
  };
}

std::vector<ResourceLayer> default_resource_layers() {
  return {vanilla::vanilla_ore_layer(), vanilla::vanilla_geo_layer()};
}

}  // namespace quarrend::core::layers
