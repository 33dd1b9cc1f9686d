#include "core/worldgen/passes/mob_spawns.hpp"
#include "core/worldgen/passes/vegetation_pass.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

namespace quarrend::core::worldgen::mob_spawns {
namespace {

// ---- hashes -----------------------------------------------------------------------------------------
// The cell hash the animal pass draws from; expected values computed independently
// (animal_pass_reference.py).

TEST(MobHashes, MatchPinnedValues) {
  EXPECT_EQ(worldgen::hash_mix(0), 0u);
  EXPECT_EQ(worldgen::hash_mix(1), 0x6D5BFB9Cu);
  EXPECT_EQ(worldgen::hash_mix(2), 0x60A3C1A3u);
  EXPECT_EQ(worldgen::hash_mix(0xFFFFFFFFu), 0x1D2EC607u);
  EXPECT_EQ(worldgen::hash_mix(0x12345678u), 0xB77FA375u);
  EXPECT_EQ(std::bit_cast<uint32_t>(worldgen::unit_random(1)), 0x3EDAB7F7u);
  EXPECT_EQ(std::bit_cast<uint32_t>(worldgen::unit_random(2)), 0x3EC14783u);
  EXPECT_EQ(std::bit_cast<uint32_t>(worldgen::unit_random(0x12345678u)), 0x3F377FA3u);
  EXPECT_EQ(worldgen::cell_seed(0, 0, 0xEE9FA8E4u), 0xEE9FA8E4u);
  EXPECT_EQ(worldgen::cell_seed(-1, 5, 0xEE9FA8E4u), 0xD956064Cu);
  EXPECT_EQ(worldgen::cell_seed(3, -7, 0), 0x8C2743B8u);
}

TEST(MobHashes, UnitRandomStaysInsideTheUnitInterval) {
  for (uint32_t n = 0; n < 100000; ++n) {
    const float u = worldgen::unit_random(n * 2654435761u);
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
}

// ---- spawn tables -----------------------------------------------------------------------------------

// A table written as "name weight min-max[@version], ..." without the namespace.
std::string describe(const SpawnTable& t) {
  std::string s;
  for (const SpawnerData& e : t.entries) {
    if (!s.empty()) s += ", ";
    std::string_view name = e.entity;
    EXPECT_TRUE(name.starts_with("minecraft:")) << name;
    name.remove_prefix(10);
    s += std::string(name) + " " + std::to_string(e.weight) + " " + std::to_string(e.min_count) + "-" +
         std::to_string(e.max_count);
    if (e.min_data_version != 0) s += "@" + std::to_string(e.min_data_version);
  }
  return s;
}

TEST(MobSpawnTables, EveryTabledBiomeHasItsListAndChance) {
  const std::string farm = "sheep 12 4-4, pig 10 4-4, chicken 10 4-4, cow 8 4-4";
  const std::string taiga = farm + ", wolf 8 4-4, rabbit 4 2-3, fox 8 2-4";
  const std::string plains = farm + ", horse 5 2-6, donkey 1 1-3";
  const std::string savanna = farm + ", horse 1 2-6, donkey 1 1-1, armadillo 10 2-3@3837";
  const std::string badlands =
      "sheep 12 4-4@4325, pig 10 4-4@4325, chicken 10 4-4@4325, cow 8 4-4@4325, armadillo 6 1-2@3837";
  const std::string jungle_farm = "sheep 12 4-4, pig 10 4-4, chicken 20 4-4, cow 8 4-4, parrot 40 1-2";
  const std::string snowy = "rabbit 10 2-3, polar_bear 1 1-2";
  const std::string windswept = farm + ", llama 5 4-6";
  const std::string peaks = "goat 5 1-3";
  struct Case {
    std::string_view biome;
    std::string list;
    float chance;
  };
  const std::vector<Case> cases = {
      {"taiga", taiga, 0.1f},
      {"grove", taiga, 0.1f},
      {"snowy_taiga", taiga, 0.1f},
      {"old_growth_pine_taiga", taiga, 0.1f},
      {"old_growth_spruce_taiga", taiga, 0.1f},
      {"swamp", farm + ", frog 10 2-5", 0.1f},
      {"beach", "turtle 5 2-5", 0.1f},
      {"plains", plains, 0.1f},
      {"sunflower_plains", plains, 0.1f},
      {"desert", "rabbit 12 2-3, camel 1 1-1@3463", 0.1f},
      {"forest", farm + ", wolf 5 4-4", 0.1f},
      {"jungle", jungle_farm + ", ocelot 2 1-3, panda 1 1-2", 0.1f},
      {"meadow", "donkey 1 1-2, rabbit 2 2-6, sheep 2 2-4", 0.1f},
      {"savanna", savanna, 0.1f},
      {"windswept_savanna", savanna, 0.1f},
      {"badlands", badlands, 0.03f},
      {"eroded_badlands", badlands, 0.03f},
      {"wooded_badlands", badlands, 0.04f},
      {"ice_spikes", snowy, 0.07f},
      {"snowy_plains", snowy, 0.07f},
      {"dark_forest", farm, 0.1f},
      {"birch_forest", farm, 0.1f},
      {"old_growth_birch_forest", farm, 0.1f},
      {"cherry_grove", "rabbit 4 2-3, pig 10 4-4, sheep 2 2-3", 0.1f},
      {"snowy_slopes", "rabbit 4 2-3, goat 5 1-3", 0.1f},
      {"jagged_peaks", peaks, 0.1f},
      {"frozen_peaks", peaks, 0.1f},
      {"flower_forest", "rabbit 4 2-3", 0.1f},
      {"bamboo_jungle", jungle_farm + ", ocelot 2 1-1, panda 80 1-2", 0.1f},
      {"sparse_jungle", jungle_farm + ", ocelot 2 1-3", 0.1f},
      {"mangrove_swamp", "frog 10 2-5", 0.1f},
      {"windswept_hills", windswept, 0.1f},
      {"windswept_forest", windswept, 0.1f},
      {"windswept_gravelly_hills", windswept, 0.1f},
      {"savanna_plateau",
       farm + ", wolf 8 4-8, llama 8 4-4, horse 1 2-6, donkey 1 1-1, armadillo 10 2-3@3837", 0.1f},
      {"mushroom_fields", "mooshroom 8 4-8", 0.1f},
  };
  for (const Case& c : cases) {
    const auto t = biome_spawns("minecraft:" + std::string(c.biome));
    ASSERT_TRUE(t.has_value()) << c.biome;
    EXPECT_EQ(describe(*t), c.list) << c.biome;
    EXPECT_EQ(t->chance, c.chance) << c.biome;
  }
}

TEST(MobSpawnTables, OtherBiomesHaveNoTable) {
  for (std::string_view id : {"minecraft:river", "minecraft:ocean", "minecraft:frozen_river", "minecraft:snowy_beach",
                              "minecraft:Plains", "plains", "minecraft:plains ", "", "minecraft:deep_dark"}) {
    EXPECT_FALSE(biome_spawns(id).has_value()) << id;
  }
}

TEST(MobSpawnTables, GroundBlocksBySpecies) {
  const std::map<std::string, std::vector<std::string_view>> expected = {
      {"fox", {"grass_block", "snow", "snow_block", "podzol", "coarse_dirt"}},
      {"wolf", {"grass_block", "dirt", "coarse_dirt", "podzol", "snow", "snow_block"}},
      {"goat", {"grass_block", "stone", "snow", "snow_block", "packed_ice", "gravel", "powder_snow"}},
      {"frog", {"grass_block", "snow", "snow_block", "mud", "mangrove_roots", "muddy_mangrove_roots"}},
      {"camel", {"sand", "red_sand"}},
      {"rabbit", {"grass_block", "snow", "snow_block", "sand"}},
      {"parrot", {"grass_block", "jungle_leaves", "oak_leaves", "jungle_log"}},
      {"ocelot", {"grass_block", "jungle_leaves"}},
      {"turtle", {"sand"}},
      {"mooshroom", {"mycelium"}},
      {"armadillo", {"grass_block", "sand", "red_sand", "coarse_dirt"}},
      {"polar_bear", {"grass_block", "snow", "snow_block", "ice", "packed_ice"}},
      {"sheep", {"grass_block"}},
      {"horse", {"grass_block"}},
      {"panda", {"grass_block"}},
      {"llama", {"grass_block"}},
  };
  for (const auto& [entity, names] : expected) {
    std::vector<std::string> want;
    for (std::string_view n : names) want.push_back("minecraft:" + std::string(n));
    const auto got = spawnable_on("minecraft:" + entity);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), want) << entity;
  }
  // The namespace is part of the id: a bare name is "any other" species.
  EXPECT_EQ(spawnable_on("turtle").size(), 1u);
  EXPECT_EQ(spawnable_on("turtle")[0], "minecraft:grass_block");
}

TEST(MobSpawnTables, WolfVariantByBiome) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"grove", "snowy"},         {"forest", "woods"},
      {"savanna", "spotted"},     {"savanna_plateau", "spotted"},
      {"windswept_savanna", "spotted"}, {"snowy_taiga", "ashen"},
      {"sparse_jungle", "rusty"}, {"wooded_badlands", "striped"},
      {"old_growth_pine_taiga", "black"}, {"old_growth_spruce_taiga", "chestnut"},
      {"taiga", "pale"},          {"plains", "pale"},
  };
  for (const auto& [biome, variant] : cases) {
    EXPECT_EQ(wolf_variant("minecraft:" + std::string(biome)), "minecraft:" + std::string(variant)) << biome;
  }
  EXPECT_EQ(wolf_variant("forest"), "minecraft:pale");
}

