#include "app/kit/block_widgets/layer_lists.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/color/lab.hpp"
#include "widget_frame.hpp"

namespace quarrend::app::block_widgets {
namespace {

using test_frame::WidgetFrame;

const core::localization::Locale& english() {
  static const core::localization::Locale locale =
      core::localization::Locale::from_data("en", core::localization::en_data());
  return locale;
}

// ---- pure parts -----------------------------------------------------------------------------

TEST(BatchColor, StepsByTheGoldenAngleAtLightness62AndChroma34) {
  EXPECT_NEAR(batch_hue_degrees(3), 437.52329215011355, 1e-9);
  EXPECT_NEAR(std::fmod(batch_hue_degrees(3), 360.0), 77.52, 0.01);
  for (size_t i : {0u, 1u, 3u, 10u}) {
    const double h = batch_hue_degrees(i) * std::numbers::pi / 180.0;
    EXPECT_EQ(batch_color(i), core::color::lab_to_srgb({62.0, 34.0 * std::cos(h), 34.0 * std::sin(h)})) << i;
  }
  EXPECT_NE(batch_color(0), batch_color(1));
}

TEST(PercentText, OneDecimalPaddedToFiveCharacters) {
  struct Case {
    float fraction;
    const char* text;
  };
  for (const Case& c : {Case{0.25f, "025.0 %"}, Case{1.0f, "100.0 %"}, Case{0.0f, "000.0 %"}, Case{0.055f, "005.5 %"}}) {
    EXPECT_EQ(percent_text(c.fraction), c.text) << c.fraction;
  }
}

TEST(AddedPointY, SixteenAboveTheLastWithinTheProjectsBounds) {
  using P = core::AltitudePoint;
  struct Case {
    std::vector<P> profile;
    int16_t lo, hi;
    int16_t y;
  };
  const std::vector<Case> cases = {{{{0, 0}, {32, 1}}, -64, 319, 48}, {{{319, 1}}, -64, 319, 319},
                                   {{{310, 1}}, -64, 319, 319},      {{}, -64, 319, 0},
                                   {{}, 10, 100, 10},                {{}, -100, -10, -10}};
  for (const Case& c : cases) EXPECT_EQ(added_point_y(c.profile, c.lo, c.hi), c.y);
}

TEST(AddedBatch, IsANoodleCaveWithTheSeedAndColourOfItsPosition) {
  const core::FeatureBatch b = added_batch(3);
  EXPECT_EQ(b.kind, default_noodle());
  EXPECT_EQ(b.kind, (core::FeatureKind{core::NoodleCave{0.08f, 0.5f, 0.0125f}}));
  EXPECT_EQ(b.seed, 3u);
  EXPECT_EQ(b.min_y, -60);
  EXPECT_EQ(b.max_y, 64);
  EXPECT_TRUE(b.seal_surface);
  EXPECT_EQ(b.color, batch_color(3));
  EXPECT_EQ(default_cheese(), (core::FeatureKind{core::CheeseCave{0.42f, 1.0f / 30.0f}}));
}

// ---- feature batches ------------------------------------------------------------------------

struct Features {
  Features() {
    f.body = [this] {
      if (feature_batches_editor(batches, -64, 319, texts, hovered)) ++changes;
      storage = ImGui::GetStateStorage();
      open_key0 = entry_open_key("feat_batch_open", 0);
    };
  }
  WidgetFrame f;
  FeatureTexts texts = feature_texts(english());
  std::vector<core::FeatureBatch> batches;
  std::optional<size_t> hovered;
  int changes = 0;
  ImGuiStorage* storage = nullptr;
  ImGuiID open_key0 = 0;
};

TEST(FeatureBatchesEditor, AFourthGeneratorGetsSeedThreeAndTheHueOfPositionThree) {
  Features e;
  for (size_t i = 0; i < 3; ++i) e.batches.push_back(added_batch(i));
  e.f.frame();
  ASSERT_TRUE(e.f.click("+ Add cave generator"));
  ASSERT_EQ(e.batches.size(), 4u);
  EXPECT_EQ(e.batches[3], added_batch(3));
  EXPECT_EQ(e.changes, 1);
}

TEST(FeatureBatchesEditor, TheOnlyGeneratorStaysAndARemovalRecoloursTheRest) {
  Features e;
  e.batches = {added_batch(0)};
  e.f.frame();
  ASSERT_TRUE(e.f.click("remove"));
  EXPECT_EQ(e.batches.size(), 1u);
  EXPECT_EQ(e.changes, 0);

  e.batches = {added_batch(0), added_batch(1)};
  e.f.frame();
  ASSERT_TRUE(e.f.click("remove", 0));
  ASSERT_EQ(e.batches.size(), 1u);
  EXPECT_EQ(e.batches[0].seed, 1u);
  e.f.frame();
  EXPECT_EQ(e.batches[0].color, batch_color(0));
  const int changes = e.changes;
  e.f.frame();
  EXPECT_EQ(e.changes, changes) << "the colour alone is no edit";
}

TEST(FeatureBatchesEditor, SwitchingTheKindResetsItsParameters) {
  Features e;
  core::FeatureBatch b = added_batch(0);
  b.kind = core::NoodleCave{0.2f, 0.9f, 0.05f};
  e.batches = {b};
  e.f.frame();
  ASSERT_TRUE(e.f.choose("feature_kind#0", "Cheese (caverns)"));
  EXPECT_EQ(e.batches[0].kind, default_cheese());
  e.f.frame();
  ASSERT_TRUE(e.f.choose("feature_kind#0", "Noodle (thin tunnels)"));
  EXPECT_EQ(e.batches[0].kind, default_noodle());
  e.f.frame();
  ASSERT_TRUE(e.f.choose("feature_kind#0", "Noodle (thin tunnels)"));
  EXPECT_EQ(e.changes, 2) << "choosing the current kind changes nothing";
}

TEST(FeatureBatchesEditor, TheArrowOpensTheEntryAndItsStateBelongsToThePosition) {
  Features e;
  e.batches = {added_batch(0), added_batch(1)};
  e.f.frame();
  EXPECT_FALSE(e.f.shown("Thickness"));
  ASSERT_TRUE(e.f.click("\u23f5", 0));
  EXPECT_TRUE(e.storage->GetBool(e.open_key0, false));
  e.f.frame();
  EXPECT_EQ(e.f.count("Thickness"), 1u);
  EXPECT_TRUE(e.f.shown("\u23f7"));
  EXPECT_TRUE(e.f.shown("Y min"));
  EXPECT_TRUE(e.f.shown("Seed"));
  EXPECT_TRUE(e.f.shown("Don't break the surface"));
  // The first batch goes; the second moves into the open place.
  ASSERT_TRUE(e.f.click("remove", 0));
  e.f.frame();
  EXPECT_EQ(e.f.count("Thickness"), 1u);
}

TEST(FeatureBatchesEditor, YMinMayPassYMaxButNotTheProjectsTop) {
  Features e;
  e.batches = {added_batch(0)};
  e.f.frame();
  ASSERT_TRUE(e.f.click("\u23f5"));
  e.f.frame();
  const auto field = e.f.find("Y min");
  ASSERT_TRUE(field);
  const ImVec2 at = WidgetFrame::centre(*field);
  e.f.gui.io().MousePos = at;
  e.f.frame();
  e.f.gui.io().MouseDown[0] = true;
  e.f.frame();
  for (int i = 1; i <= 12; ++i) {
    e.f.gui.io().MousePos = ImVec2(at.x + 50.0f * i, at.y);
    e.f.frame();
  }
  e.f.gui.io().MouseDown[0] = false;
  e.f.frame();
  EXPECT_EQ(e.batches[0].min_y, 319) << "clamped to the project's top, above Y max";
  EXPECT_EQ(e.batches[0].max_y, 64);
  EXPECT_GE(e.changes, 1);
}

TEST(FeatureBatchesEditor, TheHoveredSlotNamesTheEntryUnderThePointer) {
  Features e;
  e.batches = {added_batch(0), added_batch(1)};
  e.f.frame();
  const auto second = e.f.find("remove", 1);
  ASSERT_TRUE(second);
  e.f.gui.io().MousePos = WidgetFrame::centre(*second);
  e.f.frame();
  EXPECT_EQ(e.hovered, 1u);
  e.f.gui.io().MousePos = ImVec2(900, 690);
  e.f.frame();
  EXPECT_EQ(e.hovered, 1u) << "left alone outside every entry";
}

// ---- ore entries ----------------------------------------------------------------------------

struct Ores {
  Ores() {
    f.body = [this] {
      const IdCatalogue catalogue{ids, {}, nullptr};
      ResourceListSetup setup{biomes, -64, 319, &catalogue, nullptr};
      if (resource_blocks_editor(blocks, setup, texts, hovered)) ++changes;
      storage = ImGui::GetStateStorage();
      open_key0 = entry_open_key("res_blk_open", 0);
    };
    f.window_size = ImVec2(1000, 780);
  }
  void open_first() {
    f.frame();
    ASSERT_TRUE(f.click("\u23f5", 0));
    f.frame();
  }
  WidgetFrame f;
  ResourceTexts texts = resource_texts(english());
  std::vector<BiomeChoice> biomes = {{"minecraft:plains", "Plains"}, {"minecraft:desert", "Desert"}};
  std::vector<std::string> ids;
  std::vector<core::ResourceBlock> blocks;
  std::optional<size_t> hovered;
  int changes = 0;
  ImGuiStorage* storage = nullptr;
  ImGuiID open_key0 = 0;
};

TEST(ResourceBlocksEditor, TheOnlyOreStaysAndTheAddButtonAppendsIronOre) {
  Ores e;
  e.blocks = {core::ResourceBlock::make("minecraft:gold_ore")};
  e.f.frame();
  ASSERT_TRUE(e.f.click("remove"));
  EXPECT_EQ(e.blocks.size(), 1u);
  EXPECT_EQ(e.changes, 0);
  ASSERT_TRUE(e.f.click("+ Add ore block"));
  ASSERT_EQ(e.blocks.size(), 2u);
  EXPECT_EQ(e.blocks[1], core::ResourceBlock::make("minecraft:iron_ore"));
  e.f.frame();
  ASSERT_TRUE(e.f.click("remove", 0));
  ASSERT_EQ(e.blocks.size(), 1u);
  EXPECT_EQ(e.blocks[0].block, "minecraft:iron_ore");
}

TEST(ResourceBlocksEditor, TheBiomeComboShowsNamesAllBiomesOrAnUnknownId) {
  for (const char* biome : {"", "minecraft:desert", "mymod:swamp"}) {
    Ores e;
    core::ResourceBlock r = core::ResourceBlock::make("minecraft:iron_ore");
    r.biome = biome;
    e.blocks = {r};
    e.open_first();
    EXPECT_TRUE(e.f.shown("res_biome#0"));
  }
  EXPECT_EQ(biome_label("", {}, "All biomes"), "All biomes");
  const std::vector<BiomeChoice> biomes = {{"minecraft:desert", "Desert"}, {"minecraft:desert", "Second"}};
  EXPECT_EQ(biome_label("minecraft:desert", biomes, "All biomes"), "Desert");
  EXPECT_EQ(biome_label("mymod:swamp", biomes, "All biomes"), "mymod:swamp");
}

TEST(ResourceBlocksEditor, ChoosingABiomeSetsItsIdAndAllBiomesClearsIt) {
  Ores e;
  e.blocks = {core::ResourceBlock::make("minecraft:iron_ore")};
  e.open_first();
  ASSERT_TRUE(e.f.choose("res_biome#0", "Desert"));
  EXPECT_EQ(e.blocks[0].biome, "minecraft:desert");
  e.f.frame();
  ASSERT_TRUE(e.f.choose("res_biome#0", "All biomes"));
  EXPECT_EQ(e.blocks[0].biome, "");
  EXPECT_EQ(e.changes, 2);
}

TEST(ResourceBlocksEditor, PointsAreAddedSixteenHigherAndTheLastOneStays) {
  Ores e;
  core::ResourceBlock r = core::ResourceBlock::make("minecraft:iron_ore");
  r.altitude_profile = {{310, 0.5f}};
  e.blocks = {r};
  e.open_first();
  ASSERT_TRUE(e.f.click("remove point"));
  EXPECT_EQ(e.blocks[0].altitude_profile.size(), 1u) << "the last point stays";
  ASSERT_TRUE(e.f.click("+ point"));
  ASSERT_EQ(e.blocks[0].altitude_profile.size(), 2u);
  EXPECT_EQ(e.blocks[0].altitude_profile[1], (core::AltitudePoint{319, 1.0f}));
  e.f.frame();
  ASSERT_TRUE(e.f.click("remove point", 0));
  EXPECT_EQ(e.blocks[0].altitude_profile, (std::vector<core::AltitudePoint>{{319, 1.0f}}));
  EXPECT_EQ(e.changes, 2);
}

TEST(ResourceBlocksEditor, AirExposureIsEditedAsAPercentageAndStoredAsAFraction) {
  for (const float dx : {600.0f, -600.0f}) {
    Ores e;
    core::ResourceBlock r = core::ResourceBlock::make("minecraft:iron_ore");
    r.air_exposure_removal = 0.25f;
    e.blocks = {r};
    e.open_first();
    ASSERT_TRUE(e.f.drag("Remove if air-exposed", dx));
    EXPECT_EQ(e.blocks[0].air_exposure_removal, dx > 0 ? 1.0f : 0.0f) << dx;
    EXPECT_GE(e.changes, 1);
  }
}

TEST(ResourceBlocksEditor, OpenEntriesShowEveryField) {
  Ores e;
  e.blocks = {core::ResourceBlock::make("minecraft:iron_ore")};
  e.f.frame();
  EXPECT_FALSE(e.f.shown("Deepslate variant"));
  EXPECT_EQ(e.f.count("name"), 1u) << "the block id in the header";
  e.open_first();
  EXPECT_TRUE(e.storage->GetBool(e.open_key0, false));
  for (const char* label : {"Deepslate variant", "Veins/chunk", "Vein size", "Remove if air-exposed",
                            "Altitude distribution", "+ point"}) {
    EXPECT_TRUE(e.f.shown(label)) << label;
  }
  EXPECT_EQ(e.f.count("name"), 2u) << "and the deepslate id";
  EXPECT_EQ(e.f.count("Y"), 3u);
}

// ---- combined references --------------------------------------------------------------------

struct Combined {
  Combined() {
    f.body = [this] {
      if (combined_components_editor(refs, candidates, texts)) ++changes;
    };
  }
  WidgetFrame f;
  CombinedTexts texts = combined_texts(english());
  std::vector<CombinedCandidate> candidates = {
      {core::combined_ref::Material{0}, "Material: Stone"},
      {core::combined_ref::Biome{0}, "Biome: Plains"},
      {core::combined_ref::Stack{core::LayerKind::GroundCover, 1}, "Ground cover: Grass"},
      {core::combined_ref::Stack{core::LayerKind::Resource, 1}, "Resource: Ores"}};
  std::vector<core::CombinedRef> refs;
  int changes = 0;
};

TEST(CombinedComponentsEditor, RemovingTheLastReferenceBringsBackTheEmptyText) {
  Combined e;
  e.refs = {core::combined_ref::Biome{0}};
  e.f.frame();
  EXPECT_TRUE(e.f.shown("Biome: Plains"));
  EXPECT_FALSE(e.f.shown("No layer referenced yet."));
  ASSERT_TRUE(e.f.click("\U0001F5D1"));
  EXPECT_TRUE(e.refs.empty());
  e.f.frame();
  EXPECT_TRUE(e.f.shown("No layer referenced yet."));
  EXPECT_EQ(e.changes, 1);
}

TEST(CombinedComponentsEditor, AReferenceWithoutCandidateShowsAQuestionMark) {
  Combined e;
  e.refs = {core::combined_ref::Material{7}};
  e.f.frame();
  EXPECT_TRUE(e.f.shown("?"));
}

TEST(CombinedComponentsEditor, TheAddListOffersOnlyUnusedReferences) {
  Combined e;
  e.refs = {core::combined_ref::Stack{core::LayerKind::GroundCover, 1}};
  e.f.frame();
  ASSERT_TRUE(e.f.click("+ Add layer\u2026"));
  e.f.frame();
  EXPECT_TRUE(e.f.shown("Material: Stone"));
  EXPECT_TRUE(e.f.shown("Resource: Ores")) << "same id, another kind";
  EXPECT_EQ(e.f.count("Ground cover: Grass"), 1u) << "only the row, not the list";
  ASSERT_TRUE(e.f.click("Resource: Ores", 0));
  EXPECT_EQ(e.refs.size(), 2u);
  EXPECT_EQ(e.refs[1], (core::CombinedRef{core::combined_ref::Stack{core::LayerKind::Resource, 1}}));

  e.refs = {};
  for (const CombinedCandidate& c : e.candidates) e.refs.push_back(c.ref);
  e.f.frame();
  ASSERT_TRUE(e.f.click("+ Add layer\u2026"));
  e.f.frame();
  size_t offered = 0;
  for (const CombinedCandidate& c : e.candidates) offered += e.f.count(c.label);
  EXPECT_EQ(offered, e.candidates.size()) << "every label once, as a row; the list is empty";
}

// ---- distribution ---------------------------------------------------------------------------

TEST(DispositionCombo, SimplexStartsAtScale008OnceAndShowsItsSlider) {
  WidgetFrame f;
  core::Disposition d = core::WhiteNoise{};
  int changes = 0;
  const DispositionTexts texts = disposition_texts(english());
  f.body = [&] {
    if (disposition_combo(d, texts)) ++changes;
  };
  f.frame();
  EXPECT_FALSE(f.shown("Scale"));
  ASSERT_TRUE(f.choose("preview_disposition", "Simplex"));
  EXPECT_EQ(d, (core::Disposition{core::Simplex{0.08f}}));
  EXPECT_TRUE(f.shown("Scale"));
  std::get<core::Simplex>(d).scale = 0.2f;
  f.frame();
  ASSERT_TRUE(f.choose("preview_disposition", "Simplex"));
  EXPECT_EQ(d, (core::Disposition{core::Simplex{0.2f}})) << "choosing it again keeps the scale";
  f.frame();
  ASSERT_TRUE(f.choose("preview_disposition", "Layered"));
  EXPECT_EQ(d, (core::Disposition{core::Layered{}}));
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(f.shown("Scale"));
}

}  // namespace
}  // namespace quarrend::app::block_widgets
