// The world's level.dat (and, for the newest family, its separate world-generation file) and the
// superflat preset parser.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "io/anvil/export_sink.hpp"
#include "io/anvil/target_version.hpp"
#include "io/anvil/world_generator.hpp"

namespace quarrend::io::anvil {

// One layer of a superflat preset: a block name (a piece of the parsed text) and its height.
struct FlatLayer {
  std::string_view block;
  uint32_t count = 1;
};

struct FlatPreset {
  std::vector<FlatLayer> layers;
  std::string_view biome;
};

// Parses a superflat preset text; the error's message is the parser's own text.
[[nodiscard]] Result<FlatPreset> parse_flat_preset(std::string_view text);

[[nodiscard]] Status write_level_dat(const ExportSink& sink, std::string_view world_name, TargetVersion target,
                                     int32_t spawn_x, int32_t spawn_y, int32_t spawn_z, int64_t seed,
                                     const WorldGenerator& generator, int32_t sea_level, int32_t world_bottom,
                                     int32_t world_height);

}  // namespace quarrend::io::anvil
