// The world's level.dat (and, for the newest family, its separate world-generation file
// data/minecraft/world_gen_settings.dat), the generator records Minecraft reads from them, and the
// superflat preset parser.
//
// Runs once per export on the driver's thread after every region is written; nothing here keeps
// state, so tests may call it from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "io/anvil/export_sink.hpp"
#include "io/anvil/nbt.hpp"
#include "core/worldgen/target_version.hpp"
#include "core/worldgen/world_generator.hpp"

namespace quarrend::io::anvil {

using core::worldgen::TargetVersion;
using core::worldgen::WorldGenerator;

// One layer of a superflat list: a block state text (written unchanged) and how many block layers
// it fills. Lists built for a generator may hold counts of 0 or less; they are dropped on writing.
struct FlatLayer {
  std::string_view block;
  int32_t count = 1;

  bool operator==(const FlatLayer&) const = default;
};

// A superflat list, bottom layer first, and its biome. The texts point into the preset text or
// into static literals, so a preset lives no longer than the text it was parsed from.
struct FlatPreset {
  std::vector<FlatLayer> layers;
  std::string_view biome;

  bool operator==(const FlatPreset&) const = default;
};

inline constexpr std::string_view kLevelDatPath = "level.dat";
inline constexpr std::string_view kWorldGenSettingsPath = "data/minecraft/world_gen_settings.dat";

// Parses a superflat preset: "layer,layer,...;biome;ignored", each layer "block" or "count*block",
// bottom first. The error is InvalidData whose message is "invalid count in {}" or
// "invalid layer {}" with the first failing token (trimmed) double-quoted and escaped.
[[nodiscard]] Result<FlatPreset> parse_flat_preset(std::string_view text);

// The overworld layers and biome a generator stands for, or none for `vanilla` (the game's own
// noise generator). `sea_level`, `world_bottom` and `world_height` shape the endless ocean and the
// superflat dirt; a custom preset that does not parse gives the void layers. The texts may point
// into the generator's preset text.
std::optional<FlatPreset> overworld_flat_layers(const WorldGenerator& generator, int32_t sea_level,
                                                int32_t world_bottom, int32_t world_height);

// The flat generator compound ("type" minecraft:flat, "settings" with the biome and the layers
// whose count is above 0).
NbtValue flat_generator(std::string_view biome, std::span<const FlatLayer> layers);

// The world-generation compound: seed, structures flag (named by the family), bonus chest and the
// three dimensions with their generators.
NbtValue world_gen_settings(TargetVersion target, int64_t seed, const WorldGenerator& generator, int32_t sea_level,
                            int32_t world_bottom, int32_t world_height);

// The whole gzip-compressed file of a root compound written with the empty name; `root` must be a
// compound. Fails on what the NBT writer refuses (an over-long string) or a zlib failure.
[[nodiscard]] Result<Bytes> encode_gzip_nbt(const NbtValue& root);

// encode_gzip_nbt, then the bytes to the sink at `path`.
[[nodiscard]] Status write_gzip_nbt(const ExportSink& sink, std::string_view path, const NbtValue& root);

// What level.dat and the world-generation compound say about the world.
struct LevelDat {
  std::string_view world_name;  // the LevelName
  TargetVersion target;
  int32_t spawn_x = 0;
  int32_t spawn_y = 0;
  int32_t spawn_z = 0;
  int64_t seed = 0;
  const WorldGenerator& generator;
  int32_t sea_level = 0;  // with the range below, shapes the endless ocean and superflat dirt
  int32_t world_bottom = 0;
  int32_t world_height = 0;
};

// Writes level.dat in the target family's form, stamped with the current time; for the newest
// family the world-generation compound goes to world_gen_settings.dat first (a failure there stops
// before level.dat). Spawn, name and seed are written as given. A custom preset that does not
// parse is written as the void generator (the driver refuses such an export earlier).
[[nodiscard]] Status write_level_dat(const ExportSink& sink, const LevelDat& level);

}  // namespace quarrend::io::anvil
