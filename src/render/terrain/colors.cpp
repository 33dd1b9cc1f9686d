// Colour tables of the terrain shader.
#include "render/terrain/colors.hpp"

#include <vector>

#include "core/layers/annotations.hpp"

namespace quarrend::render {
namespace {

// Keeps list order, so colour i still belongs to definition i and to bit i of the visibility mask.
template <class Def>
std::vector<core::Rgb> colors_of(const std::vector<Def>& defs) {
  std::vector<core::Rgb> out;
  out.reserve(defs.size());
  for (const Def& d : defs) out.push_back(d.color);
  return out;
}

// The kind's index selects both its overall switch and its mask; entries beyond the list are fully
// transparent.
ColorTable kind_table(const std::vector<core::Rgb>& colors, const LayerVisibility& v, core::LayerKind kind) {
  const size_t k = core::index_of(kind);
  return color_table(colors, v.show_kinds[k], v.kinds[k], Rgba{});
}

}  // namespace

ColorTable color_table(std::span<const core::Rgb> colors, bool show, const std::vector<bool>& mask, Rgba fill) {
  ColorTable t;
  t.fill(fill);
  // Colours past entry 255 are dropped, and a shorter list leaves the fill in place.
  for (size_t i = 0; i < colors.size() && i < t.size(); ++i) {
    const core::Rgb& c = colors[i];
    // (255, 51, 0) becomes (1, 0.2, 0). A hidden entry keeps its colour and only loses its alpha.
    t[i] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, LayerVisibility::drawn(show, mask, i) ? 1.0f : 0.0f};
  }
  return t;
}

// Unlike the layer tables, unused entries here are opaque, because kPaletteFill has alpha 1.
ColorTable palette_colors(const core::ProjectDefinitions& project, const LayerVisibility& visibility) {
  return color_table(colors_of(project.materials), visibility.show_materials, visibility.materials, kPaletteFill);
}

ColorTable annotation_colors(const LayerVisibility& visibility) {
  std::vector<core::Rgb> colors;
  for (const core::AnnotationEntry& e : core::ANNOTATION_PALETTE) colors.push_back(e.color);
  return kind_table(colors, visibility, core::LayerKind::Annotation);
}

std::array<ColorTable, 6> layer_color_tables(const core::ProjectDefinitions& project, const LayerVisibility& v) {
  using core::LayerKind;
  // The array order is the contract with the uniform block, so entries can't be swapped here
  // alone. Biomes have their own switch and mask rather than a layer kind's, hence the direct
  // color_table call.
  return {kind_table(colors_of(project.ground_covers), v, LayerKind::GroundCover),
          kind_table(colors_of(project.object_layers), v, LayerKind::Object),
          color_table(colors_of(project.biome_defs), v.show_biomes, v.biomes, Rgba{}),
          kind_table(colors_of(project.resource_layers), v, LayerKind::Resource),
          kind_table(colors_of(project.feature_layers), v, LayerKind::Feature),
          kind_table(colors_of(project.combined_layers), v, LayerKind::Combined)};
}

}  // namespace quarrend::render
