// Texture cells as a texture array.
#include "render/object_preview.hpp"

#include <algorithm>

namespace quarrend::render::object_preview {

gpu::TextureView build_texture_array(const gpu::Device& device, gpu::Queue& queue,
                                     std::span<const block_textures::Cell> cells, bool srgb) {
  using block_textures::kCellBytes, block_textures::kCellSide;
  const uint32_t limit = std::max(device.limits().max_texture_array_layers, 1u);
  const auto layers = static_cast<uint32_t>(std::clamp<size_t>(cells.size(), 1, limit));
  constexpr auto side = static_cast<uint32_t>(kCellSide);
  const gpu::Texture texture = device.create_texture(
      {"block_textures", {side, side, layers}, 1, 1,
       srgb ? gpu::TextureFormat::Rgba8UnormSrgb : gpu::TextureFormat::Rgba8Unorm,
       gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding});
  for (uint32_t i = 0; i < layers && i < cells.size(); ++i) {
    if (cells[i].size() < kCellBytes) continue;
    queue.write_texture({texture, 0, {0, 0, i}}, std::span(cells[i]).first(kCellBytes), {0, side * 4, side},
                        {side, side, 1});
  }
  gpu::TextureViewDescriptor view;
  view.label = "block_textures";
  view.dimension = gpu::TextureViewDimension::D2Array;
  return texture.create_view(view);
}

}  // namespace quarrend::render::object_preview
