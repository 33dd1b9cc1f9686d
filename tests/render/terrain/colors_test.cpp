/*
 * Checks the colour tables built from a project and its visibility flags: colours are scaled from
 * bytes to 0 … 1, while hiding something sets only its alpha to 0. Each group has a master switch
 * and a list of flags per entry, and an entry without a flag counts as visible.
 */
#include "render/terrain/colors.hpp"

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"

namespace quarrend::render {
namespace {

core::TerrainProject with_materials(size_t n) {
  core::TerrainProject p = core::TerrainProject::new_flat(4, 4).value();
  p.materials.clear();
  for (size_t i = 0; i < n; ++i) {
    // Red carries the index, so an entry shows which material it came from; 51 gives exactly 0.2.
    // The cast wraps from material 256 on, which the tests never look up.
    p.materials.push_back(core::Material::solid("m", {static_cast<uint8_t>(i), 51, 255}, "minecraft:stone"));
  }
  return p;
}

TEST(Colors, PaletteTakesTheFirst256MaterialsAndFillsTheRest) {
  const LayerVisibility all;
  const ColorTable big = palette_colors(with_materials(300), all);
  // Material 255 has red 255, so the last entry comes from the list and not from the fill.
  EXPECT_EQ(big[255], (Rgba{1.0f, 0.2f, 1.0f, 1.0f}));
  const ColorTable small = palette_colors(with_materials(10), all);
  EXPECT_EQ(small[3], (Rgba{3 / 255.0f, 0.2f, 1.0f, 1.0f}));
  EXPECT_EQ(small[10], kPaletteFill);
  EXPECT_EQ(small[255], kPaletteFill);
}

TEST(Colors, VisibilityDecidesAlphaOnly) {
  LayerVisibility v;
  v.materials = {true, false};  // shorter than the list: material 2 and later are drawn
  ColorTable t = palette_colors(with_materials(4), v);
  EXPECT_EQ(t[0][3], 1.0f);
  EXPECT_EQ(t[1][3], 0.0f);
  EXPECT_EQ(t[1][0], 1 / 255.0f) << "the colour is still written";
  EXPECT_EQ(t[2][3], 1.0f);
  // The master switch overrides the flags, so material 0 is hidden although its own flag is true.
  v.show_materials = false;
  t = palette_colors(with_materials(4), v);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i][3], 0.0f);
  EXPECT_EQ(t[4], kPaletteFill) << "entries beyond the list keep their fill, alpha included";
}

TEST(Colors, AnnotationsAndLayerTables) {
  LayerVisibility v;
  const size_t a = core::index_of(core::LayerKind::Annotation);
  v.kinds[a] = {true, false};
  ColorTable t = annotation_colors(v);
  EXPECT_EQ(t[0], (Rgba{220 / 255.0f, 60 / 255.0f, 50 / 255.0f, 1.0f}));
  EXPECT_EQ(t[1][3], 0.0f);
  EXPECT_EQ(t[15], (Rgba{20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1.0f}));
  EXPECT_EQ(t[16], (Rgba{})) << "ids above 16 have no colour";
  v.show_kinds[a] = false;
  t = annotation_colors(v);
  EXPECT_EQ(t[0][3], 0.0f);
  EXPECT_EQ(t[0][0], 220 / 255.0f);

  core::TerrainProject p = with_materials(1);
  p.biome_defs.resize(2);
  p.biome_defs[1].color = {0, 255, 0};
  p.ground_covers.resize(1);
  p.ground_covers[0].color = {255, 0, 0};
  LayerVisibility w;
  // Biome 1 is hidden, so its green stays in the table with alpha 0.
  w.biomes = {true, false};
  const auto tables = layer_color_tables(p, w);
  // Table 0 holds the ground covers and table 2 the biomes. Past the end of the list an entry is
  // all zero, unlike the palette, which has a fill colour.
  EXPECT_EQ(tables[0][0], (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(tables[0][1], (Rgba{}));
  EXPECT_EQ(tables[2][1], (Rgba{0, 1, 0, 0}));
}

}  // namespace
}  // namespace quarrend::render
