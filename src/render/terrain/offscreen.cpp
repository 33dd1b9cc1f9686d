// One offscreen pass and its read-back.
#include "render/terrain/offscreen.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace quarrend::render {

Result<std::vector<uint8_t>> render_pass_to_rgba(const gpu::Device& device, gpu::Queue& queue, uint32_t width,
                                                 uint32_t height, gpu::TextureFormat format, const DrawStep& draw) {
  using namespace gpu;
  if (width == 0 || height == 0) {
    return Error::other("image vide : " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
  }
  const uint64_t padded = padded_row_bytes(width);
  const Texture colour = device.create_texture(
      {"map_export_color", {width, height, 1}, 1, 1, format, TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  const Texture depth = device.create_texture(
      {"map_export_depth", {width, height, 1}, 1, 1, TextureFormat::Depth24Plus, TextureUsage::RenderAttachment});
  Buffer readback = device.create_buffer(
      {"map_export_readback", padded * height, BufferUsage::MapRead | BufferUsage::CopyDst, false});

  CommandEncoder encoder = device.create_command_encoder();
  RenderPassDescriptor pass;
  pass.label = "map_export";
  pass.color_attachments = {{colour.create_view(), LoadOp::Clear, Color{0, 0, 0, 0}}};
  pass.depth_stencil_attachment = RenderPassDepthAttachment{depth.create_view(), LoadOp::Clear, 1.0f, false};
  draw(encoder, pass);
  encoder.copy_texture_to_buffer({colour, 0, {}},
                                 {readback, {0, static_cast<uint32_t>(padded), height}}, {width, height, 1});
  queue.submit(encoder.finish());

  std::optional<MapAsyncStatus> status;
  readback.map_async(0, padded * height, [&](MapAsyncStatus s) { status = s; });
  device.poll(true);
  const std::span<const uint8_t> mapped = readback.mapped_range();
  if (status != MapAsyncStatus::Success || mapped.size() < padded * height) {
    readback.unmap();
    return Error::other("lecture de l'image impossible (" + std::to_string(width) + "x" + std::to_string(height) +
                        ") : le tampon n'a pas pu etre projete");
  }
  const size_t row = size_t{width} * 4;
  std::vector<uint8_t> out(row * height);
  for (uint32_t y = 0; y < height; ++y) std::memcpy(out.data() + y * row, mapped.data() + y * padded, row);
  readback.unmap();
  if (format == TextureFormat::Bgra8Unorm) {
    for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  }
  return out;
}

}  // namespace quarrend::render
