#include "io/anvil/level_dat.hpp"

namespace quarrend::io::anvil {

Result<FlatPreset> parse_flat_preset(std::string_view) { return FlatPreset{}; }

Status write_level_dat(const ExportSink&, std::string_view, TargetVersion, int32_t, int32_t, int32_t, int64_t,
                       const WorldGenerator&, int32_t, int32_t, int32_t) {
  return Error::other("level.dat cannot be written yet");
}

}  // namespace quarrend::io::anvil
