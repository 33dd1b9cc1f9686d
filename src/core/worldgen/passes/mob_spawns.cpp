#include "core/worldgen/passes/mob_spawns.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/numeric.hpp"

namespace quarrend::core::worldgen::mob_spawns {
namespace {

// ---- spawn lists ----------------------------------------------------------------------------------

constexpr int32_t kCamel = kCamelDataVersion;
constexpr int32_t kArmadillo = kWolfVariantDataVersion;
constexpr int32_t kFarm = kFarmVariantDataVersion;

constexpr SpawnerData kTaiga[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0}, {"minecraft:chicken", 10, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},    {"minecraft:wolf", 8, 4, 4, 0}, {"minecraft:rabbit", 4, 2, 3, 0},
    {"minecraft:fox", 8, 2, 4, 0},
};
constexpr SpawnerData kSwamp[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0}, {"minecraft:chicken", 10, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},    {"minecraft:frog", 10, 2, 5, 0},
};
constexpr SpawnerData kBeach[] = {{"minecraft:turtle", 5, 2, 5, 0}};
constexpr SpawnerData kPlains[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0},   {"minecraft:chicken", 10, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},    {"minecraft:horse", 5, 2, 6, 0}, {"minecraft:donkey", 1, 1, 3, 0},
};
constexpr SpawnerData kDesert[] = {{"minecraft:rabbit", 12, 2, 3, 0}, {"minecraft:camel", 1, 1, 1, kCamel}};
constexpr SpawnerData kForest[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0}, {"minecraft:chicken", 10, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},    {"minecraft:wolf", 5, 4, 4, 0},
};
constexpr SpawnerData kJungle[] = {
    {"minecraft:sheep", 12, 4, 4, 0},   {"minecraft:pig", 10, 4, 4, 0},    {"minecraft:chicken", 20, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},      {"minecraft:parrot", 40, 1, 2, 0}, {"minecraft:ocelot", 2, 1, 3, 0},
    {"minecraft:panda", 1, 1, 2, 0},
};
constexpr SpawnerData kMeadow[] = {
    {"minecraft:donkey", 1, 1, 2, 0}, {"minecraft:rabbit", 2, 2, 6, 0}, {"minecraft:sheep", 2, 2, 4, 0}};
constexpr SpawnerData kSavanna[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0},   {"minecraft:chicken", 10, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},    {"minecraft:horse", 1, 2, 6, 0}, {"minecraft:donkey", 1, 1, 1, 0},
    {"minecraft:armadillo", 10, 2, 3, kArmadillo},
};
constexpr SpawnerData kBadlands[] = {
    {"minecraft:sheep", 12, 4, 4, kFarm}, {"minecraft:pig", 10, 4, 4, kFarm},
    {"minecraft:chicken", 10, 4, 4, kFarm}, {"minecraft:cow", 8, 4, 4, kFarm},
    {"minecraft:armadillo", 6, 1, 2, kArmadillo},
};
constexpr SpawnerData kSnowy[] = {{"minecraft:rabbit", 10, 2, 3, 0}, {"minecraft:polar_bear", 1, 1, 2, 0}};
constexpr SpawnerData kFarmAnimals[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0}, {"minecraft:chicken", 10, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},
};
constexpr SpawnerData kCherry[] = {
    {"minecraft:rabbit", 4, 2, 3, 0}, {"minecraft:pig", 10, 4, 4, 0}, {"minecraft:sheep", 2, 2, 3, 0}};
