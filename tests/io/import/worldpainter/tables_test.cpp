/*
 * Checks the fixed terrain and biome tables and the two import steps that use them. The tables are
 * compared row by row with reference text that split() takes apart, and gaps in the numbering are
 * checked as well. Small pure functions for colours, names and mix modes are tested with listed
 * cases. The last group builds worlds of one or two tiles with tile_of and runs terrain_step or
 * biome_step on a blank project. Both steps add definitions to the project and return a map from
 * the world's index to the position of the new definition, with no value where an index has none.
 */
#include "io/import/worldpainter/tables.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/project/terrain_project.hpp"
#include "io/import/worldpainter/layerdata.hpp"

namespace quarrend::io::worldpainter {
namespace {

// The reference rows, written as text so that a slip in the code's tables cannot hide behind the
// same slip here: "index|name|r,g,b|block*weight block*weight ...".
const char* const kTerrainRows[] = {
    "0|Grass|96,144,64|minecraft:grass_block*1",
    "1|Dirt|134,96,67|minecraft:dirt*1",
    "2|Sand|216,204,158|minecraft:sand*1",
    "3|Sandstone|217,210,158|minecraft:sandstone*1",
    "4|Stone|128,128,128|minecraft:stone*1",
    "5|Rock|122,122,122|minecraft:stone*3 minecraft:cobblestone*1",
    "6|Water|63,118,228|minecraft:water*1",
    "7|Lava|217,88,22|minecraft:lava*1",
    "8|Snow on Rock|236,240,248|minecraft:snow*1",
    "9|Deep Snow|240,244,248|minecraft:snow_block*1",
    "10|Gravel|136,130,127|minecraft:gravel*1",
    "11|Clay|160,166,179|minecraft:clay*1",
    "12|Cobblestone|122,122,122|minecraft:cobblestone*1",
    "13|Mossy Cobblestone|104,118,92|minecraft:mossy_cobblestone*1",
    "14|Netherrack|111,54,52|minecraft:netherrack*1",
    "15|Soul Sand|81,62,50|minecraft:soul_sand*1",
    "16|Obsidian|21,18,30|minecraft:obsidian*1",
    "17|Bedrock|85,85,85|minecraft:bedrock*1",
    "18|Desert|224,212,164|minecraft:sand*1",
    "19|Netherlike|122,60,52|minecraft:netherrack*1",
    "20|Resources|130,130,130|minecraft:stone*1",
    "21|Beaches|172,180,120|minecraft:grass_block*5 minecraft:sand*3 minecraft:gravel*1 minecraft:clay*1",
    "27|Mycelium|111,98,106|minecraft:mycelium*1",
    "28|End Stone|221,223,165|minecraft:end_stone*1",
    "29|Bare Grass|104,152,72|minecraft:grass_block*1",
    "49|Coarse Dirt|119,85,59|minecraft:coarse_dirt*1",
    "50|Podzol|88,62,30|minecraft:podzol*1",
    "51|Red Sand|190,102,33|minecraft:red_sand*1",
    "52|Terracotta|152,94,68|minecraft:terracotta*1",
    "53|White Stained Terracotta|209,178,161|minecraft:white_terracotta*1",
    "54|Orange Stained Terracotta|161,83,37|minecraft:orange_terracotta*1",
    "55|Magenta Stained Terracotta|149,88,108|minecraft:magenta_terracotta*1",
    "56|Light Blue Stained Terracotta|113,108,137|minecraft:light_blue_terracotta*1",
    "57|Yellow Stained Terracotta|186,133,35|minecraft:yellow_terracotta*1",
    "58|Lime Stained Terracotta|103,117,52|minecraft:lime_terracotta*1",
    "59|Pink Stained Terracotta|161,78,78|minecraft:pink_terracotta*1",
    "60|Grey Stained Terracotta|57,42,35|minecraft:gray_terracotta*1",
    "61|Light Grey Stained Terracotta|135,106,97|minecraft:light_gray_terracotta*1",
    "62|Cyan Stained Terracotta|86,91,91|minecraft:cyan_terracotta*1",
    "63|Purple Stained Terracotta|118,70,86|minecraft:purple_terracotta*1",
    "64|Blue Stained Terracotta|74,60,91|minecraft:blue_terracotta*1",
    "65|Brown Stained Terracotta|77,51,35|minecraft:brown_terracotta*1",
    "66|Green Stained Terracotta|76,83,42|minecraft:green_terracotta*1",
    "67|Red Stained Terracotta|143,61,46|minecraft:red_terracotta*1",
    "68|Black Stained Terracotta|37,22,16|minecraft:black_terracotta*1",
    "69|Mesa|166,100,62|minecraft:terracotta*4 minecraft:orange_terracotta*2 minecraft:yellow_terracotta*1 minecraft:red_terracotta*1 minecraft:brown_terracotta*1 minecraft:white_terracotta*1",
    "70|Red Desert|190,102,33|minecraft:red_sand*1",
    "71|Red Sandstone|186,99,29|minecraft:red_sandstone*1",
    "72|Granite|149,103,85|minecraft:granite*1",
    "73|Diorite|188,188,189|minecraft:diorite*1",
    "74|Andesite|136,136,136|minecraft:andesite*1",
    "75|Stone Mix|134,130,128|minecraft:stone*4 minecraft:granite*1 minecraft:diorite*1 minecraft:andesite*1",
    "100|Dirt Path|148,121,65|minecraft:dirt_path*1",
    "101|Magma|142,66,32|minecraft:magma_block*1",
    "150|Deepslate|77,77,80|minecraft:deepslate*1",
    "151|Tuff|108,110,102|minecraft:tuff*1",
    "152|Basalt|80,80,86|minecraft:basalt*1",
    "153|Blackstone|42,36,41|minecraft:blackstone*1",
    "154|Soul Soil|75,58,46|minecraft:soul_soil*1",
    "155|Warped Nylium|22,120,120|minecraft:warped_nylium*1",
    "156|Crimson Nylium|130,31,31|minecraft:crimson_nylium*1",
    "157|Calcite|223,225,220|minecraft:calcite*1",
    "158|Mud|60,55,60|minecraft:mud*1",
    "159|Bare Beaches|172,180,120|minecraft:grass_block*5 minecraft:sand*3 minecraft:gravel*1 minecraft:clay*1",
    "160|Moss|89,109,45|minecraft:moss_block*1",
    "161|Pale Moss|147,155,138|minecraft:pale_moss_block*1",
};
// "id|key|name".
const char* const kBiomeRows[] = {
    "0|minecraft:ocean|Ocean",
    "1|minecraft:plains|Plains",
    "2|minecraft:desert|Desert",
    "3|minecraft:windswept_hills|Windswept Hills",
    "4|minecraft:forest|Forest",
    "5|minecraft:taiga|Taiga",
    "6|minecraft:swamp|Swamp",
    "7|minecraft:river|River",
    "8|minecraft:nether_wastes|Nether Wastes",
    "9|minecraft:the_end|The End",
    "10|minecraft:frozen_ocean|Frozen Ocean",
    "11|minecraft:frozen_river|Frozen River",
    "12|minecraft:snowy_plains|Snowy Plains",
    "13|minecraft:snowy_plains|Snowy Mountains",
    "14|minecraft:mushroom_fields|Mushroom Fields",
    "15|minecraft:mushroom_fields|Mushroom Field Shore",
    "16|minecraft:beach|Beach",
    "17|minecraft:desert|Desert Hills",
    "18|minecraft:forest|Wooded Hills",
    "19|minecraft:taiga|Taiga Hills",
    "20|minecraft:windswept_hills|Mountain Edge",
    "21|minecraft:jungle|Jungle",
    "22|minecraft:jungle|Jungle Hills",
    "23|minecraft:sparse_jungle|Sparse Jungle",
    "24|minecraft:deep_ocean|Deep Ocean",
    "25|minecraft:stony_shore|Stone Shore",
    "26|minecraft:snowy_beach|Snowy Beach",
    "27|minecraft:birch_forest|Birch Forest",
    "28|minecraft:birch_forest|Birch Forest Hills",
    "29|minecraft:dark_forest|Dark Forest",
    "30|minecraft:snowy_taiga|Snowy Taiga",
    "31|minecraft:snowy_taiga|Snowy Taiga Hills",
    "32|minecraft:old_growth_pine_taiga|Old Growth Pine Taiga",
    "33|minecraft:old_growth_pine_taiga|Giant Tree Taiga Hills",
    "34|minecraft:windswept_forest|Windswept Forest",
    "35|minecraft:savanna|Savanna",
    "36|minecraft:savanna_plateau|Savanna Plateau",
    "37|minecraft:badlands|Badlands",
    "38|minecraft:wooded_badlands|Wooded Badlands",
    "39|minecraft:badlands|Badlands Plateau",
    "40|minecraft:small_end_islands|Small End Islands",
    "41|minecraft:end_midlands|End Midlands",
    "42|minecraft:end_highlands|End Highlands",
    "43|minecraft:end_barrens|End Barrens",
    "44|minecraft:warm_ocean|Warm Ocean",
    "45|minecraft:lukewarm_ocean|Lukewarm Ocean",
    "46|minecraft:cold_ocean|Cold Ocean",
    "47|minecraft:warm_ocean|Deep Warm Ocean",
    "48|minecraft:deep_lukewarm_ocean|Deep Lukewarm Ocean",
    "49|minecraft:deep_cold_ocean|Deep Cold Ocean",
    "50|minecraft:deep_frozen_ocean|Deep Frozen Ocean",
    "127|minecraft:the_void|The Void",
    "129|minecraft:sunflower_plains|Sunflower Plains",
    "130|minecraft:desert|Desert Lakes",
    "131|minecraft:windswept_gravelly_hills|Windswept Gravelly Hills",
    "132|minecraft:flower_forest|Flower Forest",
    "133|minecraft:taiga|Taiga Mountains",
    "134|minecraft:swamp|Swamp Hills",
    "140|minecraft:ice_spikes|Ice Spikes",
    "149|minecraft:jungle|Modified Jungle",
    "151|minecraft:sparse_jungle|Modified Jungle Edge",
    "155|minecraft:old_growth_birch_forest|Old Growth Birch Forest",
    "156|minecraft:old_growth_birch_forest|Tall Birch Hills",
    "157|minecraft:dark_forest|Dark Forest Hills",
    "158|minecraft:snowy_taiga|Snowy Taiga Mountains",
    "160|minecraft:old_growth_spruce_taiga|Old Growth Spruce Taiga",
    "161|minecraft:old_growth_spruce_taiga|Giant Spruce Taiga Hills",
    "162|minecraft:windswept_gravelly_hills|Modified Gravelly Mountains",
    "163|minecraft:windswept_savanna|Windswept Savanna",
    "164|minecraft:windswept_savanna|Shattered Savanna Plateau",
    "165|minecraft:eroded_badlands|Eroded Badlands",
    "166|minecraft:wooded_badlands|Modified Wooded Badlands Plateau",
    "167|minecraft:badlands|Modified Badlands Plateau",
    "168|minecraft:bamboo_jungle|Bamboo Jungle",
    "169|minecraft:bamboo_jungle|Bamboo Jungle Hills",
    "170|minecraft:soul_sand_valley|Soul Sand Valley",
    "171|minecraft:crimson_forest|Crimson Forest",
    "172|minecraft:warped_forest|Warped Forest",
    "173|minecraft:basalt_deltas|Basalt Deltas",
    "174|minecraft:dripstone_caves|Dripstone Caves",
    "175|minecraft:lush_caves|Lush Caves",
    "245|minecraft:pale_garden|Pale Garden",
    "246|minecraft:cherry_grove|Cherry Grove",
    "247|minecraft:mangrove_swamp|Mangrove Swamp",
    "248|minecraft:deep_dark|Deep Dark",
    "249|minecraft:frozen_peaks|Frozen Peaks",
    "250|minecraft:grove|Grove",
    "251|minecraft:jagged_peaks|Jagged Peaks",
    "252|minecraft:meadow|Meadow",
    "253|minecraft:snowy_slopes|Snowy Slopes",
    "254|minecraft:stony_peaks|Stony Peaks",
};

// Follows std::getline: an empty text gives no pieces and a separator at the very end adds none,
// but two separators in a row give an empty piece between them.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string piece; std::getline(in, piece, sep);) out.push_back(piece);
  return out;
}

TEST(WpTables, EveryBuiltinTerrainSlotMatchesTheReferenceRows) {
  // Remembers which slots the reference rows name, so that the loop after them can check the rest.
  // The braces set all the flags to false.
  std::array<bool, kBuiltinSlots> listed{};
  for (const char* line : kTerrainRows) {
    SCOPED_TRACE(line);
    const auto f = split(line, '|');
    // Has to stop the test on a malformed row, because the pieces are indexed below.
    ASSERT_EQ(f.size(), 4u);
    const auto index = static_cast<size_t>(std::stoul(f[0]));
    listed[index] = true;
    const BuiltinTerrain& slot = BUILTINS[index];
    ASSERT_TRUE(slot.filled);
    EXPECT_EQ(slot.name, f[1]);
    const auto c = split(f[2], ',');
    EXPECT_EQ(slot.colour, (Rgb{uint8_t(std::stoi(c[0])), uint8_t(std::stoi(c[1])), uint8_t(std::stoi(c[2]))}));
    std::vector<std::string> rows;
    // Each row is put back into the block*weight form of the reference, so both the order and the
    // weights of the blocks must agree. Rock, for instance, gives "minecraft:stone*3" and then
    // "minecraft:cobblestone*1".
    for (const BuiltinRow& r : slot.rows()) rows.push_back(std::string(r.block) + "*" + std::to_string(r.weight));
    EXPECT_EQ(rows, split(f[3], ' '));
  }
  // Every other slot is one of the custom-terrain slots, and each of those is empty.
  size_t filled = 0;
  for (uint32_t t = 0; t < kBuiltinSlots; ++t) {
    EXPECT_EQ(BUILTINS[t].filled, listed[t]) << t;
    // Filled and custom exclude each other: a slot has a built-in material or a place in the
    // world's own list, not both and not neither.
    EXPECT_EQ(BUILTINS[t].filled, !custom_terrain_index(t).has_value()) << t;
    filled += BUILTINS[t].filled;
  }
  // A fixed total, so that a row taken out of both the table and the reference text is still
  // noticed.
  EXPECT_EQ(filled, 66u);
}

TEST(WpTables, EveryBuiltinBiomeMatchesTheReferenceRows) {
  // Equal sizes make it valid to index both lists with k below.
  ASSERT_EQ(TABLE.size(), std::size(kBiomeRows));
  for (size_t k = 0; k < TABLE.size(); ++k) {
    SCOPED_TRACE(kBiomeRows[k]);
    const auto f = split(kBiomeRows[k], '|');
    EXPECT_EQ(TABLE[k].id, std::stoul(f[0]));
    EXPECT_EQ(TABLE[k].key, f[1]);
    EXPECT_EQ(TABLE[k].name, f[2]);
    // The lookup must return the very element of TABLE, not an equal one. This also fails if an id
    // occurs twice, because the lookup can give only one address for it.
    ASSERT_EQ(table_row(TABLE[k].id), &TABLE[k]);
  }
  // Ids in or beside the gaps of the table: 50 and 127 exist, but 51 and 126 do not. Such an id
  // gives a null pointer, which callers have to expect.
  for (uint32_t id : {51u, 126u, 128u, 255u}) EXPECT_EQ(table_row(id), nullptr) << id;
}

TEST(WpTables, CustomTerrainRangesMapOntoTheWorldsList) {
  // Four separate ranges are joined into one running list: 22 to 26 give 0 to 4, 30 to 48 give 5
  // to 23, 76 to 99 give 24 to 47 and 102 to 149 give 48 to 95. The cases sit at the ends of the
  // ranges and just outside them, where an offset that is wrong by one would show. Index 76, for
  // example, is the first of the third range and follows the 5 + 19 = 24 entries before it.
  const std::pair<uint32_t, std::optional<uint32_t>> cases[] = {
      {21, std::nullopt}, {22, 0},  {26, 4},  {27, std::nullopt}, {30, 5},   {48, 23},
      {49, std::nullopt}, {76, 24}, {99, 47}, {100, std::nullopt}, {102, 48}, {149, 95},
      {150, std::nullopt}, {161, std::nullopt}, {200, std::nullopt}};
  for (const auto& [t, want] : cases) EXPECT_EQ(custom_terrain_index(t), want) << t;
}

TEST(WpTables, BiomeColoursFromKeywordsOrTheNamesHash) {
  // The expected colours are plain numbers, so a change to the keywords, to their order of
  // precedence or to the hash shows up here as a different colour for an imported biome.
  const std::tuple<std::string_view, std::string_view, Rgb> cases[] = {
      {"minecraft:frozen_ocean", "Frozen Ocean", {55, 95, 180}},
      {"minecraft:snowy_taiga", "Snowy Taiga", {60, 110, 90}},
      {"minecraft:the_end", "The End", {200, 200, 150}},
      {"minecraft:the_void", "The Void", {134, 202, 173}},
      {"minecraft:windswept_hills", "Windswept Hills", {96, 196, 192}},
      {"minecraft:meadow", "Meadow", {128, 128, 116}},
      // Every leading prefix goes, so "minecraft:" itself cannot match a keyword.
      {"minecraft:minecraft:plains", "x", {124, 189, 107}},
  };
  for (const auto& [key, name, want] : cases) EXPECT_EQ(biome_color(key, name), want) << key;
}

TEST(WpTables, PrettyBiomeNames) {
  // Underscores separate words, and leading, doubled or trailing ones leave no empty word behind.
  // Only the first letter of a word is changed, so Big stays as it is. The escape is split from
  // the e after it, which would otherwise count as a hex digit.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"crystal_caves", "Crystal Caves"}, {"__a__b_", "A B"}, {"", ""}, {"x", "X"},
      {"\xc3\x9f" "e_ok", "SSe Ok"},  // full upper-casing: one character may become two
      {"already_Big", "Already Big"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(pretty_biome_name(in), want) << in;
}

TEST(WpTables, MixModesGiveTheirDistributions) {
  // The scale of 9 has no effect here, since white noise takes no parameter.
  EXPECT_EQ(distribution_of(WpMixMode::Simple, 9.0f), core::Disposition(core::WhiteNoise{}));
  EXPECT_EQ(distribution_of(WpMixMode::Noise, 9.0f), core::Disposition(core::WhiteNoise{}));
  // Blobs use the inverse of the scale as their frequency: 4 gives 1 / 4 = 0.25. The result does
  // not go above 1, so a scale of 0.5 gives 1 and not 2.
  EXPECT_EQ(distribution_of(WpMixMode::Blobs, 4.0f), core::Disposition(core::Simplex{0.25f}));
  EXPECT_EQ(distribution_of(WpMixMode::Blobs, 0.5f), core::Disposition(core::Simplex{1.0f}));
  EXPECT_EQ(distribution_of(WpMixMode::Layered, 2.0f), core::Disposition(core::Layered{}));
}

// ---- the two steps over small worlds ------------------------------------------------------------

WpTile tile_of(std::vector<uint8_t> terrain, std::optional<std::vector<uint8_t>> biomes = std::nullopt) {
  WpTile t;
  terrain.resize(kTileCells, terrain.empty() ? 0 : terrain.back());
  t.terrain = std::move(terrain);
  // Both layers and the heights have the same number of cells, so a step can walk them together.
  t.heights.assign(kTileCells, 64.0f);
  if (biomes) {
    biomes->resize(kTileCells, biomes->back());
    t.biomes = std::move(biomes);
  }
  return t;
}

core::TerrainProject blank() { return core::TerrainProject::new_flat(128, 128).value(); }

TEST(WpTables, TheTerrainStepMakesOneMaterialPerUsedIndex) {
  WpWorld w;
  // The indices cover the possible sources of a material: 2 and 18 are built in, 23 and 30 lie in
  // the custom ranges, and 170 is past the table. The second tile adds 69.
  w.dimension.tiles.push_back(tile_of({2, 18, 23, 30, 170}));
  w.dimension.tiles.push_back(tile_of({69}));
  WpMixedMaterial blobs{"Blobby", {{"minecraft:stone", 2.0f}, {"minecraft:dirt", 1.0f}}, 4.0f, WpMixMode::Blobs, {1, 2, 3}};
  w.custom_terrains = {std::nullopt, blobs};  // index 23 -> entry 1; 30 -> entry 5, past the list
  core::TerrainProject p = blank();
  const IndexMap map = terrain_step(w, p);
  // Materials follow ascending index over all tiles, not the order of appearance. So 69 from the
  // second tile comes before 170 from the first.
  ASSERT_EQ(p.materials.size(), 6u);
  EXPECT_EQ(p.material_order, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
  // 30 and 170 both end up as Unknown but keep a material each, so two areas that differ in the
  // world stay separate in the project.
  const std::pair<uint32_t, std::string_view> by_index[] = {{2, "Sand"}, {18, "Desert"}, {23, "Blobby"},
                                                           {30, "Unknown"}, {69, "Mesa"}, {170, "Unknown"}};
  for (size_t k = 0; k < std::size(by_index); ++k) {
    const auto& [t, name] = by_index[k];
    ASSERT_EQ(map[t], std::optional<uint8_t>(uint8_t(k))) << t;
    const core::Material& m = p.materials[k];
    EXPECT_EQ(m.name, name);
    EXPECT_FALSE(m.smooth);
    EXPECT_EQ(m.smooth_prop, "layers");
    EXPECT_EQ(m.smooth_steps, 8);
  }
  // Index 0 is a valid built-in terrain, but no cell uses it, so it gets no material.
  EXPECT_FALSE(map[0].has_value());
  const core::Material& custom = p.materials[2];
  EXPECT_EQ(custom.color, (Rgb{1, 2, 3}));
  // The blob scale of 4 reaches the material as the frequency 1 / 4, the same rule that
  // distribution_of follows.
  EXPECT_EQ(custom.distribution, core::Disposition(core::Simplex{0.25f}));
  EXPECT_EQ(custom.blocks, (std::vector<core::BlockMix>{{"minecraft:stone", 2.0f, {}}, {"minecraft:dirt", 1.0f, {}}}));
  // An index without a definition still gets a usable material: grey, with stone as its single
  // block.
  const core::Material& unknown = p.materials[5];
  EXPECT_EQ(unknown.color, (Rgb{128, 128, 128}));
  EXPECT_EQ(unknown.blocks, (std::vector<core::BlockMix>{{"minecraft:stone", 1.0f, {}}}));
  // A terrain made of several blocks keeps them all with their weights, in the order of the
  // table's row.
  EXPECT_EQ(p.materials[4].blocks.size(), 6u);
  EXPECT_EQ(p.materials[4].blocks[0], (core::BlockMix{"minecraft:terracotta", 4.0f, {}}));
}

TEST(WpTables, AWorldWithoutTerrainDataKeepsTheDefaultMaterials) {
  WpWorld w;
  // The tile has heights but no terrain values, which differs from terrain that is 0 everywhere:
  // the latter would use Grass.
  WpTile t;
  t.heights.assign(kTileCells, 1.0f);
  w.dimension.tiles.push_back(std::move(t));
  core::TerrainProject p = blank();
  // A copy, because the step works on the project in place.
  const auto before = p.materials;
  const IndexMap map = terrain_step(w, p);
  EXPECT_EQ(p.materials, before);
  for (const auto& e : map) EXPECT_FALSE(e.has_value());
}

// Gives the first warning of the kind, or null if there is none. The pointer leads into the vector
// passed in and is valid only as long as that vector is left unchanged.
const ImportWarning* find_kind(const std::vector<ImportWarning>& ws, WarningKind k) {
  for (const ImportWarning& w : ws) {
    if (w.kind == k) return &w;
  }
  return nullptr;
}

TEST(WpTables, TheBiomeStepSharesKeysHonoursCustomBiomesAndCountsWhatItDrops) {
  WpWorld w;
  // The last value, 255, also fills the rest of the tile. It stands in far more cells than the
  // others and still gets neither a definition nor a warning.
  w.dimension.tiles.push_back(tile_of({0}, std::vector<uint8_t>{3, 20, 1, 51, 60, 61, 62, 9, 255}));
  // A name with a namespace is taken as the biome's key, and its readable form becomes the display
  // name. A name without one cannot serve as a key, so the entry keeps its name and colour but
  // falls back to minecraft:plains.
  w.custom_biomes = {{"mymod:crystal_caves", 60, {10, 20, 30}},
                     {"Marsh", 61, {40, 50, 60}},
                     {"Bog", 62, {1, 1, 1}},
                     {"Custom Plains", 1, {7, 7, 7}},
                     {"Shadowed", 1, {9, 9, 9}}};  // a second entry for id 1 does not count
  core::TerrainProject p = blank();
  std::vector<ImportWarning> warnings;
  const IndexMap map = biome_step(w, p, warnings);
  // Ascending ids: 1 (custom), 3 (Windswept Hills, shared by 20), 9, 60, 61, 62.
  ASSERT_EQ(p.biome_defs.size(), 6u);
  EXPECT_EQ(p.biome_order.size(), 6u);
  const auto& b = p.biome_defs;
  // The world's own entry for id 1 wins over the built-in Plains, with its own name and colour.
  EXPECT_EQ(b[0].name, "Custom Plains");
  EXPECT_EQ(b[0].id, "minecraft:plains");
  EXPECT_EQ(b[0].color, (Rgb{7, 7, 7}));
  // Ids 3 and 20 have the same key in the table, so one definition serves both, named after the
  // lower id and not "Mountain Edge". Custom biomes are not merged like this: Custom Plains, Marsh
  // and Bog all have the key minecraft:plains but remain three definitions.
  EXPECT_EQ(b[1].name, "Windswept Hills");
  EXPECT_EQ(b[1].id, "minecraft:windswept_hills");
  EXPECT_EQ(map[3], map[20]);
  EXPECT_EQ(map[3], std::optional<uint8_t>(1));
  EXPECT_EQ(b[2].name, "The End");
  // The world gives no colour for a built-in biome, so this is the one that biome_color derives.
  EXPECT_EQ(b[2].color, (Rgb{200, 200, 150}));
  EXPECT_EQ(b[3].name, "Crystal Caves");
  EXPECT_EQ(b[3].id, "mymod:crystal_caves");
  EXPECT_EQ(b[3].color, (Rgb{10, 20, 30}));
  EXPECT_EQ(b[4].name, "Marsh");
  EXPECT_EQ(b[4].id, "minecraft:plains");
  EXPECT_FALSE(map[51].has_value());
  EXPECT_FALSE(map[255].has_value());
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].kind, WarningKind::BiomeDropped);
  // Id 51 alone is counted, as it is in neither the table nor the custom list. 255 gets no place
  // in the map either, but it is left out of the count.
  EXPECT_EQ(warnings[0].count, 1u);
  EXPECT_EQ(warnings[1].kind, WarningKind::BiomeCustomFallback);
  EXPECT_EQ(warnings[1].count, 3u);  // Custom Plains, Marsh and Bog
}

TEST(WpTables, AWorldWithoutBiomeDataChangesNothing) {
  WpWorld w;
  // Terrain is present but biomes are not, so the step has to treat the missing layer as no data
  // and leave the project's default biomes in place.
  w.dimension.tiles.push_back(tile_of({0}));
  core::TerrainProject p = blank();
  const auto before = p.biome_defs;
  std::vector<ImportWarning> warnings;
  const IndexMap map = biome_step(w, p, warnings);
  EXPECT_EQ(p.biome_defs, before);
  EXPECT_TRUE(warnings.empty());
  for (const auto& e : map) EXPECT_FALSE(e.has_value());
  EXPECT_EQ(find_kind(warnings, WarningKind::BiomeDropped), nullptr);
}

}  // namespace
}  // namespace quarrend::io::worldpainter
