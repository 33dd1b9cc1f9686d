// The vanilla presets, entry for entry, and their mapping onto other build ranges.
#include "core/layers/vanilla.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/layers/cave_layers.hpp"
#include "core/layers/record_test_util.hpp"

namespace quarrend::core {
namespace {

using vanilla::rescale_vanilla_layers;
using vanilla::scale_vanilla_cave_batches;
using vanilla::scale_vanilla_resource_layer;
using vanilla::vanilla_y_scale;
using vanilla::vein_scale_factor;

// One table row: "block | deepslate | veins | size | air | biome | y:prob, y:prob, ...".
ResourceBlock row(const std::string& text) {
  // Columns are split at every '|' and trimmed of spaces, so the tables can be padded for
  // alignment. A column of blanks, such as an unset biome, has no first non-space character and
  // becomes an empty string; without that case substr would be called with npos and throw.
  std::vector<std::string> cols;
  std::stringstream in(text);
  for (std::string col; std::getline(in, col, '|');) {
    const size_t a = col.find_first_not_of(' ');
    const size_t b = col.find_last_not_of(' ');
    cols.push_back(a == std::string::npos ? "" : col.substr(a, b - a + 1));
  }
  // This check doesn't stop the function, since the ASSERT macros need a void return. The resize
  // keeps cols[6] in bounds for a row that is too short; its empty number columns then make stof
  // throw, which fails the test.
  EXPECT_EQ(cols.size(), 7u) << text;
  cols.resize(7);
  ResourceBlock r;
  r.block = cols[0];
  r.deepslate_block = cols[1];
  // stof yields the nearest float, so a table entry such as 0.33 can be compared exactly with a
  // preset value written as 0.33f.
  r.veins_per_chunk = std::stof(cols[2]);
  r.vein_size = std::stof(cols[3]);
  r.air_exposure_removal = std::stof(cols[4]);
  r.biome = cols[5];
  std::stringstream points(cols[6]);
  for (std::string p; std::getline(points, p, ',');) {
    // Each point is "y:prob". The space left after a comma needs no trimming because stoi skips
    // leading whitespace: " 96:1" gives y 96 and probability 1.
    const size_t colon = p.find(':');
    r.altitude_profile.push_back(
        {static_cast<int16_t>(std::stoi(p.substr(0, colon))), std::stof(p.substr(colon + 1))});
  }
  return r;
}

// The size is asserted first because the loop indexes layer.blocks by row number. That assertion
// only leaves this helper, so the calling test carries on. Failure messages count entries from 1,
// whereas the tests below index blocks from 0: "entry 5" is blocks[4].
void expect_rows(const ResourceLayer& layer, const std::vector<std::string>& rows) {
  ASSERT_EQ(layer.blocks.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(layer.blocks[i], row(rows[i])) << "entry " << i + 1;
}

TEST(VanillaPresets, OreLayerEqualsItsTable) {
  const ResourceLayer ores = vanilla::vanilla_ore_layer();
  EXPECT_EQ(ores.name, "Vanilla Ores");
  EXPECT_EQ(ores.color, (Rgb{100, 100, 100}));
  expect_rows(ores, {
      "minecraft:coal_ore     | minecraft:deepslate_coal_ore     | 20   | 37 | 0   |  | 0:0, 96:1, 192:0",
      "minecraft:coal_ore     | minecraft:deepslate_coal_ore     | 30   | 37 | 0   |  | 135:0, 136:1, 320:1, 321:0",
      "minecraft:copper_ore   | minecraft:deepslate_copper_ore   | 16   | 16 | 0   |  | -16:0, 47:1, 112:0",
      "minecraft:lapis_ore    | minecraft:deepslate_lapis_ore    | 2    | 10 | 0   |  | -32:0, 0:1, 32:0",
      "minecraft:lapis_ore    | minecraft:deepslate_lapis_ore    | 4    | 10 | 1   |  | -64:0, 0:1, 64:0",
      "minecraft:iron_ore     | minecraft:deepslate_iron_ore     | 90   | 13 | 0   |  | 80:0, 232:1, 384:0",
      "minecraft:iron_ore     | minecraft:deepslate_iron_ore     | 10   | 13 | 0   |  | -24:0, 16:1, 56:0",
      "minecraft:iron_ore     | minecraft:deepslate_iron_ore     | 10   | 5  | 0   |  | -65:0, -64:1, 72:1, 73:0",
      "minecraft:gold_ore     | minecraft:deepslate_gold_ore     | 4    | 13 | 0.5 |  | -64:0, -16:1, 32:0",
      "minecraft:gold_ore     | minecraft:deepslate_gold_ore     | 0.5  | 13 | 0.5 |  | -65:0, -64:1, -48:1, -47:0",
      "minecraft:gold_ore     | minecraft:deepslate_gold_ore     | 50   | 13 | 0   | minecraft:badlands | 32:0, 33:1, 256:1, 257:0",
      "minecraft:emerald_ore  | minecraft:deepslate_emerald_ore  | 100  | 4  | 0   | minecraft:stony_peaks | -16:0, 232:1, 320:0",
      "minecraft:redstone_ore | minecraft:deepslate_redstone_ore | 4    | 10 | 0   |  | -65:0, -64:1, 15:1, 16:0",
      "minecraft:redstone_ore | minecraft:deepslate_redstone_ore | 8    | 10 | 0   |  | -64:0, -63:1, -32:0",
      "minecraft:diamond_ore  | minecraft:deepslate_diamond_ore  | 7    | 5  | 0.5 |  | -64:0, -63:1, 16:0",
      "minecraft:diamond_ore  | minecraft:deepslate_diamond_ore  | 0.33 | 23 | 0.7 |  | -64:0, -63:1, 16:0",
      "minecraft:diamond_ore  | minecraft:deepslate_diamond_ore  | 4    | 10 | 1   |  | -64:0, -63:1, 16:0",
      "minecraft:diamond_ore  | minecraft:deepslate_diamond_ore  | 2    | 10 | 0.5 |  | -64:0, -63:1, -4:0",
  });
  // The tables have no column for properties and row() never fills them, so their absence is
  // checked here on its own.
  for (const ResourceBlock& b : ores.blocks) EXPECT_TRUE(b.properties.empty());
}

TEST(VanillaPresets, GeoLayerEqualsItsTable) {
  const ResourceLayer geo = vanilla::vanilla_geo_layer();
  EXPECT_EQ(geo.name, "Vanilla Geo");
  EXPECT_EQ(geo.color, (Rgb{120, 115, 110}));
  expect_rows(geo, {
      "minecraft:andesite | minecraft:andesite | 2     | 864 | 0 |  | -1:0, 0:1, 60:1, 61:0",
      "minecraft:andesite | minecraft:andesite | 0.166 | 864 | 0 |  | 63:0, 64:1, 128:1, 129:0",
      "minecraft:diorite  | minecraft:diorite  | 2     | 864 | 0 |  | -1:0, 0:1, 60:1, 61:0",
      "minecraft:diorite  | minecraft:diorite  | 0.166 | 864 | 0 |  | 63:0, 64:1, 128:1, 129:0",
      "minecraft:granite  | minecraft:granite  | 2     | 864 | 0 |  | -1:0, 0:1, 60:1, 61:0",
      "minecraft:granite  | minecraft:granite  | 0.166 | 864 | 0 |  | 63:0, 64:1, 128:1, 129:0",
      "minecraft:dirt     | minecraft:dirt     | 7     | 160 | 0 |  | -1:0, 0:1, 160:1, 161:0",
      "minecraft:gravel   | minecraft:gravel   | 14    | 160 | 0 |  | -1:0, 0:1, 160:1, 161:0",
      "minecraft:tuff     | minecraft:tuff     | 2     | 864 | 0 |  | -65:0, -64:1, 0:1, 1:0",
  });
  for (const ResourceBlock& b : geo.blocks) EXPECT_TRUE(b.properties.empty());
}

TEST(VanillaPresets, CaveLayerEqualsItsTable) {
  const FeatureLayer caves = cave_layers::vanilla_cave_layer();
  EXPECT_EQ(caves.name, "Vanilla Caves");
  EXPECT_EQ(caves.color, (Rgb{110, 90, 150}));
  // The two integers before the closing flag are min_y and max_y, the only fields that the cave
  // scaling tests expect to change.
  const std::vector<FeatureBatch> expected = {
      {NoodleCave{0.08f, 0.46f, 0.013888889f}, {90, 90, 110}, 1859775393u, -60, 110, true},
      {NoodleCave{0.065f, 0.42f, 0.020833334f}, {100, 95, 120}, 324508639u, -58, 96, true},
      {CheeseCave{0.4f, 0.033333335f}, {70, 70, 90}, 2400959708u, -58, 80, true},
  };
  EXPECT_EQ(caves.batches, expected);
}

// Entry 7 runs -65:0, -64:1, 72:1, 73:0: ramps one block wide turn the profile into a band with
// hard edges, so it reads 1 at -64 and 0 at -65. Entry 0 rises from 0 at y 0 to 1 at y 96, so
// halfway up, at 48, linear interpolation gives 0.5.
TEST(VanillaPresets, ProfilesReadAtTheirBandEdges) {
  const ResourceLayer ores = vanilla::vanilla_ore_layer();
  EXPECT_EQ(ores.blocks[7].prob_at(-64), 1.0f);
  EXPECT_EQ(ores.blocks[7].prob_at(-65), 0.0f);
  EXPECT_EQ(ores.blocks[1].prob_at(320), 1.0f);
  EXPECT_EQ(ores.blocks[1].prob_at(321), 0.0f);
  EXPECT_FLOAT_EQ(ores.blocks[0].prob_at(48), 0.5f);
}

// The first copy loses a block and the points of its first profile. If calls shared storage, the
// later ones would show 17 blocks and an empty profile instead of 18 and 3.
TEST(VanillaPresets, EveryCallBuildsAnIndependentValue) {
  ResourceLayer first = vanilla::vanilla_ore_layer();
  first.blocks[0].altitude_profile.clear();
  first.blocks.pop_back();
  EXPECT_EQ(vanilla::vanilla_ore_layer().blocks.size(), 18u);
  EXPECT_EQ(vanilla::vanilla_ore_layer().blocks[0].altitude_profile.size(), 3u);
  EXPECT_EQ(vanilla::vanilla_geo_layer(), vanilla::vanilla_geo_layer());
  EXPECT_EQ(cave_layers::vanilla_cave_layer(), cave_layers::vanilla_cave_layer());
}

TEST(VanillaPresets, EveryFormRoundTrips) {
  test::expect_all_forms_round_trip(vanilla::vanilla_ore_layer());
  test::expect_all_forms_round_trip(vanilla::vanilla_geo_layer());
  test::expect_all_forms_round_trip(cave_layers::vanilla_cave_layer());
}

TEST(VanillaScale, IdentityOnTheStandardRange) {
  // The loop goes far beyond -64..320 on both sides, because heights outside the range must also
  // come back unchanged. ASSERT stops at the first bad height instead of reporting thousands.
  for (int32_t y = -4096; y <= 4096; ++y) ASSERT_EQ(vanilla_y_scale(y, -64, 320), y) << y;
  EXPECT_EQ(scale_vanilla_resource_layer(vanilla::vanilla_ore_layer(), -64, 320), vanilla::vanilla_ore_layer());
  EXPECT_EQ(scale_vanilla_resource_layer(vanilla::vanilla_geo_layer(), -64, 320), vanilla::vanilla_geo_layer());
  const auto caves = cave_layers::vanilla_cave_layer().batches;
  EXPECT_EQ(scale_vanilla_cave_batches(caves, -64, 320), caves);
}

// Heights above 0 scale by max_y / 320, heights below 0 by min_y / -64, and 0 stays put. So 96 in
// -64..256 is 96 x 0.8 = 76.8, rounded to 77, and -60 in -128..320 doubles to -120. Results are
// not clamped to the range: 384 in -64..384 becomes 460.8, hence 461. The last two cases land on
// 2.5 and -2.5 and round to 3 and -3.
TEST(VanillaScale, HeightsOfTheWorkedRanges) {
  struct Case {
    int32_t y, min_y, max_y, expected;
  };
  const Case cases[] = {
      {-64, -128, 320, -128}, {64, -128, 320, 64},  {-60, -128, 320, -120}, {110, -128, 320, 110},
      {32, -64, 256, 26},     {64, -64, 256, 51},   {96, -64, 256, 77},     {110, -64, 256, 88},
      {0, -2048, 4096, 0},    {-65, -64, 320, -65}, {321, -64, 320, 321},   {384, -64, 384, 461},
      {-1, 0, 320, 0},        {160, -64, 5, 3},     {-32, -5, 320, -3},  // halves away from zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vanilla_y_scale(c.y, c.min_y, c.max_y), c.expected) << c.y << " in " << c.min_y << ".." << c.max_y;
  }
}

TEST(VanillaScale, HeightsSaturateInsteadOfOverflowing) {
  EXPECT_EQ(vanilla_y_scale(2147483647, -64, 2147483647), 2147483647);
  // The lowest int32_t is spelled as a subtraction because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  EXPECT_EQ(vanilla_y_scale(-2147483647 - 1, -2147483647 - 1, 320), -2147483647 - 1);
  ResourceLayer far{"Far", {}, {}};
  far.blocks.push_back(ResourceBlock{});
  far.blocks[0].altitude_profile = {{-64, 0.0f}, {320, 1.0f}};
  far.blocks[0].veins_per_chunk = 1.0f;
  // Profile points hold int16_t heights, so a second, narrower limit applies here. The points
  // scale to -1000000 and 1000000 and must stop at the ends of int16_t; a bare cast would wrap
  // 1000000 to 16960.
  const ResourceLayer scaled = scale_vanilla_resource_layer(far, -1000000, 1000000);
  EXPECT_EQ(scaled.blocks[0].altitude_profile[0].y, -32768);
  EXPECT_EQ(scaled.blocks[0].altitude_profile[1].y, 32767);
}

// The factor is the average of the upward and downward scales, weighted by how much of the profile
// lies above and below 0. For -64..64 in -128..320 the scales are 1 and 2, giving (1 x 64 + 2 x
// 64) / 128 = 1.5. In the last case they are 0.5 and 1.5, giving (48 + 48) / 128 = 0.75.
TEST(VanillaScale, VeinFactorsFollowTheProfileExtent) {
  EXPECT_FLOAT_EQ(vein_scale_factor(-64, 64, -128, 320), 1.5f);
  EXPECT_FLOAT_EQ(vein_scale_factor(0, 64, -64, 384), 1.2f);
  EXPECT_FLOAT_EQ(vein_scale_factor(-64, -8, -128, 320), 2.0f);
  EXPECT_FLOAT_EQ(vein_scale_factor(-64, 0, -128, 640), 2.0f) << "a profile ending at 0 scales down";
  EXPECT_FLOAT_EQ(vein_scale_factor(-16, 48, -128, 640), (2.0f * 48 + 2.0f * 16) / 64);
  EXPECT_FLOAT_EQ(vein_scale_factor(-32, 96, -96, 160), (0.5f * 96 + 1.5f * 32) / 128);
}

TEST(VanillaScale, ResourceLayerMapsProfilesAndVeinsOnly) {
  const ResourceLayer ores = vanilla::vanilla_ore_layer();
  const ResourceLayer scaled = scale_vanilla_resource_layer(ores, -128, 320);
  EXPECT_EQ(scaled.name, ores.name);
  EXPECT_EQ(scaled.color, ores.color);
  ASSERT_EQ(scaled.blocks.size(), ores.blocks.size());
  // Lapis, -64..64: the point at -64 moves to -128, the one at 64 stays; veins x 1.5.
  EXPECT_EQ(scaled.blocks[4].altitude_profile, (std::vector<AltitudePoint>{{-128, 0}, {0, 1}, {64, 0}}));
  // 4 veins x 1.5.
  EXPECT_FLOAT_EQ(scaled.blocks[4].veins_per_chunk, 6.0f);
  EXPECT_EQ(scaled.blocks[4].vein_size, ores.blocks[4].vein_size);
  EXPECT_EQ(scaled.blocks[4].air_exposure_removal, ores.blocks[4].air_exposure_removal);
  // Redstone, -64..-32, at or below 0: the factor is 2.
  EXPECT_FLOAT_EQ(scaled.blocks[13].veins_per_chunk, 16.0f);
  // Coal, 0..192, above 0: up is 1.
  EXPECT_EQ(scaled.blocks[0], ores.blocks[0]);

  // Only the top differs from the standard range, so points below 0 stay. Above 0 the scale is 256
  // / 320 = 0.8: 32 becomes 25.6, rounded to 26, and 64 becomes 51.2, rounded to 51.
  const ResourceLayer low = scale_vanilla_resource_layer(ores, -64, 256);
  EXPECT_EQ(low.blocks[3].altitude_profile, (std::vector<AltitudePoint>{{-32, 0}, {0, 1}, {26, 0}}));
  EXPECT_EQ(low.blocks[4].altitude_profile, (std::vector<AltitudePoint>{{-64, 0}, {0, 1}, {51, 0}}));

  // Coal spans 0..192, wholly above 0, so its factor is 384 / 320 = 1.2 and 20 veins become 24.
  const ResourceLayer high = scale_vanilla_resource_layer(ores, -64, 384);
  EXPECT_FLOAT_EQ(high.blocks[0].veins_per_chunk, 24.0f);

  // A block without profile points has no extent to weight a factor by. It keeps its 3 veins, even
  // though this range doubles heights both ways.
  ResourceLayer empty_profile{"x", {}, {ResourceBlock{}}};
  empty_profile.blocks[0].veins_per_chunk = 3.0f;
  EXPECT_EQ(scale_vanilla_resource_layer(empty_profile, -128, 640), empty_profile);
}

TEST(VanillaScale, CaveBatchesOfTheWorkedRanges) {
  const auto caves = cave_layers::vanilla_cave_layer().batches;
  auto ranges = [](const std::vector<FeatureBatch>& batches) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const FeatureBatch& b : batches) out.emplace_back(b.min_y, b.max_y);
    return out;
  };
  using Ranges = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(ranges(scale_vanilla_cave_batches(caves, -128, 320)), (Ranges{{-120, 110}, {-116, 96}, {-116, 80}}));
  EXPECT_EQ(ranges(scale_vanilla_cave_batches(caves, -64, 256)), (Ranges{{-60, 88}, {-58, 77}, {-58, 64}}));
  // Putting the original heights back and comparing whole batches catches a change in any other
  // compared field without naming each one.
  auto scaled = scale_vanilla_cave_batches(caves, -128, 320);
  for (size_t i = 0; i < caves.size(); ++i) {
    scaled[i].min_y = caves[i].min_y;
    scaled[i].max_y = caves[i].max_y;
  }
  EXPECT_EQ(scaled, caves) << "only the height range changes";
}

// Holds the two lists that rescale_vanilla_layers edits in place, so that a test can copy both at
// once for a before-and-after comparison.
struct Project {
  std::vector<ResourceLayer> resources;
  std::vector<FeatureLayer> features;
};

TEST(RescaleVanillaLayers, RebuildsPresetLayersFromFreshPresets) {
  ResourceLayer edited_ores = vanilla::vanilla_ore_layer();
  edited_ores.color = {1, 2, 3};
  edited_ores.blocks.resize(2);
  edited_ores.blocks[0].vein_size = 99.0f;
  // This layer has the geo name but ore blocks: the name alone decides which preset replaces the
  // contents.
  ResourceLayer geo_with_ores{"Vanilla Geo", {4, 5, 6}, vanilla::vanilla_ore_layer().blocks};
  FeatureLayer user_caves = FeatureLayer::make("Vanilla Caves", {7, 8, 9}, 3);
  const FeatureBatch user_batch = user_caves.batches[0];
  // Five equal batches against the preset's three show that the whole list is replaced, not just
  // patched entry by entry.
  user_caves.batches.resize(5, user_batch);

  Project p{{edited_ores, geo_with_ores}, {user_caves}};
  rescale_vanilla_layers(p.resources, p.features, -64, 320);
  // The name and the user's colour survive, while the cut to two blocks and the edited vein size
  // are gone.
  EXPECT_EQ(p.resources[0], (ResourceLayer{"Vanilla Ores", {1, 2, 3}, vanilla::vanilla_ore_layer().blocks}));
  EXPECT_EQ(p.resources[1], (ResourceLayer{"Vanilla Geo", {4, 5, 6}, vanilla::vanilla_geo_layer().blocks}));
  EXPECT_EQ(p.features[0], (FeatureLayer{"Vanilla Caves", {7, 8, 9}, cave_layers::vanilla_cave_layer().batches}));

  // Twice, or there and back, gives the preset of the last range.
  rescale_vanilla_layers(p.resources, p.features, -128, 512);
  // Each call starts from the unscaled preset, so the detour through -128..512 leaves no trace.
  // Scaling the current blocks instead would compound: a point at -64 would move to -128 and then
  // to -256.
  rescale_vanilla_layers(p.resources, p.features, -128, 320);
  EXPECT_EQ(p.resources[0].blocks, scale_vanilla_resource_layer(vanilla::vanilla_ore_layer(), -128, 320).blocks);
  EXPECT_EQ(p.features[0].batches,
            scale_vanilla_cave_batches(cave_layers::vanilla_cave_layer().batches, -128, 320));
  rescale_vanilla_layers(p.resources, p.features, -64, 320);
  EXPECT_EQ(p.resources[1].blocks, vanilla::vanilla_geo_layer().blocks);
}

TEST(RescaleVanillaLayers, RecognisesOnlyTheExactNames) {
  const ResourceLayer ores = vanilla::vanilla_ore_layer();
  Project p;
  // These layers hold genuine ore blocks and differ from the preset only in name, by case, spaces,
  // a suffix or a missing word.
  for (const char* name : {"vanilla ores", "Vanilla Ores ", " Vanilla Ores", "Vanilla Ores 2", "VANILLA GEO", "Ores"}) {
    ResourceLayer l = ores;
    l.name = name;
    p.resources.push_back(l);
  }
  FeatureLayer caves = cave_layers::vanilla_cave_layer();
  caves.name = "Vanilla caves";
  p.features.push_back(caves);
  const Project before = p;
  // Heights double both ways in this range, so a layer matched by mistake would visibly change. On
  // -64..320 scaling is the identity and would hide it.
  rescale_vanilla_layers(p.resources, p.features, -128, 640);
  EXPECT_EQ(p.resources, before.resources);
  EXPECT_EQ(p.features, before.features);
}

// Names need not be unique: the search must not stop at the first match. Empty lists are accepted
// and stay empty.
TEST(RescaleVanillaLayers, EveryLayerBearingAPresetNameIsRebuilt) {
  Project p{{vanilla::vanilla_ore_layer(), vanilla::vanilla_ore_layer()}, {}};
  rescale_vanilla_layers(p.resources, p.features, -128, 320);
  const auto expected = scale_vanilla_resource_layer(vanilla::vanilla_ore_layer(), -128, 320).blocks;
  EXPECT_EQ(p.resources[0].blocks, expected);
  EXPECT_EQ(p.resources[1].blocks, expected);
  Project empty;
  rescale_vanilla_layers(empty.resources, empty.features, -128, 320);
  EXPECT_TRUE(empty.resources.empty());
}

}  // namespace
}  // namespace quarrend::core
