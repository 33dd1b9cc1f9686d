#include "core/worldgen/mob_support.hpp"

namespace quarrend::core::worldgen {

const std::array<std::string_view, 20> kMobSupportBlocks = {
    "minecraft:grass_block",    "minecraft:dirt",           "minecraft:coarse_dirt", "minecraft:podzol",
    "minecraft:mycelium",       "minecraft:sand",           "minecraft:snow",        "minecraft:snow_block",
    "minecraft:powder_snow",    "minecraft:ice",            "minecraft:packed_ice",  "minecraft:stone",
    "minecraft:gravel",         "minecraft:mud",            "minecraft:mangrove_roots",
    "minecraft:muddy_mangrove_roots", "minecraft:jungle_leaves", "minecraft:oak_leaves", "minecraft:jungle_log",
    "minecraft:red_sand"};

std::vector<std::string> mob_support_palette_names() {
  return {kMobSupportBlocks.begin(), kMobSupportBlocks.end()};
}

}  // namespace quarrend::core::worldgen