constexpr SpawnerData kSlopes[] = {{"minecraft:rabbit", 4, 2, 3, 0}, {"minecraft:goat", 5, 1, 3, 0}};
constexpr SpawnerData kPeaks[] = {{"minecraft:goat", 5, 1, 3, 0}};
constexpr SpawnerData kFlowerForest[] = {{"minecraft:rabbit", 4, 2, 3, 0}};
constexpr SpawnerData kBamboo[] = {
    {"minecraft:sheep", 12, 4, 4, 0},   {"minecraft:pig", 10, 4, 4, 0},    {"minecraft:chicken", 20, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},      {"minecraft:parrot", 40, 1, 2, 0}, {"minecraft:ocelot", 2, 1, 1, 0},
    {"minecraft:panda", 80, 1, 2, 0},
};
constexpr SpawnerData kSparseJungle[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0},    {"minecraft:chicken", 20, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},    {"minecraft:parrot", 40, 1, 2, 0}, {"minecraft:ocelot", 2, 1, 3, 0},
};
constexpr SpawnerData kMangrove[] = {{"minecraft:frog", 10, 2, 5, 0}};
constexpr SpawnerData kWindswept[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0}, {"minecraft:chicken", 10, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},    {"minecraft:llama", 5, 4, 6, 0},
};
constexpr SpawnerData kSavannaPlateau[] = {
    {"minecraft:sheep", 12, 4, 4, 0}, {"minecraft:pig", 10, 4, 4, 0},   {"minecraft:chicken", 10, 4, 4, 0},
    {"minecraft:cow", 8, 4, 4, 0},    {"minecraft:wolf", 8, 4, 8, 0},   {"minecraft:llama", 8, 4, 4, 0},
    {"minecraft:horse", 1, 2, 6, 0},  {"minecraft:donkey", 1, 1, 1, 0}, {"minecraft:armadillo", 10, 2, 3, kArmadillo},
};
constexpr SpawnerData kMushroom[] = {{"minecraft:mooshroom", 8, 4, 8, 0}};

struct BiomeRow {
  std::string_view biome;
  std::span<const SpawnerData> entries;
  float chance;
};

constexpr BiomeRow kBiomeRows[] = {
    {"minecraft:taiga", kTaiga, 0.1f},
    {"minecraft:grove", kTaiga, 0.1f},
    {"minecraft:snowy_taiga", kTaiga, 0.1f},
    {"minecraft:old_growth_pine_taiga", kTaiga, 0.1f},
    {"minecraft:old_growth_spruce_taiga", kTaiga, 0.1f},
    {"minecraft:swamp", kSwamp, 0.1f},
    {"minecraft:beach", kBeach, 0.1f},
    {"minecraft:plains", kPlains, 0.1f},
    {"minecraft:sunflower_plains", kPlains, 0.1f},
    {"minecraft:desert", kDesert, 0.1f},
    {"minecraft:forest", kForest, 0.1f},
    {"minecraft:jungle", kJungle, 0.1f},
    {"minecraft:meadow", kMeadow, 0.1f},
    {"minecraft:savanna", kSavanna, 0.1f},
    {"minecraft:windswept_savanna", kSavanna, 0.1f},
    {"minecraft:badlands", kBadlands, 0.03f},
    {"minecraft:eroded_badlands", kBadlands, 0.03f},
    {"minecraft:wooded_badlands", kBadlands, 0.04f},
    {"minecraft:ice_spikes", kSnowy, 0.07f},
    {"minecraft:snowy_plains", kSnowy, 0.07f},
    {"minecraft:dark_forest", kFarmAnimals, 0.1f},
    {"minecraft:birch_forest", kFarmAnimals, 0.1f},
    {"minecraft:old_growth_birch_forest", kFarmAnimals, 0.1f},
    {"minecraft:cherry_grove", kCherry, 0.1f},
    {"minecraft:snowy_slopes", kSlopes, 0.1f},
    {"minecraft:jagged_peaks", kPeaks, 0.1f},
    {"minecraft:frozen_peaks", kPeaks, 0.1f},
    {"minecraft:flower_forest", kFlowerForest, 0.1f},
    {"minecraft:bamboo_jungle", kBamboo, 0.1f},
    {"minecraft:sparse_jungle", kSparseJungle, 0.1f},
    {"minecraft:mangrove_swamp", kMangrove, 0.1f},
    {"minecraft:windswept_hills", kWindswept, 0.1f},
    {"minecraft:windswept_forest", kWindswept, 0.1f},
    {"minecraft:windswept_gravelly_hills", kWindswept, 0.1f},
    {"minecraft:savanna_plateau", kSavannaPlateau, 0.1f},
    {"minecraft:mushroom_fields", kMushroom, 0.1f},
};

