// The vanilla-like spawn tables of the animal pass: which passive species a biome offers and how
// often, the ground each species stands on, the per-animal variant fields (coat colours, genes,
// biome variants) as each target's DataVersion writes them.
//
// Pure functions over constant tables; any number of threads may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/worldgen/mob_spawn.hpp"

namespace quarrend::core::worldgen::mob_spawns {

// DataVersions at which the game's animals changed: 1.20 (camels), 1.20.5 (armadillos, wolf
// variants) and 1.21.5 (farm-animal variants, biome-coloured sheep, plain-text custom names).
inline constexpr int32_t kCamelDataVersion = 3463;
inline constexpr int32_t kWolfVariantDataVersion = 3837;
inline constexpr int32_t kFarmVariantDataVersion = 4325;

// One spawn-table entry: a group of `min_count` to `max_count` (inclusive) of `entity`, drawn
// with `weight`, present only in targets whose DataVersion is at least `min_data_version`.
struct SpawnerData {
  std::string_view entity;  // namespaced entity id
  uint32_t weight = 0;
  int32_t min_count = 0;
  int32_t max_count = 0;
  int32_t min_data_version = 0;  // 0: always
};

// A biome's entries and the chance of each further group in a chunk.
struct SpawnTable {
  std::span<const SpawnerData> entries;
  float chance = 0.0f;
};

// The table of a biome id (exact, case-sensitive); none for a biome without animals.
std::optional<SpawnTable> biome_spawns(std::string_view biome_id);

// The ground blocks an entity may spawn on; "minecraft:grass_block" alone for a species without
// its own list.
std::span<const std::string_view> spawnable_on(std::string_view entity_id);

// The extra NBT fields of one animal: r0 and r1 are the animal's own random values, g its
// group's (shared by every member), all in [0, 1].
std::vector<MobTag> variant_tags(std::string_view entity_id, std::string_view biome_id, float r0, float r1, float g,
                                 uint32_t data_version);

// The wolf variant id a biome gives ("minecraft:pale" for any biome without its own).
std::string_view wolf_variant(std::string_view biome_id);

}  // namespace quarrend::core::worldgen::mob_spawns
