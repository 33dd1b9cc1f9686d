// Offscreen rendering with read-back: `render_pass_to_rgba`, one render pass into a colour and a
// Depth24Plus target of their own whose colour is copied into a mapped buffer and returned as
// tightly packed RGBA rows, top row first. The draw step records the pass; the terrain draws a
// prepared view through it (TerrainRenderer::render_offscreen).
//
// Runs on the thread that owns the device and blocks it until the image is read back. Nothing
// persists between calls.
#pragma once

#include <cstdint>
#include <functional>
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

}  // namespace quarrend::render
