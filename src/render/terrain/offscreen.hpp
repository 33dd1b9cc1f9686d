// Offscreen rendering with read-back: `render_pass_to_rgba`, one render pass into a colour and a
// Depth24Plus target of their own whose colour is copied into a mapped buffer and returned as
// tightly packed RGBA rows, top row first. The draw step records the pass; the terrain draws a
// prepared view through it (TerrainRenderer::render_offscreen). `OffscreenPicture` is the same
// target kept between passes, so that a picture too costly for one frame is drawn over several.
//
// Runs on the thread that owns the device and blocks it until each pass has run. Nothing persists
// between calls of render_pass_to_rgba; a picture lives as long as its owner keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "render/gpu/gpu.hpp"

namespace quarrend::render {

// Records the draws: begins a pass from the description (it may record or submit work of its own
// first), draws, and ends the pass.
using DrawStep = std::function<void(gpu::CommandEncoder&, const gpu::RenderPassDescriptor&)>;

// A buffer row of `width` RGBA pixels rounded up to the 256-byte copy alignment.
constexpr uint64_t padded_row_bytes(uint32_t width) { return (uint64_t{width} * 4 + 255) / 256 * 256; }

// width × height × 4 bytes, RGBA whatever `format` is (BGRA targets are swapped back); pixels
// nothing drew are (0, 0, 0, 0). A zero width or height, or a read-back that cannot be mapped
// (a lost device), fails.
[[nodiscard]] Result<std::vector<uint8_t>> render_pass_to_rgba(const gpu::Device& device, gpu::Queue& queue,
                                                               uint32_t width, uint32_t height,
                                                               gpu::TextureFormat format, const DrawStep& draw);

// A colour and a depth target drawn in any number of passes, each over what the ones before it
// left (the first clears both), then read back as render_pass_to_rgba reads its one pass: split
// in order, the draws of one pass give the same pixels.
class OffscreenPicture {
 public:
  // Fails for a zero width or height.
  [[nodiscard]] static Result<OffscreenPicture> make(const gpu::Device& device, uint32_t width, uint32_t height,
                                                     gpu::TextureFormat format);
  // One more pass, submitted and waited for: its cost falls in the caller's frame, not in a later
  // one that happens to wait on the device.
  void draw(const gpu::Device& device, gpu::Queue& queue, const DrawStep& step);
  // The pixels so far (a picture never drawn reads cleared). Fails when the read-back cannot be
  // mapped (a lost device).
  [[nodiscard]] Result<std::vector<uint8_t>> read(const gpu::Device& device, gpu::Queue& queue);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  gpu::Texture colour_;
  gpu::Texture depth_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  gpu::TextureFormat format_ = gpu::TextureFormat::Rgba8Unorm;
  bool cleared_ = false;
};

}  // namespace quarrend::render
