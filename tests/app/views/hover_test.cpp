#include "app/views/hover.hpp"

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"
#include "view_harness.hpp"

namespace quarrend::app {
namespace {

using hover::Liquid;

TEST(HoverLiquid, FollowsTheEffectiveSurfaceAndTheFluidKind) {
  struct Case {
    int16_t water;
    uint8_t fluid;
    float height;
    std::optional<Liquid> want;
  };
  const Case cases[] = {
      {-32768, 1, 40.0f, Liquid::Water},  // no own water: the sea, always water
      {-32768, 0, 62.0f, std::nullopt},   // ground at the sea level
      {-32768, 0, 61.6f, std::nullopt},   // ground rounds up to it
      {-32768, 0, 61.4f, Liquid::Water},
      {-20010, 0, 40.0f, Liquid::Water},  // drained mark below the sea: the sea
      {-20010, 1, 40.0f, Liquid::Lava},
      {-20100, 0, 40.0f, std::nullopt},   // drained at or above the sea: dry
      {-20062, 0, 40.0f, std::nullopt},
      {-5, 0, -10.0f, Liquid::Water},     // an own level at or below 0
      {-5, 0, -5.0f, std::nullopt},
      {80, 1, 70.0f, Liquid::Lava},       // above the sea
      {50, 0, 55.0f, Liquid::Water},      // below the sea: the sea wins
      {50, 1, 63.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    int reads = 0;
    const auto got = hover::liquid(
        c.water, [&] { ++reads; return c.fluid; }, 62, c.height);
    EXPECT_EQ(got, c.want) << c.water << " " << c.height;
    if (c.water == -32768 || !got) {
      EXPECT_EQ(reads, 0) << "the fluid plane is read only when needed";
    }
  }
}

core::TerrainProject small_project() {
  auto made = core::TerrainProject::new_flat(4, 3);
  EXPECT_TRUE(made);
  core::TerrainProject p = std::move(made).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 100.0f);
  p.materials.resize(2);
  p.materials[1].name = "Sand";
  p.materials[1].color = {220, 200, 150};
  p.ground_covers.resize(1);
  p.ground_covers[0].name = "Grass";
  p.ground_covers[0].color = {40, 160, 40};
  p.biome_defs.resize(1);
  p.biome_defs[0].name = "Plains";
  p.biome_defs[0].color = {120, 180, 90};
  return p;
}

TEST(HoverRows, ListTheCellInOrderAndSkipWhatNamesNothing) {
  core::TerrainProject p = small_project();
  core::localization::Locale locale;  // no table of its own: the built-in English
  const uint32_t cell = 2 + 1 * 4;  // (2, 1)
  p.set_surface_at(cell, 1);
  p.set_biome_at(cell, 0);
  p.set_tile_water_at(cell, 120);
  p.set_fluid_at(cell, 1);
  p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(cell, 1, 102);
  p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(cell, 9, 255);  // no ninth cover
  p.stack_grid_mut(core::LayerKind::Annotation).add_layer(cell, 3, 255);
  p.stack_grid_mut(core::LayerKind::Annotation).add_layer(cell, 17, 255);  // beyond the palette
  const auto rows = hover::rows(p, locale, 2, 1);
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.value + " | " + hover::label_text(r, locale));
  EXPECT_EQ(texts, (std::vector<std::string>{"Sand | Material", "Lava | Fluid", "Grass | GroundCover \xC2\xB7 40%",
                                             "Plains | Biome", "Yellow | Annotation"}));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].colour, hover::kLavaColour);
  EXPECT_EQ(rows[4].colour, (core::Rgb{240, 210, 60}));
}

TEST(HoverRows, NothingForACellOffTheMapOrOneThatNamesNothing) {
  core::TerrainProject p = small_project();
  core::localization::Locale locale;  // no table of its own: the built-in English
  p.set_surface_at(0, 200);  // beyond the material list
  p.set_biome_at(0, 200);
  EXPECT_TRUE(hover::rows(p, locale, 0, 0).empty());
  for (auto [x, z] : {std::pair<int64_t, int64_t>{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {8, 6}}) {
    EXPECT_TRUE(hover::rows(p, locale, x, z).empty()) << x << "," << z;
  }
}

TEST(HoverRows, AlphaPercentages) {
  struct Case {
    uint8_t alpha;
    int percent;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {102, 40}, {128, 50}, {254, 100}, {255, 100}};
  for (const Case& c : cases) EXPECT_EQ(hover::alpha_percent(c.alpha), c.percent) << int(c.alpha);
}

TEST(HoverPanel, CentredTwelvePointsBelowTheTop) {
  const hover::Panel panel = hover::panel_rect(ImVec2(100, 50), ImVec2(500, 450), 3, 71.0f);
  EXPECT_FLOAT_EQ(panel.min.x, 300.0f - 50.0f);
  EXPECT_FLOAT_EQ(panel.max.x, 350.0f);
  EXPECT_FLOAT_EQ(panel.min.y, 62.0f);
  EXPECT_FLOAT_EQ(panel.max.y, 62.0f + 16.0f * 3.0f + 14.0f);
}

TEST(HoverHud, DrawsOnlyForAHoveredCellThatYieldsRows) {
  test::ViewHarness h;
  size_t drawn = 0;
  h.draw = [&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int before = dl->VtxBuffer.Size;
    h.f.app->draw_hover_hud(dl, h.view_min, h.view_max);
    drawn = static_cast<size_t>(dl->VtxBuffer.Size - before);
  };
  h.f.app->hovered_cell.reset();
  h.frame();
  EXPECT_EQ(drawn, 0u);
  h.f.app->hovered_cell = std::pair<int64_t, int64_t>{-3, 5};
  h.frame();
  EXPECT_EQ(drawn, 0u);
  h.f.app->hovered_cell = std::pair<int64_t, int64_t>{0, 0};
  h.frame();
  EXPECT_GT(drawn, 0u) << "the start project's cell has a material";
}

}  // namespace
}  // namespace quarrend::app
