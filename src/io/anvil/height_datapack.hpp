// The world-height datapack: a one-file datapack that replaces the overworld's dimension type so
// the game builds and lights the exported vertical range (Minecraft keeps -64..320 otherwise).
//
// Runs once per export on the driver's thread, right after level.dat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "io/anvil/export_sink.hpp"
#include "core/worldgen/target_version.hpp"

namespace quarrend::io::anvil {

using core::worldgen::TargetVersion;

inline constexpr std::string_view kHeightPackName = "quarrend";

// The text of "pack.mcmeta" for a datapack format number.
std::string height_pack_mcmeta(uint32_t pack_format);

// The text of the overworld dimension type for the target family (the attribute layout of the
// newest family, the older flat layout before it) with the given range.
std::string overworld_dimension_type(TargetVersion target, int32_t world_bottom, int32_t world_height);

// Writes "datapacks/quarrend/pack.mcmeta", then, only if that worked,
// "datapacks/quarrend/data/minecraft/dimension_type/overworld.json". The range is written as
// given (the driver has already clamped it). Returns the first failure.
[[nodiscard]] Status write_height_datapack(const ExportSink& sink, TargetVersion target, int32_t world_bottom,
                                           int32_t world_height);

}  // namespace quarrend::io::anvil