// ---- ground ---------------------------------------------------------------------------------------

constexpr std::string_view kFoxGround[] = {"minecraft:grass_block", "minecraft:snow", "minecraft:snow_block",
                                           "minecraft:podzol", "minecraft:coarse_dirt"};
constexpr std::string_view kWolfGround[] = {"minecraft:grass_block", "minecraft:dirt", "minecraft:coarse_dirt",
                                            "minecraft:podzol",      "minecraft:snow", "minecraft:snow_block"};
constexpr std::string_view kGoatGround[] = {"minecraft:grass_block", "minecraft:stone",      "minecraft:snow",
                                            "minecraft:snow_block",  "minecraft:packed_ice", "minecraft:gravel",
                                            "minecraft:powder_snow"};
constexpr std::string_view kFrogGround[] = {"minecraft:grass_block", "minecraft:snow",
                                            "minecraft:snow_block",  "minecraft:mud",
                                            "minecraft:mangrove_roots", "minecraft:muddy_mangrove_roots"};
constexpr std::string_view kCamelGround[] = {"minecraft:sand", "minecraft:red_sand"};
constexpr std::string_view kRabbitGround[] = {"minecraft:grass_block", "minecraft:snow", "minecraft:snow_block",
                                              "minecraft:sand"};
constexpr std::string_view kParrotGround[] = {"minecraft:grass_block", "minecraft:jungle_leaves", "minecraft:oak_leaves",
                                              "minecraft:jungle_log"};
constexpr std::string_view kOcelotGround[] = {"minecraft:grass_block", "minecraft:jungle_leaves"};
constexpr std::string_view kTurtleGround[] = {"minecraft:sand"};
constexpr std::string_view kMooshroomGround[] = {"minecraft:mycelium"};
constexpr std::string_view kArmadilloGround[] = {"minecraft:grass_block", "minecraft:sand", "minecraft:red_sand",
                                                 "minecraft:coarse_dirt"};
constexpr std::string_view kPolarBearGround[] = {"minecraft:grass_block", "minecraft:snow", "minecraft:snow_block",
                                                 "minecraft:ice", "minecraft:packed_ice"};
constexpr std::string_view kDefaultGround[] = {"minecraft:grass_block"};

struct GroundRow {
  std::string_view entity;
  std::span<const std::string_view> ground;
};

constexpr GroundRow kGroundRows[] = {
    {"minecraft:fox", kFoxGround},         {"minecraft:wolf", kWolfGround},
    {"minecraft:goat", kGoatGround},       {"minecraft:frog", kFrogGround},
    {"minecraft:camel", kCamelGround},     {"minecraft:rabbit", kRabbitGround},
    {"minecraft:parrot", kParrotGround},   {"minecraft:ocelot", kOcelotGround},
    {"minecraft:turtle", kTurtleGround},   {"minecraft:mooshroom", kMooshroomGround},
    {"minecraft:armadillo", kArmadilloGround}, {"minecraft:polar_bear", kPolarBearGround},
};

// ---- biome classes --------------------------------------------------------------------------------

constexpr std::string_view kSnowyBiomes[] = {
    "minecraft:grove",         "minecraft:ice_spikes",  "minecraft:snowy_taiga",   "minecraft:snowy_beach",
    "minecraft:snowy_plains",  "minecraft:snowy_slopes", "minecraft:jagged_peaks", "minecraft:frozen_peaks",
    "minecraft:frozen_river",  "minecraft:frozen_ocean", "minecraft:deep_frozen_ocean"};
constexpr std::string_view kColdOnlyBiomes[] = {
    "minecraft:taiga",           "minecraft:old_growth_pine_taiga", "minecraft:old_growth_spruce_taiga",
    "minecraft:windswept_hills", "minecraft:windswept_forest",      "minecraft:windswept_gravelly_hills"};
