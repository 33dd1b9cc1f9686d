// One offscreen pass and its read-back.
#include "render/terrain/offscreen.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace quarrend::render {

Result<std::vector<uint8_t>> render_pass_to_rgba(const gpu::Device& device, gpu::Queue& queue, uint32_t width,
                                                 uint32_t height, gpu::TextureFormat format, const DrawStep& draw) {
  Result<OffscreenPicture> picture = OffscreenPicture::make(device, width, height, format);
  if (!picture) return std::move(picture).error();
  picture->draw(device, queue, draw);
  return picture->read(device, queue);
}

Result<OffscreenPicture> OffscreenPicture::make(const gpu::Device& device, uint32_t width, uint32_t height,
                                                gpu::TextureFormat format) {
  using namespace gpu;
  if (width == 0 || height == 0) {
    return Error::other("image vide : " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
  }
  OffscreenPicture p;
  p.colour_ = device.create_texture(
      {"map_export_color", {width, height, 1}, 1, 1, format, TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  p.depth_ = device.create_texture(
      {"map_export_depth", {width, height, 1}, 1, 1, TextureFormat::Depth24Plus, TextureUsage::RenderAttachment});
  p.width_ = width;
  p.height_ = height;
  p.format_ = format;
  return p;
}

void OffscreenPicture::draw(const gpu::Device& device, gpu::Queue& queue, const DrawStep& step) {
  using namespace gpu;
  const LoadOp load = cleared_ ? LoadOp::Load : LoadOp::Clear;
  CommandEncoder encoder = device.create_command_encoder();
  RenderPassDescriptor pass;
  pass.label = "map_export";
  pass.color_attachments = {{colour_.create_view(), load, Color{0, 0, 0, 0}}};
  pass.depth_stencil_attachment = RenderPassDepthAttachment{depth_.create_view(), load, 1.0f, false};
  step(encoder, pass);
  queue.submit(encoder.finish());
  device.poll(true);
  cleared_ = true;
}

Result<std::vector<uint8_t>> OffscreenPicture::read(const gpu::Device& device, gpu::Queue& queue) {
  using namespace gpu;
  if (!cleared_) {
    draw(device, queue, [](CommandEncoder& encoder, const RenderPassDescriptor& pass) { encoder.begin_render_pass(pass).end(); });
  }
  const uint64_t padded = padded_row_bytes(width_);
  Buffer readback = device.create_buffer(
      {"map_export_readback", padded * height_, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  CommandEncoder encoder = device.create_command_encoder();
  encoder.copy_texture_to_buffer({colour_, 0, {}},
                                 {readback, {0, static_cast<uint32_t>(padded), height_}}, {width_, height_, 1});
  queue.submit(encoder.finish());

  std::optional<MapAsyncStatus> status;
  readback.map_async(0, padded * height_, [&](MapAsyncStatus s) { status = s; });
  device.poll(true);
  const std::span<const uint8_t> mapped = readback.mapped_range();
  if (status != MapAsyncStatus::Success || mapped.size() < padded * height_) {
    readback.unmap();
    return Error::other("lecture de l'image impossible (" + std::to_string(width_) + "x" + std::to_string(height_) +
                        ") : le tampon n'a pas pu etre projete");
  }
  const size_t row = size_t{width_} * 4;
  std::vector<uint8_t> out(row * height_);
  for (uint32_t y = 0; y < height_; ++y) std::memcpy(out.data() + y * row, mapped.data() + y * padded, row);
  readback.unmap();
  if (format_ == TextureFormat::Bgra8Unorm) {
    for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  }
  return out;
}

}  // namespace quarrend::render
