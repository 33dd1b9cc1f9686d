// The colour tables of the terrain shader's uniform block.
#include "render/terrain/uniforms.hpp"

namespace quarrend::render {

void Uniforms::set_colors(const core::ProjectDefinitions& project, const LayerVisibility& visibility) {
  palette = palette_colors(project, visibility);
  const std::array<ColorTable, 6> layers = layer_color_tables(project, visibility);
  covers = layers[0];
  objects = layers[1];
  biomes = layers[2];
  resources = layers[3];
  features = layers[4];
  combined = layers[5];
  annotations = annotation_colors(visibility);
}

}  // namespace quarrend::render