// ---- variant tags -----------------------------------------------------------------------------------

MobTag b(std::string key, uint8_t v) { return {std::move(key), MobTagValue{MobTagValue::Byte{v}}}; }
MobTag i(std::string key, int32_t v) { return {std::move(key), MobTagValue{MobTagValue::Int{v}}}; }
MobTag s(std::string key, std::string v) { return {std::move(key), MobTagValue{MobTagValue::String{std::move(v)}}}; }

struct TagCase {
  std::string_view entity;
  std::string_view biome;
  float r0;
  float r1;
  float g;
  uint32_t data_version;
  std::vector<MobTag> tags;
};

void check(const std::vector<TagCase>& cases) {
  for (const TagCase& c : cases) {
    const auto got = variant_tags("minecraft:" + std::string(c.entity), "minecraft:" + std::string(c.biome), c.r0,
                                  c.r1, c.g, c.data_version);
    EXPECT_EQ(got, c.tags) << c.entity << " in " << c.biome << " at " << c.data_version << " r0 " << c.r0 << " g "
                           << c.g;
  }
}

TEST(MobVariantTags, FarmAnimalVariantsOnlyFrom4325) {
  check({
      {"pig", "plains", 0.5f, 0.5f, 0.5f, 3465, {}},
      {"cow", "desert", 0.5f, 0.5f, 0.5f, 3837, {}},
      {"chicken", "taiga", 0.5f, 0.5f, 0.5f, 4324, {}},
      {"pig", "plains", 0.5f, 0.5f, 0.5f, 4325, {s("variant", "minecraft:temperate")}},
      {"cow", "desert", 0.5f, 0.5f, 0.5f, 4325, {s("variant", "minecraft:warm")}},       // hot counts as warm
      {"chicken", "jungle", 0.5f, 0.5f, 0.5f, 4786, {s("variant", "minecraft:warm")}},
      {"pig", "snowy_plains", 0.5f, 0.5f, 0.5f, 4786, {s("variant", "minecraft:cold")}},  // snowy counts as cold
      {"cow", "windswept_hills", 0.5f, 0.5f, 0.5f, 4786, {s("variant", "minecraft:cold")}},
      {"chicken", "mangrove_swamp", 0.5f, 0.5f, 0.5f, 4786, {s("variant", "minecraft:warm")}},
      {"pig", "swamp", 0.5f, 0.5f, 0.5f, 4786, {s("variant", "minecraft:temperate")}},
  });
}

