// The blocks of the vegetation passes (cactus, grass patches, flowers, sugar cane) that the world
// configuration puts into the export palette when the pass is on, so that the passes find them in
// the frozen palette index: the flower table and the sugar-cane soil set.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quarrend::core::worldgen {

// One row of the flower table: a plant, its weight, and whether it is two blocks tall (written as
// half=lower and half=upper).
struct FlowerRow {
  std::string_view block;
  float weight;
  bool tall;
};

// The 19 flower rows, in table order (which biomes each row serves is the flower pass's concern).
extern const std::array<FlowerRow, 19> kFlowerRows;

// The blocks the sugar-cane pass plants on, in order.
extern const std::array<std::string_view, 9> kSugarCaneSoil;

// The names the cactus pass needs: "minecraft:cactus", "minecraft:sand", "minecraft:red_sand".
std::vector<std::string> cactus_palette_names();
// The names the grass-patch pass needs: "minecraft:grass", "minecraft:grass_block".
std::vector<std::string> grass_patch_palette_names();
// "minecraft:grass_block", then per flower row its name, or its lower and upper halves: 25 names.
std::vector<std::string> flower_palette_names();
// "minecraft:sugar_cane", then the nine soil blocks.
std::vector<std::string> sugar_cane_palette_names();

}  // namespace quarrend::core::worldgen
