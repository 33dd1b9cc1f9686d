#include "app/panels/constraints_panel/constraint_rows.hpp"

#include <gtest/gtest.h>

#include "core/layers/annotations.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::constraints_panel {
namespace {

namespace brush = core::brush;
using core::LayerCat;
using core::LayerRef;

// A project with no material, biome or stack layer.
std::shared_ptr<core::TerrainProject> bare_project() {
  std::shared_ptr<core::TerrainProject> p = test::flat_project(4, 4, 64.0f);
  p->materials.clear();
  p->biome_defs.clear();
  p->ground_covers.clear();
  p->object_layers.clear();
  p->resource_layers.clear();
  p->feature_layers.clear();
  p->combined_layers.clear();
  return p;
}

struct Frame {
  core::localization::Locale locale = core::localization::Locale::from_lang("en");
  Strings strings = Strings::from(locale);
  FrameValues values(const core::TerrainProject& p) const { return FrameValues::build(&p, strings, "(none)"); }
};

TEST(ConstraintRows, ChoicesNumberPlaneAndStackCategoriesDifferently) {
  std::shared_ptr<core::TerrainProject> p = bare_project();
  p->materials.resize(2);
  p->materials[0].name = "Grass";
  p->materials[1].name = "Stone";
  p->materials[1].color = {1, 2, 3};
  p->ground_covers.resize(1);
  p->ground_covers[0].name = "Flowers";
  p->ground_covers[0].color = {9, 8, 7};
  EXPECT_EQ(layer_choices(*p, LayerCat::Material, "(none)"),
            (std::vector<LayerChoice>{{"Grass", 0, {}}, {"Stone", 1, {1, 2, 3}}}));
  EXPECT_EQ(layer_choices(*p, LayerCat::Cover, "(none)"),
            (std::vector<LayerChoice>{{"(none)", 0, kNoLayerColor}, {"Flowers", 1, {9, 8, 7}}}));
  EXPECT_EQ(layer_choices(*p, LayerCat::Cover, std::nullopt), (std::vector<LayerChoice>{{"Flowers", 1, {9, 8, 7}}}));
  EXPECT_TRUE(layer_choices(*p, LayerCat::Biome, "(none)").empty());
  const std::vector<LayerChoice> notes = layer_choices(*p, LayerCat::Annotation, std::nullopt);
  ASSERT_EQ(notes.size(), 16u);
  EXPECT_EQ(notes.front(), (LayerChoice{"Red", 1, core::ANNOTATION_PALETTE[0].color}));
  EXPECT_EQ(notes.back().label, "Black");
  EXPECT_EQ(notes.back().index, 16);
}

TEST(ConstraintRows, ChoicesStopWhereAnEightBitIndexEnds) {
  std::shared_ptr<core::TerrainProject> p = bare_project();
  p->materials.resize(300);
  p->ground_covers.resize(300);
  const std::vector<LayerChoice> materials = layer_choices(*p, LayerCat::Material, std::nullopt);
  ASSERT_EQ(materials.size(), 256u);
  EXPECT_EQ(materials.back().index, 255);
  const std::vector<LayerChoice> covers = layer_choices(*p, LayerCat::Cover, "(none)");
  ASSERT_EQ(covers.size(), 256u);  // the none entry and 255 layers
  EXPECT_EQ(covers.back().index, 255);
}

TEST(ConstraintRows, NewRowsStartFromTheFirstEntries) {
  Frame f;
  std::shared_ptr<core::TerrainProject> bare = bare_project();
  const FrameValues empty = f.values(*bare);
  EXPECT_EQ(new_row(RowKind::Layer, empty), brush::ConstraintRow(brush::row::Layer{LayerRef::Cover(0), false}));
  EXPECT_EQ(new_row(RowKind::Near, empty),
            brush::ConstraintRow(brush::row::Near{LayerRef::Annotation(1), 4, false, false}));
  EXPECT_EQ(empty.near_choices.front().label, "Annotations \u2014 Red");
  EXPECT_EQ(empty.near_choices.size(), 16u);

  std::shared_ptr<core::TerrainProject> p = bare_project();
  p->materials.resize(1);
  p->materials[0].name = "Grass";
  const FrameValues with = f.values(*p);
  EXPECT_EQ(new_row(RowKind::Layer, with), brush::ConstraintRow(brush::row::Layer{LayerRef::Material(0), false}));
  EXPECT_EQ(with.near_choices.front().label, "Materials \u2014 Grass");
  EXPECT_EQ(new_row(RowKind::Altitude, with), brush::ConstraintRow(brush::row::Altitude{0, 128}));
  EXPECT_EQ(new_row(RowKind::Slope, with), brush::ConstraintRow(brush::row::Slope{0.0f, 90.0f}));
  EXPECT_EQ(new_row(RowKind::Water, with), brush::ConstraintRow(brush::row::Water{false}));
  EXPECT_EQ(new_row(RowKind::Selection, with), brush::ConstraintRow(brush::row::Selection{false}));
  for (RowKind k : kRowKinds) EXPECT_EQ(kind_of(new_row(k, with)), k);
  EXPECT_EQ(f.strings.kind(RowKind::Slope), "Slope (\u00b0)");
  EXPECT_EQ(f.strings.category_label(LayerCat::Object), "Schematics");
}

TEST(ConstraintRows, BoundsNeverCross) {
  struct Case {
    brush::ConstraintRow edited, kept;
  };
  const Case cases[] = {
      {brush::row::Altitude{200, 128}, brush::row::Altitude{200, 200}},  // min dragged above max
      {brush::row::Altitude{10, -5}, brush::row::Altitude{10, 10}},      // max dragged below min
      {brush::row::Altitude{-2048, 2048}, brush::row::Altitude{-2048, 2048}},
      {brush::row::Slope{45.5f, 30.0f}, brush::row::Slope{45.5f, 45.5f}},
      {brush::row::Slope{0.0f, 90.0f}, brush::row::Slope{0.0f, 90.0f}},
      {brush::row::Water{true}, brush::row::Water{true}},
  };
  for (const Case& c : cases) {
    brush::ConstraintRow row = c.edited;
    keep_bounds_ordered(row);
    EXPECT_EQ(row, c.kept);
  }
}

TEST(ConstraintRows, CategorySwitchTakesTheFirstEntry) {
  Frame f;
  std::shared_ptr<core::TerrainProject> p = bare_project();
  p->materials.resize(2);
  p->ground_covers.resize(2);
  const FrameValues v = f.values(*p);
  brush::row::Layer row{LayerRef::Material(1), true};
  switch_category(row, LayerCat::Cover, v);
  EXPECT_EQ(row.target, LayerRef::Cover(0));  // the none entry
  row.target = LayerRef::Cover(2);
  switch_category(row, LayerCat::Cover, v);  // the same category keeps the target
  EXPECT_EQ(row.target, LayerRef::Cover(2));
  switch_category(row, LayerCat::Material, v);
  EXPECT_EQ(row.target, LayerRef::Material(0));
  switch_category(row, LayerCat::Biome, v);  // no biome: index 0
  EXPECT_EQ(row.target, LayerRef::Biome(0));
  EXPECT_TRUE(row.exclude);
  // A target whose definition is gone has no current entry.
  EXPECT_EQ(current_choice(v.choices_by_category[core::index_of(LayerCat::Cover)], 7), nullptr);
  EXPECT_EQ(current_choice(v.choices_by_category[core::index_of(LayerCat::Cover)], 2)->index, 2);
}

TEST(ConstraintRows, DistanceStepsStopAtTheEnds) {
  struct Case {
    uint8_t from;
    int step;
    uint8_t to;
  };
  const Case cases[] = {{0, -1, 0}, {255, 1, 255}, {4, 1, 5}, {4, -1, 3}, {1, -1, 0}, {254, 1, 255}};
  for (const Case& c : cases) {
    brush::row::Near row{LayerRef::Cover(1), c.from, false, false};
    step_distance(row, c.step);
    EXPECT_EQ(row.dist, c.to) << int{c.from} << " " << c.step;
  }
}

}  // namespace
}  // namespace quarrend::app::constraints_panel
