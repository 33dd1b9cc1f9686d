// The world-height datapack: widens or narrows the overworld to the exported vertical range.
#pragma once

#include <cstdint>

#include "core/result.hpp"
#include "io/anvil/export_sink.hpp"
#include "io/anvil/target_version.hpp"

namespace quarrend::io::anvil {

[[nodiscard]] Status write_height_datapack(const ExportSink& sink, TargetVersion target, int32_t world_bottom,
                                           int32_t world_height);

}  // namespace quarrend::io::anvil