constexpr std::string_view kHotBiomes[] = {"minecraft:desert", "minecraft:badlands", "minecraft:wooded_badlands",
                                           "minecraft:eroded_badlands"};
constexpr std::string_view kWarmOnlyBiomes[] = {
    "minecraft:jungle",           "minecraft:sparse_jungle",     "minecraft:bamboo_jungle", "minecraft:savanna",
    "minecraft:savanna_plateau",  "minecraft:windswept_savanna", "minecraft:mangrove_swamp"};

bool listed(std::span<const std::string_view> list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Snowy biomes are cold too; hot biomes are warm too.
enum class Climate { Temperate, Warm, Cold };

struct BiomeClass {
  Climate climate = Climate::Temperate;
  bool snowy = false;
  bool hot = false;
};

BiomeClass classify(std::string_view biome) {
  BiomeClass c;
  c.snowy = listed(kSnowyBiomes, biome);
  c.hot = listed(kHotBiomes, biome);
  if (c.hot || listed(kWarmOnlyBiomes, biome)) {
    c.climate = Climate::Warm;
  } else if (c.snowy || listed(kColdOnlyBiomes, biome)) {
    c.climate = Climate::Cold;
  }
  return c;
}

// ---- variants -------------------------------------------------------------------------------------

// min(trunc(n × v), n − 1): one of n equally likely choices.
int32_t pick(int32_t n, float v) { return std::min(core::saturating_cast<int32_t>(static_cast<float>(n) * v), n - 1); }

MobTag byte_tag(std::string_view key, uint8_t v) { return {std::string(key), MobTagValue{MobTagValue::Byte{v}}}; }
MobTag int_tag(std::string_view key, int32_t v) { return {std::string(key), MobTagValue{MobTagValue::Int{v}}}; }
MobTag string_tag(std::string_view key, std::string_view v) {
  return {std::string(key), MobTagValue{MobTagValue::String{std::string(v)}}};
}

std::string_view climate_variant(Climate c) {
  switch (c) {
    case Climate::Warm:
      return "minecraft:warm";
    case Climate::Cold:
      return "minecraft:cold";
    case Climate::Temperate:
      break;
  }
  return "minecraft:temperate";
}

// The wool colour by r0: the first threshold r0 lies below picks its column, else the last one.
// From 1.21.5 warm and cold biomes favour other colours than temperate ones.
uint8_t sheep_color(Climate climate, float r0, uint32_t data_version) {
  constexpr float kThresholds[] = {0.05f, 0.1f, 0.15f, 0.18f, 0.18164001f};
  constexpr uint8_t kTemperate[] = {8, 7, 15, 12, 6, 0};
  constexpr uint8_t kWarm[] = {0, 8, 7, 15, 6, 12};
  constexpr uint8_t kCold[] = {0, 8, 7, 12, 6, 15};
  const uint8_t* row = kTemperate;
  if (data_version >= static_cast<uint32_t>(kFarmVariantDataVersion)) {
    if (climate == Climate::Warm) row = kWarm;
    if (climate == Climate::Cold) row = kCold;
  }
  size_t col = 0;
  while (col < std::size(kThresholds) && !(r0 < kThresholds[col])) ++col;
  return row[col];
}

std::string_view panda_gene(float v) {
  const int32_t k = pick(16, v);
  if (k == 0) return "lazy";
  if (k == 1) return "worried";
  if (k == 2) return "playful";
  if (k == 4) return "aggressive";
  if (k >= 5 && k <= 8) return "weak";
  if (k == 9 || k == 10) return "brown";
  return "normal";  // 3 and 11 to 15
}

int32_t rabbit_type(const BiomeClass& c, float g) {
  if (c.snowy) return g < 0.8f ? 1 : 3;
  if (c.hot) return 4;
  if (g < 0.5f) return 0;
  return g < 0.9f ? 5 : 2;
}

}  // namespace

