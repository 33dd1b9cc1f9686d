#include "app/map_tools/eyedropper/eyedropper_popup.hpp"

#include <gtest/gtest.h>

#include "app/map_tools/tools/state.hpp"
#include "core/layers/annotations.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

core::TerrainProject cell_with_layers() {
  core::TerrainProject p = core::TerrainProject::new_flat(4, 3).value();
  p.resource_layers.push_back(core::ResourceLayer::make("Ore", {9, 8, 7}, "minecraft:stone"));
  const auto ore = static_cast<uint8_t>(p.resource_layers.size());  // ids are 1-based
  const uint32_t cell = 1 + 2 * 4;  // (1, 2)
  p.stack_grid_mut(core::LayerKind::Resource).add_layer(cell, ore, 255);
  p.stack_grid_mut(core::LayerKind::Resource).add_layer(cell, static_cast<uint8_t>(ore + 3), 255);  // no definition
  for (uint8_t id : {0, 1, 16, 17}) p.stack_grid_mut(core::LayerKind::Annotation).add_layer(cell, id, 255);
  return p;
}

TEST(EyedropperEntries, ListsTheCellsLayersInOrderSkippingWhatDoesNotResolve) {
  const core::TerrainProject p = cell_with_layers();
  const std::vector<EyedropperEntry> e = eyedropper_entries(p, 1, 2);
  std::vector<std::string> names;
  for (const EyedropperEntry& x : e) names.push_back(x.name);
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ(e[0].layer, ActiveLayer(active::Material{p.surface_at(9)}));
  EXPECT_EQ(names[names.size() - 3], "Ore");
  // Annotation ids 0 and 17 give nothing; 1 is the palette's first entry, 16 its last.
  EXPECT_EQ(names[names.size() - 2], "Red");
  EXPECT_EQ(names.back(), "Black");
  EXPECT_EQ(e.back().layer, ActiveLayer(active::Stack{core::LayerKind::Annotation, 16}));
  EXPECT_EQ(e.back().color, core::ANNOTATION_PALETTE[15].color);
}

TEST(EyedropperEntries, CellsOutsideTheMapGiveNothing) {
  const core::TerrainProject p = cell_with_layers();
  for (auto [x, z] : {std::pair<int64_t, int64_t>{-1, 0}, {0, -1}, {4, 0}, {0, 3}}) {
    EXPECT_TRUE(eyedropper_entries(p, x, z).empty()) << x << "," << z;
  }
  EXPECT_EQ(annotation_entry(0), std::nullopt);
  EXPECT_EQ(annotation_entry(1), 0u);
  EXPECT_EQ(annotation_entry(17), std::nullopt);
}

TEST(EyedropperPick, AnAnnotationBecomesTheAnnotationToolsColourAndTool) {
  test::AppFixture f;
  f.app->tools.tool = app::Tool::Eyedropper;
  f.app->tools.eyedropper_pick = EyedropperPick{1, 2, 10, 10};
  f.app->pick_eyedropper_entry(EyedropperEntry{"Red", active::Stack{core::LayerKind::Annotation, 1}, {220, 60, 50}});
  EXPECT_EQ(f.app->tools.tool, app::Tool::Annotation);
  EXPECT_EQ(f.app->options.annotation_color, 0u);
  EXPECT_EQ(f.app->status, "Picked: Red");
  EXPECT_FALSE(f.app->tools.eyedropper_pick);
  EXPECT_EQ(f.app->tools.active_layer, ActiveLayer(active::Stack{core::LayerKind::Annotation, 1}));

  f.app->tools.eyedropper_pick = EyedropperPick{1, 2, 10, 10};
  f.app->pick_eyedropper_entry(EyedropperEntry{"Ore", active::Stack{core::LayerKind::Resource, 1}, {9, 8, 7}});
  EXPECT_EQ(f.app->tools.tool, app::Tool::Annotation);  // other layers leave the tool alone
  EXPECT_EQ(f.app->status, "Picked: Ore");
}

}  // namespace
}  // namespace quarrend::app
