// Layer lists: the project's names by category, the choices of one category or of all of them,
// and the script names of the categories.
#include "scripting/layer_lists.hpp"

#include <gtest/gtest.h>

#include "scripting/script_fixture.hpp"
#include "scripting/script_model.hpp"

namespace quarrend::scripting {
namespace {

using core::LayerPick;

core::TerrainProject two_materials_one_cover() {
  core::TerrainProject p = test::project(2, 2);
  p.materials.resize(2);
  p.materials[0].name = "Grass";
  p.materials[1].name = "Rock";
  p.ground_covers.resize(1);
  p.ground_covers[0].name = "Snow";
  p.biome_defs.clear();
  p.object_layers.clear();
  p.resource_layers.clear();
  p.feature_layers.clear();
  p.combined_layers.clear();
  return p;
}

TEST(LayerLists, AnyOffersEveryCategoryWithItsPrefixAndOwnIds) {
  const LayerLists lists = LayerLists::from_project(two_materials_one_cover());
  const std::vector<LayerChoice> any = lists.options_for(LayerPick::Any);
  ASSERT_EQ(any.size(), 2u + 1u + 16u);
  EXPECT_EQ(any[0], (LayerChoice{LayerPick::Material, 0, "Mat: Grass"}));
  EXPECT_EQ(any[1], (LayerChoice{LayerPick::Material, 1, "Mat: Rock"}));
  EXPECT_EQ(any[2], (LayerChoice{LayerPick::Cover, 1, "Cover: Snow"}));
  EXPECT_EQ(any[3], (LayerChoice{LayerPick::Annotation, 1, "Annotation: Red"}));
  EXPECT_EQ(any[18], (LayerChoice{LayerPick::Annotation, 16, "Annotation: Black"}));
}

TEST(LayerLists, OneCategoryOffersItsOwnEntriesOnly) {
  const LayerLists lists = LayerLists::from_project(two_materials_one_cover());
  const auto annotations = lists.options_for(LayerPick::Annotation);
  ASSERT_EQ(annotations.size(), 16u);
  EXPECT_EQ(annotations[12], (LayerChoice{LayerPick::Annotation, 13, "Light Gray"}));
  EXPECT_TRUE(lists.options_for(LayerPick::Object).empty());
  EXPECT_EQ(lists.options_for(LayerPick::Cover), (std::vector<LayerChoice>{{LayerPick::Cover, 1, "Snow"}}));
  EXPECT_EQ(lists.options_for(LayerPick::Material).size(), 2u);
}

TEST(LayerPickNames, ScriptNamesRoundTripAndAnythingElseIsAny) {
  const std::vector<std::pair<LayerPick, const char*>> names = {
      {LayerPick::Material, "material"}, {LayerPick::Cover, "cover"},       {LayerPick::Biome, "biome"},
      {LayerPick::Object, "object"},     {LayerPick::Resource, "resource"}, {LayerPick::Feature, "feature"},
      {LayerPick::Combined, "combined"}, {LayerPick::Annotation, "annotation"}, {LayerPick::Any, "any"}};
  for (const auto& [pick, name] : names) {
    EXPECT_EQ(layer_pick_script_name(pick), name);
    EXPECT_EQ(layer_pick_from_script_name(name), pick);
  }
  EXPECT_EQ(layer_pick_from_script_name("Cover"), LayerPick::Any);
  EXPECT_EQ(layer_pick_from_script_name(""), LayerPick::Any);
}

}  // namespace
}  // namespace quarrend::scripting