std::optional<SpawnTable> biome_spawns(std::string_view biome_id) {
  for (const BiomeRow& row : kBiomeRows) {
    if (row.biome == biome_id) return SpawnTable{row.entries, row.chance};
  }
  return std::nullopt;
}

std::span<const std::string_view> spawnable_on(std::string_view entity_id) {
  for (const GroundRow& row : kGroundRows) {
    if (row.entity == entity_id) return row.ground;
  }
  return kDefaultGround;
}

std::string_view wolf_variant(std::string_view biome_id) {
  struct Row {
    std::string_view biome;
    std::string_view variant;
  };
  static constexpr Row kRows[] = {
      {"minecraft:grove", "minecraft:snowy"},
      {"minecraft:forest", "minecraft:woods"},
      {"minecraft:savanna", "minecraft:spotted"},
      {"minecraft:savanna_plateau", "minecraft:spotted"},
      {"minecraft:windswept_savanna", "minecraft:spotted"},
      {"minecraft:snowy_taiga", "minecraft:ashen"},
      {"minecraft:sparse_jungle", "minecraft:rusty"},
      {"minecraft:wooded_badlands", "minecraft:striped"},
      {"minecraft:old_growth_pine_taiga", "minecraft:black"},
      {"minecraft:old_growth_spruce_taiga", "minecraft:chestnut"},
  };
  for (const Row& r : kRows) {
    if (r.biome == biome_id) return r.variant;
  }
  return "minecraft:pale";
}

std::vector<MobTag> variant_tags(std::string_view entity_id, std::string_view biome_id, float r0, float r1, float g,
                                 uint32_t data_version) {
  const BiomeClass biome = classify(biome_id);
  const bool farm_variants = data_version >= static_cast<uint32_t>(kFarmVariantDataVersion);
  std::vector<MobTag> tags;
  if (entity_id == "minecraft:fox") {
    tags.push_back(string_tag("Type", biome.snowy ? "snow" : "red"));
  } else if (entity_id == "minecraft:pig" || entity_id == "minecraft:cow" || entity_id == "minecraft:chicken") {
    if (farm_variants) tags.push_back(string_tag("variant", climate_variant(biome.climate)));
  } else if (entity_id == "minecraft:frog") {
    tags.push_back(string_tag("variant", climate_variant(biome.climate)));
  } else if (entity_id == "minecraft:wolf") {
    if (data_version >= static_cast<uint32_t>(kWolfVariantDataVersion)) {
      tags.push_back(string_tag("variant", wolf_variant(biome_id)));
    }
  } else if (entity_id == "minecraft:goat") {
    tags.push_back(byte_tag("IsScreamingGoat", r0 < 0.02f ? 1 : 0));
  } else if (entity_id == "minecraft:sheep") {
    tags.push_back(byte_tag("Color", sheep_color(biome.climate, r0, data_version)));
  } else if (entity_id == "minecraft:horse") {
    // Markings per animal, coat colour per group: a herd shares its colour.
    tags.push_back(int_tag("Variant", pick(5, r0) * 256 + pick(7, g)));
  } else if (entity_id == "minecraft:llama") {
    tags.push_back(int_tag("Variant", pick(4, r0)));
  } else if (entity_id == "minecraft:parrot") {
    tags.push_back(int_tag("Variant", pick(5, r0)));
  } else if (entity_id == "minecraft:rabbit") {
    tags.push_back(int_tag("RabbitType", rabbit_type(biome, g)));
  } else if (entity_id == "minecraft:mooshroom") {
    tags.push_back(string_tag("Type", r0 < 0.05f ? "brown" : "red"));
  } else if (entity_id == "minecraft:panda") {
    tags.push_back(string_tag("MainGene", panda_gene(r0)));
    tags.push_back(string_tag("HiddenGene", panda_gene(r1)));
  }
  return tags;
}

}  // namespace quarrend::core::worldgen::mob_spawns
