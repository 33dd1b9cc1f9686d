// The definition lists of a new project, compared entry for entry with their tables.
#include "core/layers/defaults.hpp"

#include <gtest/gtest.h>

#include "core/layers/record_test_util.hpp"
#include "core/layers/vanilla.hpp"

namespace quarrend::core {
namespace {

using test::hex;

// The tables, written in the JSON form so that every unlisted field takes its reader default.
template <class T>
std::vector<T> read_list(std::string_view text) {
  // A failed read is recorded with EXPECT because the ASSERT macros return without a value and
  // cannot be used in a function that returns one.
  auto list = rec::from_json_text<std::vector<T>>(text);
  EXPECT_THAT(list, test::IsOk());
  // A failed result is not dereferenced; the caller gets an empty list and the failure is already
  // on record.
  return list ? *list : std::vector<T>{};
}

TEST(DefaultLists, MaterialsEqualTheirTable) {
  const auto expected = read_list<Material>(R"([
    {"name": "Grass", "color": [96, 144, 64], "blocks": [{"block": "minecraft:grass_block", "weight": 1}]},
    {"name": "Stone", "color": [128, 128, 128], "blocks": [{"block": "minecraft:stone", "weight": 1}]},
    {"name": "Sand", "color": [216, 204, 158], "blocks": [{"block": "minecraft:sand", "weight": 1}]},
    {"name": "Dirt", "color": [134, 96, 67], "blocks": [{"block": "minecraft:dirt", "weight": 1}]},
    {"name": "Snow", "color": [240, 244, 248], "blocks": [{"block": "minecraft:snow_block", "weight": 1}],
     "distribution": "WhiteNoise", "smooth": true, "smooth_blocks": ["minecraft:snow"], "smooth_prop": "layers",
     "smooth_steps": 8},
    {"name": "Gravel mix", "color": [110, 106, 100],
     "blocks": [{"block": "minecraft:gravel", "weight": 0.6}, {"block": "minecraft:cobblestone", "weight": 0.25},
                {"block": "minecraft:andesite", "weight": 0.15}],
     "distribution": "WhiteNoise", "smooth": false, "smooth_blocks": [], "smooth_prop": "layers", "smooth_steps": 8}
  ])");
  const auto materials = layers::default_materials();
  // Asserted before the loops, which index both lists by the same position.
  ASSERT_EQ(materials.size(), 6u);
  // Comparing entry by entry lets a failure name the material at fault instead of printing two
  // whole lists.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(materials[i], expected[i]) << "material " << i;
  // The first four materials are plain one-block ones, equal to what Material::solid builds from
  // their name, color and block. Snow adds smoothing and Gravel mix has three blocks, so the loop
  // stops before them.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(materials[i], Material::solid(materials[i].name, materials[i].color, materials[i].blocks[0].block));
  }
}

TEST(DefaultLists, GroundCoverAndBiomesEqualTheirTables) {
  const auto covers = read_list<GroundCover>(R"([
    {"name": "Short grass", "color": [144, 200, 80],
     "blocks": [{"block": "minecraft:short_grass", "weight": 1.0, "properties": []}], "offset": 0, "thickness": 1,
     "smooth": false, "tall": false, "distribution": "WhiteNoise", "smooth_prop": "layers", "smooth_steps": 8,
     "placement": 0.1}
  ])");
  EXPECT_EQ(layers::default_ground_covers(), covers);
  EXPECT_EQ(layers::default_ground_covers()[0].placement, 0.1f) << "unlike the reader's default of 1.0";

  const auto biomes = read_list<BiomeDef>(R"([
    {"name": "Plains", "id": "minecraft:plains", "color": [124, 189, 107]},
    {"name": "Forest", "id": "minecraft:forest", "color": [44, 120, 44]},
    {"name": "Desert", "id": "minecraft:desert", "color": [220, 196, 120]}
  ])");
  EXPECT_EQ(layers::default_biomes(), biomes);
}

TEST(DefaultLists, FixedWidthSizesOfTheDefaults) {
  const auto materials = layers::default_materials();
  // The sum for Grass: name 8 + 5, color 3, block count 8, block name 8 + 21, weight 4, property
  // count 8, distribution 4, smooth flag 1, smoothing block count 8, property name 8 + 6, steps 1,
  // which makes 93. Snow gains 22 for its smoothing block "minecraft:snow" and loses 2 through
  // shorter names, giving 113.
  EXPECT_EQ(rec::encoded_size(materials[0]), 93u);   // Grass
  EXPECT_EQ(rec::encoded_size(materials[4]), 113u);  // Snow
  EXPECT_EQ(rec::encoded_size(materials[5]), 172u);  // Gravel mix
  EXPECT_EQ(rec::encoded_size(layers::default_ground_covers()[0]), 100u);
  // Two length-prefixed strings of 6 and 16 characters, then the color as three bare bytes: 7C BD
  // 6B is 124, 189, 107.
  EXPECT_EQ(rec::encode_to_bytes(layers::default_biomes()[0]),
            test::cat({hex("06 00 00 00 00 00 00 00"), test::ascii("Plains"), hex("10 00 00 00 00 00 00 00"),
                       test::ascii("minecraft:plains"), hex("7C BD 6B")}));
}

TEST(DefaultLists, EveryCallBuildsASeparateList) {
  auto first = layers::default_materials();
  // The first list is changed in a field, in a nested list and in its length, so shared storage at
  // any of these levels would show in the second list.
  first[0].name = "Changed";
  first[4].smooth_blocks.clear();
  first.pop_back();
  const auto second = layers::default_materials();
  EXPECT_EQ(second.size(), 6u);
  EXPECT_EQ(second[0].name, "Grass");
  EXPECT_EQ(second[4].smooth_blocks, std::vector<std::string>{"minecraft:snow"});
  EXPECT_EQ(second, layers::default_materials());
}

TEST(DefaultLists, ResourceLayersAreTheOrePresetThenTheStoneBlobs) {
  // The variable does not get in the way of the namespace of the same name: a name before :: is
  // looked up as a namespace or type, not as a variable.
  const auto layers = layers::default_resource_layers();
  ASSERT_EQ(layers.size(), 2u);
  // Order counts here: the ore layer has to come first in the list.
  EXPECT_EQ(layers[0], vanilla::vanilla_ore_layer());
  EXPECT_EQ(layers[1], vanilla::vanilla_geo_layer());
}

TEST(DefaultLists, SnowIsTheOnlyDefaultThatRaisesTheTerrain) {
  const auto materials = layers::default_materials();
  for (size_t i = 0; i < materials.size(); ++i) {
    // Index 4 is Snow. The loop also checks that the other five return false, so turning on
    // effective smoothing for any of them fails here.
    EXPECT_EQ(materials[i].smooth_raises_terrain(), i == 4) << materials[i].name;
  }
}

TEST(DefaultLists, EveryFormRoundTrips) {
  // Whole lists go through the forms, so the differing lengths of neighbouring materials are
  // covered as well.
  test::expect_all_forms_round_trip(layers::default_materials());
  test::expect_all_forms_round_trip(layers::default_ground_covers());
  test::expect_all_forms_round_trip(layers::default_biomes());
}

}  // namespace
}  // namespace quarrend::core
