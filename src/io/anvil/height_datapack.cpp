#include "io/anvil/height_datapack.hpp"

namespace quarrend::io::anvil {

Status write_height_datapack(const ExportSink&, TargetVersion, int32_t, int32_t) {
  return Error::other("the height datapack cannot be written yet");
}

}  // namespace quarrend::io::anvil
