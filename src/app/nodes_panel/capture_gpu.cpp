#include "app/nodes_panel/capture_gpu.hpp"

namespace quarrend::app::nodes_panel {

TileRenderer gpu_tile_renderer(const render::RenderState& state) {
  (void)state;
  return [](const CaptureShapes&, const CaptureTile&) -> Result<std::vector<uint8_t>> {
    return Error::other("the offscreen renderer of the interface is not available");
  };
}

}  // namespace quarrend::app::nodes_panel
