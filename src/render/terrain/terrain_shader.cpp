// The terrain renderer's shader texts.
#include "render/terrain/terrain_shader.hpp"

#include "render/gpu/shader_sources.hpp"

namespace quarrend::render::terrain3d {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string_view terrain_shader() { return gpu::shader_source("terrain.glsl"); }

std::string terrain_shader(bool one_coarse_array) {
  std::string text(terrain_shader());
  if (one_coarse_array) text.insert(0, "#define QUARREND_ONE_COARSE_ARRAY 1\n");
  return text;
}

std::string billboard_shader() {
  std::string text(gpu::shader_source("billboard.glsl"));
  replace_all(text, "BB_RINGS_VAL", std::to_string(BB_RINGS));
  replace_all(text, "BB_PER_RING_VAL", std::to_string(BB_PER_RING));
  return text;
}

std::string_view block_model_shader() { return gpu::shader_source("block_model.glsl"); }

}  // namespace quarrend::render::terrain3d