TEST(MobVariantTags, FrogsAlwaysWolvesFrom3837FoxesBySnow) {
  check({
      {"frog", "swamp", 0.5f, 0.5f, 0.5f, 3465, {s("variant", "minecraft:temperate")}},
      {"frog", "mangrove_swamp", 0.5f, 0.5f, 0.5f, 3465, {s("variant", "minecraft:warm")}},
      {"frog", "frozen_river", 0.5f, 0.5f, 0.5f, 3837, {s("variant", "minecraft:cold")}},
      {"wolf", "forest", 0.5f, 0.5f, 0.5f, 3465, {}},
      {"wolf", "forest", 0.5f, 0.5f, 0.5f, 3837, {s("variant", "minecraft:woods")}},
      {"wolf", "taiga", 0.5f, 0.5f, 0.5f, 4786, {s("variant", "minecraft:pale")}},
      {"fox", "snowy_taiga", 0.5f, 0.5f, 0.5f, 3465, {s("Type", "snow")}},
      {"fox", "grove", 0.5f, 0.5f, 0.5f, 4786, {s("Type", "snow")}},
      {"fox", "taiga", 0.5f, 0.5f, 0.5f, 4786, {s("Type", "red")}},
  });
}

TEST(MobVariantTags, PerAnimalAndPerGroupDraws) {
  check({
      {"goat", "jagged_peaks", 0.0199f, 0.5f, 0.5f, 3465, {b("IsScreamingGoat", 1)}},
      {"goat", "jagged_peaks", 0.02f, 0.5f, 0.5f, 3465, {b("IsScreamingGoat", 0)}},
      // Markings from r0 (high byte), coat colour from the group value (low byte).
      {"horse", "plains", 0.0f, 0.9f, 0.0f, 3465, {i("Variant", 0)}},
      {"horse", "plains", 0.99f, 0.1f, 0.5f, 3465, {i("Variant", 4 * 256 + 3)}},
      {"horse", "plains", 1.0f, 0.1f, 1.0f, 4786, {i("Variant", 4 * 256 + 6)}},
      {"llama", "windswept_hills", 0.74f, 0.5f, 0.5f, 3465, {i("Variant", 2)}},
      {"llama", "windswept_hills", 1.0f, 0.5f, 0.5f, 3465, {i("Variant", 3)}},
      {"parrot", "jungle", 0.2f, 0.5f, 0.5f, 3465, {i("Variant", 1)}},
      {"parrot", "jungle", 1.0f, 0.5f, 0.5f, 3465, {i("Variant", 4)}},
      {"mooshroom", "mushroom_fields", 0.0499f, 0.5f, 0.5f, 3465, {s("Type", "brown")}},
      {"mooshroom", "mushroom_fields", 0.05f, 0.5f, 0.5f, 3465, {s("Type", "red")}},
      {"rabbit", "snowy_plains", 0.0f, 0.0f, 0.79f, 3465, {i("RabbitType", 1)}},
      {"rabbit", "grove", 0.0f, 0.0f, 0.8f, 3465, {i("RabbitType", 3)}},
      {"rabbit", "desert", 0.0f, 0.0f, 0.1f, 3465, {i("RabbitType", 4)}},
      {"rabbit", "badlands", 0.0f, 0.0f, 0.95f, 3465, {i("RabbitType", 4)}},
      {"rabbit", "plains", 0.0f, 0.0f, 0.49f, 3465, {i("RabbitType", 0)}},
      {"rabbit", "plains", 0.0f, 0.0f, 0.5f, 3465, {i("RabbitType", 5)}},
      {"rabbit", "jungle", 0.0f, 0.0f, 0.9f, 3465, {i("RabbitType", 2)}},
      {"turtle", "beach", 0.5f, 0.5f, 0.5f, 4786, {}},
      {"donkey", "plains", 0.5f, 0.5f, 0.5f, 4786, {}},
      {"armadillo", "savanna", 0.5f, 0.5f, 0.5f, 4786, {}},
  });
}

