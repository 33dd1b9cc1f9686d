// Helpers shared by the renderers that draw block models: the texture cells of a palette mesh
// uploaded as one 2D texture array.
//
// Runs on the thread that owns the device.
#pragma once

#include <span>

#include "render/block_textures.hpp"
#include "render/gpu/gpu.hpp"

namespace quarrend::render::object_preview {

// A 16 × 16 texture array "block_textures", one layer per cell (at least one, at most the device's
// layer limit), RGBA8 (sRGB when `srgb`), viewed whole as a 2D array. A cell shorter than 1,024
// bytes leaves its layer blank.
gpu::TextureView build_texture_array(const gpu::Device& device, gpu::Queue& queue,
                                     std::span<const block_textures::Cell> cells, bool srgb);

}  // namespace quarrend::render::object_preview
