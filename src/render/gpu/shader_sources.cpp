// Lookup of the built-in shader texts.
#include "render/gpu/shader_sources.hpp"

namespace quarrend::render::gpu {

std::string_view shader_source(std::string_view name) {
  for (const ShaderSource& source : SHADER_SOURCES) {
    if (source.name == name) return source.text;
  }
  return {};
}

}  // namespace quarrend::render::gpu