TEST(MobVariantTags, SheepColourByDrawClimateAndVersion) {
  const std::vector<float> draws = {0.0f, 0.0499f, 0.05f, 0.1f, 0.15f, 0.18f, 0.1816f, 0.18164001f, 0.9f, 1.0f};
  struct Row {
    std::string_view biome;
    uint32_t data_version;
    std::vector<uint8_t> colours;  // by draw
  };
  const std::vector<uint8_t> temperate = {8, 8, 7, 15, 12, 6, 6, 0, 0, 0};
  const std::vector<Row> rows = {
      {"plains", 3465, temperate},
      {"desert", 4324, temperate},
      {"plains", 4786, temperate},
      {"jungle", 4325, {0, 0, 8, 7, 15, 6, 6, 12, 12, 12}},
      {"badlands", 4786, {0, 0, 8, 7, 15, 6, 6, 12, 12, 12}},
      {"taiga", 4325, {0, 0, 8, 7, 12, 6, 6, 15, 15, 15}},
      {"snowy_slopes", 4786, {0, 0, 8, 7, 12, 6, 6, 15, 15, 15}},
  };
  for (const Row& row : rows) {
    for (size_t k = 0; k < draws.size(); ++k) {
      const auto got = variant_tags("minecraft:sheep", "minecraft:" + std::string(row.biome), draws[k], 0.5f, 0.5f,
                                    row.data_version);
      EXPECT_EQ(got, std::vector<MobTag>{b("Color", row.colours[k])})
          << row.biome << " at " << row.data_version << " r0 " << draws[k];
    }
  }
}

TEST(MobVariantTags, PandaGenesFromSixteenths) {
  const std::vector<std::string> genes = {"lazy", "worried", "playful", "normal", "aggressive", "weak",
                                          "weak", "weak",    "weak",    "brown",  "brown",      "normal",
                                          "normal", "normal", "normal", "normal"};
  for (int k = 0; k < 16; ++k) {
    const float v = (static_cast<float>(k) + 0.5f) / 16.0f;
    const float other = 1.0f - v;
    EXPECT_EQ(variant_tags("minecraft:panda", "minecraft:bamboo_jungle", v, other, 0.5f, 3465),
              (std::vector<MobTag>{s("MainGene", genes[static_cast<size_t>(k)]),
                                   s("HiddenGene", genes[static_cast<size_t>(15 - k)])}))
        << k;
  }
  EXPECT_EQ(variant_tags("minecraft:panda", "minecraft:jungle", 1.0f, 0.0f, 0.5f, 3465),
            (std::vector<MobTag>{s("MainGene", "normal"), s("HiddenGene", "lazy")}));
}

}  // namespace
}  // namespace quarrend::core::worldgen::mob_spawns
