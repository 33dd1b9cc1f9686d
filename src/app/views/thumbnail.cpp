// The thumbnail's PNG encoding and the save's camera.
#include "app/views/thumbnail.hpp"

#include <cstdint>

#include "io/image/png.hpp"

namespace quarrend::app::thumbnail {

Result<Bytes> encode_png(ByteSpan rgba, uint32_t width, uint32_t height) {
  const size_t groups = rgba.size() / 4;
  Bytes rgb(groups * 3);
  for (size_t i = 0; i < groups; ++i) {
    rgb[i * 3 + 0] = rgba[i * 4 + 0];
    rgb[i * 3 + 1] = rgba[i * 4 + 1];
    rgb[i * 3 + 2] = rgba[i * 4 + 2];
  }
  const uint64_t row = uint64_t{width} * 3;  // at most 3 × 2^32: no overflow
  if (row != 0 && height > UINT64_MAX / row) return Error(ErrorKind::InvalidData, "unexpected offscreen buffer size");
  const uint64_t needed = row * height;
  if (needed > rgb.size()) return Error(ErrorKind::InvalidData, "unexpected offscreen buffer size");
  return io::image::encode_png_rgb8(width, height, ByteSpan(rgb.data(), static_cast<size_t>(needed)));
}

render::Camera3D camera(const core::TerrainProject& project) {
  return render::Camera3D::framing(project.width, project.depth, static_cast<float>(project.water_level));
}

}  // namespace quarrend::app::thumbnail
