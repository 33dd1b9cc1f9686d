// WorldPainter's fixed numbering of terrains and biomes, and the two conversion steps that turn
// the terrain indices and biome ids a world uses into the project's materials and biomes.
//
// `BUILTINS` holds the built-in terrains by terrain index (the empty slots are where a world's
// custom terrains go); `TABLE` holds the built-in biomes by id with the game key the export
// writes. Both are plain data; the steps run on the import thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/layers/block.hpp"
#include "core/project/terrain_project.hpp"
#include "io/import/worldpainter/model.hpp"

namespace quarrend::io::worldpainter {

struct BuiltinRow {
  std::string_view block;
  uint8_t weight = 0;
};

struct BuiltinTerrain {
  bool filled = false;
  std::string_view name;
  Rgb colour{};
  std::array<BuiltinRow, 6> row_slots{};  // the rows, then empty slots
  std::span<const BuiltinRow> rows() const {
    size_t n = 0;
    while (n < row_slots.size() && !row_slots[n].block.empty()) ++n;
    return {row_slots.data(), n};
  }
};

inline constexpr size_t kBuiltinSlots = 162;

namespace detail {
struct FilledTerrain {
  uint32_t index;
  std::string_view name;
  Rgb colour;
  std::array<BuiltinRow, 6> rows;
};
inline constexpr FilledTerrain kFilledTerrains[] = {
    {0, "Grass", {96, 144, 64}, {{{"minecraft:grass_block", 1}}}},
    {1, "Dirt", {134, 96, 67}, {{{"minecraft:dirt", 1}}}},
    {2, "Sand", {216, 204, 158}, {{{"minecraft:sand", 1}}}},
    {3, "Sandstone", {217, 210, 158}, {{{"minecraft:sandstone", 1}}}},
    {4, "Stone", {128, 128, 128}, {{{"minecraft:stone", 1}}}},
    {5, "Rock", {122, 122, 122}, {{{"minecraft:stone", 3}, {"minecraft:cobblestone", 1}}}},
    {6, "Water", {63, 118, 228}, {{{"minecraft:water", 1}}}},
    {7, "Lava", {217, 88, 22}, {{{"minecraft:lava", 1}}}},
    {8, "Snow on Rock", {236, 240, 248}, {{{"minecraft:snow", 1}}}},
    {9, "Deep Snow", {240, 244, 248}, {{{"minecraft:snow_block", 1}}}},
    {10, "Gravel", {136, 130, 127}, {{{"minecraft:gravel", 1}}}},
    {11, "Clay", {160, 166, 179}, {{{"minecraft:clay", 1}}}},
    {12, "Cobblestone", {122, 122, 122}, {{{"minecraft:cobblestone", 1}}}},
    {13, "Mossy Cobblestone", {104, 118, 92}, {{{"minecraft:mossy_cobblestone", 1}}}},
    {14, "Netherrack", {111, 54, 52}, {{{"minecraft:netherrack", 1}}}},
    {15, "Soul Sand", {81, 62, 50}, {{{"minecraft:soul_sand", 1}}}},
    {16, "Obsidian", {21, 18, 30}, {{{"minecraft:obsidian", 1}}}},
    {17, "Bedrock", {85, 85, 85}, {{{"minecraft:bedrock", 1}}}},
    {18, "Desert", {224, 212, 164}, {{{"minecraft:sand", 1}}}},
    {19, "Netherlike", {122, 60, 52}, {{{"minecraft:netherrack", 1}}}},
    {20, "Resources", {130, 130, 130}, {{{"minecraft:stone", 1}}}},
    {21, "Beaches", {172, 180, 120}, {{{"minecraft:grass_block", 5}, {"minecraft:sand", 3}, {"minecraft:gravel", 1}, {"minecraft:clay", 1}}}},
    {27, "Mycelium", {111, 98, 106}, {{{"minecraft:mycelium", 1}}}},
    {28, "End Stone", {221, 223, 165}, {{{"minecraft:end_stone", 1}}}},
    {29, "Bare Grass", {104, 152, 72}, {{{"minecraft:grass_block", 1}}}},
    {49, "Coarse Dirt", {119, 85, 59}, {{{"minecraft:coarse_dirt", 1}}}},
    {50, "Podzol", {88, 62, 30}, {{{"minecraft:podzol", 1}}}},
    {51, "Red Sand", {190, 102, 33}, {{{"minecraft:red_sand", 1}}}},
    {52, "Terracotta", {152, 94, 68}, {{{"minecraft:terracotta", 1}}}},
    {53, "White Stained Terracotta", {209, 178, 161}, {{{"minecraft:white_terracotta", 1}}}},
    {54, "Orange Stained Terracotta", {161, 83, 37}, {{{"minecraft:orange_terracotta", 1}}}},
    {55, "Magenta Stained Terracotta", {149, 88, 108}, {{{"minecraft:magenta_terracotta", 1}}}},
    {56, "Light Blue Stained Terracotta", {113, 108, 137}, {{{"minecraft:light_blue_terracotta", 1}}}},
    {57, "Yellow Stained Terracotta", {186, 133, 35}, {{{"minecraft:yellow_terracotta", 1}}}},
    {58, "Lime Stained Terracotta", {103, 117, 52}, {{{"minecraft:lime_terracotta", 1}}}},
    {59, "Pink Stained Terracotta", {161, 78, 78}, {{{"minecraft:pink_terracotta", 1}}}},
    {60, "Grey Stained Terracotta", {57, 42, 35}, {{{"minecraft:gray_terracotta", 1}}}},
    {61, "Light Grey Stained Terracotta", {135, 106, 97}, {{{"minecraft:light_gray_terracotta", 1}}}},
    {62, "Cyan Stained Terracotta", {86, 91, 91}, {{{"minecraft:cyan_terracotta", 1}}}},
    {63, "Purple Stained Terracotta", {118, 70, 86}, {{{"minecraft:purple_terracotta", 1}}}},
    {64, "Blue Stained Terracotta", {74, 60, 91}, {{{"minecraft:blue_terracotta", 1}}}},
    {65, "Brown Stained Terracotta", {77, 51, 35}, {{{"minecraft:brown_terracotta", 1}}}},
    {66, "Green Stained Terracotta", {76, 83, 42}, {{{"minecraft:green_terracotta", 1}}}},
    {67, "Red Stained Terracotta", {143, 61, 46}, {{{"minecraft:red_terracotta", 1}}}},
    {68, "Black Stained Terracotta", {37, 22, 16}, {{{"minecraft:black_terracotta", 1}}}},
    {69, "Mesa", {166, 100, 62}, {{{"minecraft:terracotta", 4}, {"minecraft:orange_terracotta", 2}, {"minecraft:yellow_terracotta", 1}, {"minecraft:red_terracotta", 1}, {"minecraft:brown_terracotta", 1}, {"minecraft:white_terracotta", 1}}}},
    {70, "Red Desert", {190, 102, 33}, {{{"minecraft:red_sand", 1}}}},
    {71, "Red Sandstone", {186, 99, 29}, {{{"minecraft:red_sandstone", 1}}}},
    {72, "Granite", {149, 103, 85}, {{{"minecraft:granite", 1}}}},
    {73, "Diorite", {188, 188, 189}, {{{"minecraft:diorite", 1}}}},
    {74, "Andesite", {136, 136, 136}, {{{"minecraft:andesite", 1}}}},
    {75, "Stone Mix", {134, 130, 128}, {{{"minecraft:stone", 4}, {"minecraft:granite", 1}, {"minecraft:diorite", 1}, {"minecraft:andesite", 1}}}},
    {100, "Dirt Path", {148, 121, 65}, {{{"minecraft:dirt_path", 1}}}},
    {101, "Magma", {142, 66, 32}, {{{"minecraft:magma_block", 1}}}},
    {150, "Deepslate", {77, 77, 80}, {{{"minecraft:deepslate", 1}}}},
    {151, "Tuff", {108, 110, 102}, {{{"minecraft:tuff", 1}}}},
    {152, "Basalt", {80, 80, 86}, {{{"minecraft:basalt", 1}}}},
    {153, "Blackstone", {42, 36, 41}, {{{"minecraft:blackstone", 1}}}},
    {154, "Soul Soil", {75, 58, 46}, {{{"minecraft:soul_soil", 1}}}},
    {155, "Warped Nylium", {22, 120, 120}, {{{"minecraft:warped_nylium", 1}}}},
    {156, "Crimson Nylium", {130, 31, 31}, {{{"minecraft:crimson_nylium", 1}}}},
    {157, "Calcite", {223, 225, 220}, {{{"minecraft:calcite", 1}}}},
    {158, "Mud", {60, 55, 60}, {{{"minecraft:mud", 1}}}},
    {159, "Bare Beaches", {172, 180, 120}, {{{"minecraft:grass_block", 5}, {"minecraft:sand", 3}, {"minecraft:gravel", 1}, {"minecraft:clay", 1}}}},
    {160, "Moss", {89, 109, 45}, {{{"minecraft:moss_block", 1}}}},
    {161, "Pale Moss", {147, 155, 138}, {{{"minecraft:pale_moss_block", 1}}}},
};
constexpr std::array<BuiltinTerrain, kBuiltinSlots> make_builtins() {
  std::array<BuiltinTerrain, kBuiltinSlots> out{};
  for (const FilledTerrain& f : kFilledTerrains) out[f.index] = BuiltinTerrain{true, f.name, f.colour, f.rows};
  return out;
}
}  // namespace detail

// The built-in terrains by terrain index 0 … 161; unfilled slots have `filled` false.
inline constexpr std::array<BuiltinTerrain, kBuiltinSlots> BUILTINS = detail::make_builtins();
// What a terrain index with neither a built-in entry nor a custom terrain becomes.
inline constexpr BuiltinTerrain kUnknownTerrain{true, "Unknown", {128, 128, 128}, {{{"minecraft:stone", 1}}}};

struct BiomeRow {
  uint32_t id;
  std::string_view key;
  std::string_view name;
};
// The built-in biomes sorted by id; several ids share one key.
inline constexpr std::array<BiomeRow, 91> TABLE = {{
    {0, "minecraft:ocean", "Ocean"},
    {1, "minecraft:plains", "Plains"},
    {2, "minecraft:desert", "Desert"},
    {3, "minecraft:windswept_hills", "Windswept Hills"},
    {4, "minecraft:forest", "Forest"},
    {5, "minecraft:taiga", "Taiga"},
    {6, "minecraft:swamp", "Swamp"},
    {7, "minecraft:river", "River"},
    {8, "minecraft:nether_wastes", "Nether Wastes"},
    {9, "minecraft:the_end", "The End"},
    {10, "minecraft:frozen_ocean", "Frozen Ocean"},
    {11, "minecraft:frozen_river", "Frozen River"},
    {12, "minecraft:snowy_plains", "Snowy Plains"},
    {13, "minecraft:snowy_plains", "Snowy Mountains"},
    {14, "minecraft:mushroom_fields", "Mushroom Fields"},
    {15, "minecraft:mushroom_fields", "Mushroom Field Shore"},
    {16, "minecraft:beach", "Beach"},
    {17, "minecraft:desert", "Desert Hills"},
    {18, "minecraft:forest", "Wooded Hills"},
    {19, "minecraft:taiga", "Taiga Hills"},
    {20, "minecraft:windswept_hills", "Mountain Edge"},
    {21, "minecraft:jungle", "Jungle"},
    {22, "minecraft:jungle", "Jungle Hills"},
    {23, "minecraft:sparse_jungle", "Sparse Jungle"},
    {24, "minecraft:deep_ocean", "Deep Ocean"},
    {25, "minecraft:stony_shore", "Stone Shore"},
    {26, "minecraft:snowy_beach", "Snowy Beach"},
    {27, "minecraft:birch_forest", "Birch Forest"},
    {28, "minecraft:birch_forest", "Birch Forest Hills"},
    {29, "minecraft:dark_forest", "Dark Forest"},
    {30, "minecraft:snowy_taiga", "Snowy Taiga"},
    {31, "minecraft:snowy_taiga", "Snowy Taiga Hills"},
    {32, "minecraft:old_growth_pine_taiga", "Old Growth Pine Taiga"},
    {33, "minecraft:old_growth_pine_taiga", "Giant Tree Taiga Hills"},
    {34, "minecraft:windswept_forest", "Windswept Forest"},
    {35, "minecraft:savanna", "Savanna"},
    {36, "minecraft:savanna_plateau", "Savanna Plateau"},
    {37, "minecraft:badlands", "Badlands"},
    {38, "minecraft:wooded_badlands", "Wooded Badlands"},
    {39, "minecraft:badlands", "Badlands Plateau"},
    {40, "minecraft:small_end_islands", "Small End Islands"},
    {41, "minecraft:end_midlands", "End Midlands"},
    {42, "minecraft:end_highlands", "End Highlands"},
    {43, "minecraft:end_barrens", "End Barrens"},
    {44, "minecraft:warm_ocean", "Warm Ocean"},
    {45, "minecraft:lukewarm_ocean", "Lukewarm Ocean"},
    {46, "minecraft:cold_ocean", "Cold Ocean"},
    {47, "minecraft:warm_ocean", "Deep Warm Ocean"},
    {48, "minecraft:deep_lukewarm_ocean", "Deep Lukewarm Ocean"},
    {49, "minecraft:deep_cold_ocean", "Deep Cold Ocean"},
    {50, "minecraft:deep_frozen_ocean", "Deep Frozen Ocean"},
    {127, "minecraft:the_void", "The Void"},
    {129, "minecraft:sunflower_plains", "Sunflower Plains"},
    {130, "minecraft:desert", "Desert Lakes"},
    {131, "minecraft:windswept_gravelly_hills", "Windswept Gravelly Hills"},
    {132, "minecraft:flower_forest", "Flower Forest"},
    {133, "minecraft:taiga", "Taiga Mountains"},
    {134, "minecraft:swamp", "Swamp Hills"},
    {140, "minecraft:ice_spikes", "Ice Spikes"},
    {149, "minecraft:jungle", "Modified Jungle"},
    {151, "minecraft:sparse_jungle", "Modified Jungle Edge"},
    {155, "minecraft:old_growth_birch_forest", "Old Growth Birch Forest"},
    {156, "minecraft:old_growth_birch_forest", "Tall Birch Hills"},
    {157, "minecraft:dark_forest", "Dark Forest Hills"},
    {158, "minecraft:snowy_taiga", "Snowy Taiga Mountains"},
    {160, "minecraft:old_growth_spruce_taiga", "Old Growth Spruce Taiga"},
    {161, "minecraft:old_growth_spruce_taiga", "Giant Spruce Taiga Hills"},
    {162, "minecraft:windswept_gravelly_hills", "Modified Gravelly Mountains"},
    {163, "minecraft:windswept_savanna", "Windswept Savanna"},
    {164, "minecraft:windswept_savanna", "Shattered Savanna Plateau"},
    {165, "minecraft:eroded_badlands", "Eroded Badlands"},
    {166, "minecraft:wooded_badlands", "Modified Wooded Badlands Plateau"},
    {167, "minecraft:badlands", "Modified Badlands Plateau"},
    {168, "minecraft:bamboo_jungle", "Bamboo Jungle"},
    {169, "minecraft:bamboo_jungle", "Bamboo Jungle Hills"},
    {170, "minecraft:soul_sand_valley", "Soul Sand Valley"},
    {171, "minecraft:crimson_forest", "Crimson Forest"},
    {172, "minecraft:warped_forest", "Warped Forest"},
    {173, "minecraft:basalt_deltas", "Basalt Deltas"},
    {174, "minecraft:dripstone_caves", "Dripstone Caves"},
    {175, "minecraft:lush_caves", "Lush Caves"},
    {245, "minecraft:pale_garden", "Pale Garden"},
    {246, "minecraft:cherry_grove", "Cherry Grove"},
    {247, "minecraft:mangrove_swamp", "Mangrove Swamp"},
    {248, "minecraft:deep_dark", "Deep Dark"},
    {249, "minecraft:frozen_peaks", "Frozen Peaks"},
    {250, "minecraft:grove", "Grove"},
    {251, "minecraft:jagged_peaks", "Jagged Peaks"},
    {252, "minecraft:meadow", "Meadow"},
    {253, "minecraft:snowy_slopes", "Snowy Slopes"},
    {254, "minecraft:stony_peaks", "Stony Peaks"},
}};

// The entry of the world's custom terrains a terrain index selects, when it lies in one of the
// four custom ranges.
std::optional<uint32_t> custom_terrain_index(uint32_t terrain);
// The built-in entry of a terrain index: its filled slot, else the Unknown terrain.
const BuiltinTerrain& builtin_or_unknown(uint32_t terrain);
// The biome row of an id, when the table has one.
const BiomeRow* table_row(uint32_t id);

std::vector<core::BlockMix> material_for(std::span<const BuiltinRow> rows);
std::vector<core::BlockMix> block_mixes(const std::vector<WpMaterialRow>& rows);
// How a mixed material's mode spreads its rows.
core::Disposition distribution_of(WpMixMode mode, float scale);

Rgb biome_color(std::string_view key, std::string_view name);
// "crystal_caves" -> "Crystal Caves": pieces between underscores, each with its first character
// upper-cased (full mapping), joined by single spaces.
std::string pretty_biome_name(std::string_view text);

// A world number (terrain index or biome id) -> position in the project's list, when it has one.
using IndexMap = std::array<std::optional<uint8_t>, 256>;

// One material per terrain index used by any tile, ascending; replaces the project's materials
// when at least one was made.
IndexMap terrain_step(const WpWorld& world, core::TerrainProject& project);
// One biome per biome id used (built-in ids sharing a key share one biome); replaces the
// project's biomes when at least one was made. Counted warnings for dropped ids and custom
// biomes without a game key.
IndexMap biome_step(const WpWorld& world, core::TerrainProject& project, std::vector<ImportWarning>& warnings);

}  // namespace quarrend::io::worldpainter
