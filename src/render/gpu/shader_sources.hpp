// The GLSL texts of the shader modules, built into the program from data/shaders/*.glsl (see
// cmake/embedded_data.cmake): one text per module, each holding several entry points.
#pragma once

#include <span>
#include <string_view>

namespace quarrend::render::gpu {

struct ShaderSource {
  std::string_view name;  // the file name, "terrain.glsl"
  std::string_view text;
};

extern const std::span<const ShaderSource> SHADER_SOURCES;

// The text of the file of that name; empty when there is none.
std::string_view shader_source(std::string_view name);

}  // namespace quarrend::render::gpu
