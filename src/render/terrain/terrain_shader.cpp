// The terrain renderer's shader texts.
#include "render/terrain/terrain_shader.hpp"

#include <utility>

#include "render/gpu/shader_sources.hpp"

namespace quarrend::render::terrain3d {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes past the inserted text, so a replacement that itself contains `from` is not
  // expanded again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string_view terrain_shader() { return gpu::shader_source("terrain.glsl"); }

std::string terrain_shader(bool one_coarse_array, uint32_t parts) {
  // The switches are negative: a define is written for a part that is absent from `parts`. With
  // `parts` = 62 only the bit of kPartSelection (1) is clear, so the head gets
  // QUARREND_NO_SELECTION alone; kAllParts adds none.
  static constexpr std::pair<TerrainPart, std::string_view> kLeftOut[] = {
      {kPartSelection, "QUARREND_NO_SELECTION"}, {kPartSubmersion, "QUARREND_NO_SUBMERSION"},
      {kPartMapEdge, "QUARREND_NO_MAP_EDGE"},    {kPartOverlay, "QUARREND_NO_OVERLAY"},
      {kPartTextures, "QUARREND_NO_TEXTURES"},   {kPartMixes, "QUARREND_NO_MIXES"}};
  std::string head;
  if (one_coarse_array) head += "#define QUARREND_ONE_COARSE_ARRAY 1\n";
  for (const auto& [part, name] : kLeftOut) {
    if ((parts & part) == 0) head.append("#define ").append(name).append(" 1\n");
  }
  // The defines go ahead of the text because the preprocessor sees a macro only after its
  // definition.
  return head + std::string(terrain_shader());
}

std::string billboard_shader() {
  std::string text(gpu::shader_source("billboard.glsl"));
  // Filling the counts in from the C++ constants (4 and 10) keeps the shader in step when they
  // change.
  replace_all(text, "BB_RINGS_VAL", std::to_string(BB_RINGS));
  replace_all(text, "BB_PER_RING_VAL", std::to_string(BB_PER_RING));
  return text;
}

std::string_view block_model_shader() { return gpu::shader_source("block_model.glsl"); }

}  // namespace quarrend::render::terrain3d
