// A GPU device for tests: EGL's surfaceless platform on Mesa's software renderer, opened with no
// display, plus read-back of texture regions through a mapped buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "render/gpu/gpu.hpp"

namespace quarrend::test {

// Opens a surfaceless device with DISPLAY unset (and restored afterwards) and the shader cache
// off. Uncaptured errors are collected into `uncaptured` when given.
[[nodiscard]] Result<render::gpu::Device> open_test_device(const render::gpu::DeviceDescriptor& descriptor = {},
                                                           std::vector<std::string>* uncaptured = nullptr);

// The texels of one region, tightly packed, rows top first, layer after layer.
std::vector<uint8_t> read_texture(const render::gpu::Device& device, const render::gpu::Texture& texture,
                                  uint32_t mip_level, render::gpu::Origin3D origin, render::gpu::Extent3D size);

}  // namespace quarrend::test
