/*
 * Holds the flower and soil tables and expands them into lists of block-state names for the
 * palette. The flower and sugar-cane lists are built from the tables, so a changed row reaches the
 * names as well, while the cactus and grass lists are written out by hand.
 */
#include "core/worldgen/vegetation_names.hpp"

namespace quarrend::core::worldgen {

// The row count is part of the array's type, so adding a row also means changing the declaration.
const std::array<FlowerRow, 19> kFlowerRows = {{
    {"minecraft:poppy", 5.0f, false},
    {"minecraft:dandelion", 5.0f, false},
    {"minecraft:blue_orchid", 1.0f, false},
    {"minecraft:lilac", 1.0f, true},
    {"minecraft:rose_bush", 1.0f, true},
    {"minecraft:peony", 1.0f, true},
    {"minecraft:lily_of_the_valley", 1.0f, false},
    {"minecraft:sunflower", 1.0f, true},
    {"minecraft:open_eyeblossom", 1.0f, false},
    {"minecraft:orange_tulip", 0.2f, false},
    {"minecraft:red_tulip", 0.2f, false},
    {"minecraft:pink_tulip", 0.2f, false},
    {"minecraft:white_tulip", 0.2f, false},
    {"minecraft:azure_bluet", 1.0f, false},
    {"minecraft:oxeye_daisy", 1.0f, false},
    {"minecraft:cornflower", 1.0f, false},
    {"minecraft:allium", 1.0f, false},
    {"minecraft:tall_grass", 1.0f, true},
    {"minecraft:grass", 1.0f, false},
}};

const std::array<std::string_view, 9> kSugarCaneSoil = {
    "minecraft:grass_block", "minecraft:dirt",     "minecraft:coarse_dirt", "minecraft:rooted_dirt", "minecraft:podzol",
    "minecraft:sand",        "minecraft:red_sand", "minecraft:moss_block",  "minecraft:mud"};

std::vector<std::string> cactus_palette_names() { return {"minecraft:cactus", "minecraft:sand", "minecraft:red_sand"}; }

std::vector<std::string> grass_patch_palette_names() { return {"minecraft:grass", "minecraft:grass_block"}; }

std::vector<std::string> flower_palette_names() {
  // The grass block is no flower row and has to be added separately.
  std::vector<std::string> names{"minecraft:grass_block"};
  for (const FlowerRow& row : kFlowerRows) {
    // A tall plant needs both halves as separate states. Five of the 19 rows are tall, which gives
    // 1 + 14 + 5 * 2 = 25 names.
    if (row.tall) {
      names.push_back(std::string(row.block) + "[half=lower]");
      names.push_back(std::string(row.block) + "[half=upper]");
    } else {
      names.emplace_back(row.block);
    }
  }
  return names;
}

std::vector<std::string> sugar_cane_palette_names() {
  std::vector<std::string> names{"minecraft:sugar_cane"};
  names.insert(names.end(), kSugarCaneSoil.begin(), kSugarCaneSoil.end());
  return names;
}

}  // namespace quarrend::core::worldgen
