#include "app/kit/block_widgets/blocks_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kit/block_widgets/block_keys.hpp"
#include "widget_frame.hpp"

namespace quarrend::app::block_widgets {
namespace {

using core::BlockMix;
using core::BlockProperty;
using core::PropType;
using test_frame::WidgetFrame;

// ---- pure parts -----------------------------------------------------------------------------

TEST(ShareText, NoDecimalsAtLeastThreeDigitsNegativeWeightsAsZero) {
  struct Case {
    float weight;
    float total;
    const char* text;
  };
  for (const Case& c : {Case{1, 4, "025%"}, Case{3, 4, "075%"}, Case{5, 5, "100%"}, Case{0.2f, 4, "005%"},
                        Case{-2, 4, "000%"}, Case{1, 3, "033%"}}) {
    EXPECT_EQ(share_text(c.weight, c.total), c.text) << c.weight << "/" << c.total;
  }
  EXPECT_EQ(total_weight(std::vector<BlockMix>{{"a", 1, {}}, {"b", -5, {}}, {"c", 3, {}}}), 4.0f);
}

TEST(AddedBlockId, TakesTheLastNamespaceWhenItCan) {
  const std::vector<BlockMix> mymod = {{"minecraft:stone", 1, {}}, {"mymod:ore", 1, {}}};
  struct Case {
    std::vector<BlockMix> blocks;
    const char* default_id;
    std::vector<std::string> list;
    const char* id;
  };
  const std::vector<Case> cases = {
      {mymod, "minecraft:stone", {}, "mymod:stone"},
      {mymod, "minecraft:stone", {"mymod:zz", "mymod:stone", "mymod:aa"}, "mymod:stone"},
      {mymod, "minecraft:stone", {"mymod:zz", "minecraft:stone", "mymod:bb", "mymodx:aa"}, "mymod:bb"},
      {mymod, "minecraft:stone", {"minecraft:stone", "other:a"}, "mymod:stone"},
      {mymod, "poppy", {}, "mymod:poppy"},
      {{}, "minecraft:poppy", {"mymod:a"}, "minecraft:poppy"},
      {{{"stone", 1, {}}}, "minecraft:stone", {}, "minecraft:stone"},
      {{{":odd", 1, {}}}, "minecraft:stone", {}, "minecraft:stone"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(added_block_id(c.blocks, c.default_id, c.list), c.id) << c.id;
  }
}

TEST(FollowedSmoothBlock, FollowsOnlyAnEmptyOrAutomaticChoice) {
  const std::vector<std::string> ids = {"minecraft:stone_slab", "minecraft:oak_planks_slab"};
  struct Case {
    const char* smooth;
    std::optional<std::string> result;
  };
  for (const Case& c : {Case{"minecraft:stone_slab", "minecraft:oak_planks_slab"},
                        Case{"", "minecraft:oak_planks_slab"}, Case{"minecraft:glass", std::nullopt},
                        Case{"minecraft:stone", std::nullopt}}) {
    EXPECT_EQ(followed_smooth_block("minecraft:stone", "minecraft:oak_planks", c.smooth, ids), c.result) << c.smooth;
  }
}

TEST(FixedNumber, ReadsATrimmedSignedDecimalElseZero) {
  struct Case {
    const char* text;
    int64_t n;
  };
  for (const Case& c : {Case{" 12 ", 12}, Case{"-7", -7}, Case{"+5", 5}, Case{"\u00a012\t", 12}, Case{"", 0},
                        Case{"abc", 0}, Case{"12a", 0}, Case{"1 2", 0}, Case{"+-3", 0}, Case{"--3", 0},
                        Case{"9223372036854775807", INT64_MAX}, Case{"9223372036854775808", 0}, Case{"1.5", 0}}) {
    EXPECT_EQ(fixed_number(c.text), c.n) << '"' << c.text << '"';
  }
}

// ---- the block list -------------------------------------------------------------------------

struct List {
  List() {
    f.body = [this] {
      const IdCatalogue catalogue{ids, alt_ids, nullptr};
      BlockListSetup s = setup;
      s.catalogue = &catalogue;
      if (blocks_editor_impl(blocks, with_smooth ? &smooth : nullptr, s, props, with_palette ? &palette : nullptr)) {
        ++changes;
      }
    };
    setup.title = "Blocks:";
    setup.add_label = "+ block";
    setup.smooth_tooltip = "\u2192 smooth";
    setup.props_tooltip = "Edit blockstate properties";
    setup.palette_label = "Compose palette";
    setup.default_id = "minecraft:stone";
    setup.suggest = SuggestFrom::Ids;
  }
  size_t shares() const {
    size_t n = 0;
    for (const widgets::NamedControl& c : widgets::named_controls()) n += c.label.ends_with("%") ? 1 : 0;
    return n;
  }

  WidgetFrame f;
  BlockListSetup setup;
  std::vector<BlockMix> blocks;
  std::vector<std::string> smooth;
  std::vector<std::string> ids;
  std::vector<std::string> alt_ids;
  bool with_smooth = false;
  bool with_palette = false;
  std::optional<size_t> props;
  bool palette = false;
  int changes = 0;
};

TEST(BlocksEditor, SharesShowWithWeightsAndAPositiveTotal) {
  struct Case {
    std::vector<float> weights;
    bool show;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {{{1, 3}, true, {"025%", "075%"}},
                                   {{0, 0}, true, {}},
                                   {{5}, true, {"100%"}},
                                   {{5}, false, {}},
                                   {{1, 3}, false, {}}};
  for (const Case& c : cases) {
    List l;
    for (float w : c.weights) l.blocks.push_back({"minecraft:stone", w, {}});
    l.setup.show_weights = c.show;
    l.f.frame();
    EXPECT_EQ(l.shares(), c.labels.size());
    for (const std::string& label : c.labels) EXPECT_TRUE(l.f.shown(label)) << label;
    EXPECT_EQ(l.f.shown("weight"), c.show);
  }
}

TEST(BlocksEditor, TheLastBlockCannotBeDeletedAndAnyOtherCan) {
  List l;
  l.with_smooth = true;
  l.blocks = {{"minecraft:stone", 1, {}}};
  l.f.frame();
  ASSERT_TRUE(l.f.click("delete"));
  EXPECT_EQ(l.blocks.size(), 1u);
  EXPECT_EQ(l.changes, 0);

  l.blocks = {{"minecraft:stone", 1, {}}, {"minecraft:dirt", 2, {}}};
  l.smooth = {"a", "b"};
  l.f.frame();
  ASSERT_TRUE(l.f.click("delete", 0));
  EXPECT_EQ(l.blocks, (std::vector<BlockMix>{{"minecraft:dirt", 2, {}}}));
  EXPECT_EQ(l.smooth, (std::vector<std::string>{"b"}));
  EXPECT_EQ(l.changes, 1);
}

TEST(BlocksEditor, TheAddRowFollowsTheLastNamespaceAndItsCoverForm) {
  List l;
  l.with_smooth = true;
  l.blocks = {{"mymod:ore", 1, {}}};
  l.ids = {"mymod:zz", "mymod:bb", "mymod:bb_slab"};
  l.f.frame();
  ASSERT_TRUE(l.f.click("+ block"));
  ASSERT_EQ(l.blocks.size(), 2u);
  EXPECT_EQ(l.blocks[1], (BlockMix{"mymod:bb", 1.0f, {}}));
  EXPECT_EQ(l.smooth, (std::vector<std::string>{"", "mymod:bb_slab"}));
  EXPECT_EQ(l.changes, 1);
}

TEST(BlocksEditor, TheSmoothListIsMadeAsLongAsTheBlockList) {
  for (size_t n : {0u, 1u, 5u}) {
    List l;
    l.with_smooth = true;
    l.blocks = {{"a:b", 1, {}}, {"a:c", 1, {}}, {"a:d", 1, {}}};
    l.smooth.assign(n, "x:y");
    l.f.frame();
    EXPECT_EQ(l.smooth.size(), 3u);
    EXPECT_EQ(l.smooth[0], n > 0 ? "x:y" : "");
  }
}

TEST(BlocksEditor, ThePropertiesAndPaletteButtonsAskWithoutChanging) {
  List l;
  l.with_palette = true;
  l.blocks = {{"minecraft:stone", 1, {}}, {"minecraft:dirt", 1, {BlockProperty{}}}};
  l.f.frame();
  ASSERT_TRUE(l.f.click("properties", 1));
  EXPECT_EQ(l.props, 1u);
  ASSERT_TRUE(l.f.click("Compose palette"));
  EXPECT_TRUE(l.palette);
  EXPECT_EQ(l.changes, 0);
  List without;
  without.blocks = {{"minecraft:stone", 1, {}}};
  without.f.frame();
  EXPECT_FALSE(without.f.shown("Compose palette"));
}

// The smoothed-top block follows a typed block id only while it is the automatic choice.
TEST(BlocksEditor, ASmoothBlockFollowsItsBlockOnlyWhenAutomatic) {
  struct Case {
    const char* smooth;
    const char* after;
  };
  for (const Case& c : {Case{"minecraft:stone_slab", "minecraft:stonex_slab"}, Case{"", "minecraft:stonex_slab"},
                        Case{"minecraft:glass", "minecraft:glass"}}) {
    List l;
    l.with_smooth = true;
    l.ids = {"minecraft:stone_slab", "minecraft:stonex_slab"};
    l.blocks = {{"minecraft:stone", 1, {}}};
    l.smooth = {c.smooth};
    l.f.frame();
    ASSERT_TRUE(l.f.click("name", 0));
    l.f.key(ImGuiKey_End);
    l.f.type("x");
    EXPECT_EQ(l.blocks[0].block, "minecraft:stonex");
    EXPECT_EQ(l.smooth[0], c.after) << c.smooth;
    EXPECT_GE(l.changes, 1);
  }
}

// ---- block-state properties -----------------------------------------------------------------

struct Props {
  Props() {
    f.body = [this] {
      if (block_properties_editor(props, texts, allow_height)) ++changes;
    };
  }
  // Opens the drop-down `combo` and picks `entry` in it.
  bool choose(const std::string& combo, const std::string& entry) {
    f.frame();
    return f.choose(combo, entry);
  }

  WidgetFrame f;
  std::vector<BlockProperty> props;
  BlockPropsTexts texts =
      block_props_texts(core::localization::Locale::from_data("en", core::localization::en_data()));
  bool allow_height = true;
  int changes = 0;
};

TEST(BlockPropertiesEditor, AnEmptyListSaysSoAndTheAddButtonAppendsAStringProperty) {
  Props p;
  p.f.frame();
  EXPECT_TRUE(p.f.shown("No properties."));
  ASSERT_TRUE(p.f.click("+ property"));
  ASSERT_EQ(p.props.size(), 1u);
  EXPECT_EQ(p.props[0], (BlockProperty{"", PropType::String, false, false, "", 0, 7}));
  EXPECT_EQ(p.changes, 1);
  p.f.frame();
  EXPECT_FALSE(p.f.shown("No properties."));
}

TEST(BlockPropertiesEditor, ChangingTheTypeDropsTheFlagsTheNewTypeCannotHave) {
  struct Case {
    BlockProperty before;
    const char* type;
    bool random;
    bool height;
  };
  const BlockProperty number_random{"n", PropType::Number, true, false, "", 0, 7};
  const BlockProperty number_height{"n", PropType::Number, false, true, "", 0, 7};
  const BlockProperty text{"s", PropType::String, false, false, "x", 0, 7};
  for (const Case& c : {Case{number_random, "string", false, false}, Case{number_height, "boolean", false, false},
                        Case{number_random, "boolean", true, false}, Case{text, "number", false, false}}) {
    Props p;
    p.props = {c.before};
    ASSERT_TRUE(p.choose("prop_type#0", c.type));
    EXPECT_EQ(p.props[0].random, c.random) << c.type;
    EXPECT_EQ(p.props[0].height, c.height) << c.type;
    EXPECT_EQ(p.changes, 1);
  }
}

TEST(BlockPropertiesEditor, NumberModesOfferHeightOnlyWhenAllowed) {
  Props p;
  p.props = {BlockProperty{"n", PropType::Number, false, false, "3", 0, 7}};
  ASSERT_TRUE(p.choose("prop_mode#0", "height"));
  EXPECT_TRUE(p.props[0].height);
  EXPECT_FALSE(p.props[0].random);
  ASSERT_TRUE(p.choose("prop_mode#0", "random"));
  EXPECT_TRUE(p.props[0].random);
  EXPECT_FALSE(p.props[0].height);
  EXPECT_EQ(p.changes, 2);

  Props q;
  q.allow_height = false;
  q.props = p.props;
  q.f.frame();
  ASSERT_TRUE(q.f.click("prop_mode#0"));
  q.f.frame();
  EXPECT_TRUE(q.f.shown("fixed"));
  EXPECT_FALSE(q.f.shown("height"));
}

TEST(BlockPropertiesEditor, ABooleanTogglesItsModeAndItsTrimmedValue) {
  Props p;
  p.props = {BlockProperty{"b", PropType::Boolean, false, false, " true ", 0, 0}};
  p.f.frame();
  ASSERT_TRUE(p.f.click("value"));
  EXPECT_EQ(p.props[0].value, "false");
  ASSERT_TRUE(p.f.click("fixed"));
  EXPECT_TRUE(p.props[0].random);
  p.f.frame();
  EXPECT_TRUE(p.f.shown("(random true/false)"));
  EXPECT_FALSE(p.f.shown("value"));
  EXPECT_EQ(p.changes, 2);
}

TEST(BlockPropertiesEditor, AFixedNumberKeepsAnUnreadableTextUntilDragged) {
  Props p;
  p.props = {BlockProperty{"n", PropType::Number, false, false, "abc", 0, 0}};
  for (int i = 0; i < 3; ++i) p.f.frame();
  EXPECT_EQ(p.props[0].value, "abc");
  EXPECT_EQ(p.changes, 0);
  // A drag to the right writes the number.
  const auto field = p.f.find("value");
  ASSERT_TRUE(field);
  const ImVec2 at = WidgetFrame::centre(*field);
  p.f.gui.io().MousePos = at;
  p.f.frame();
  p.f.gui.io().MouseDown[0] = true;
  p.f.frame();
  for (int i = 1; i <= 5; ++i) {
    p.f.gui.io().MousePos = ImVec2(at.x + 10.0f * i, at.y);
    p.f.frame();
  }
  p.f.gui.io().MouseDown[0] = false;
  p.f.frame();
  EXPECT_NE(p.props[0].value, "abc");
  EXPECT_GT(fixed_number(p.props[0].value), 0);
  EXPECT_GE(p.changes, 1);
}

TEST(BlockPropertiesEditor, AFixedNumberShowsItsTrimmedNumberAndKeepsItsTextUntilEdited) {
  Props p;
  p.props = {BlockProperty{"n", PropType::Number, false, false, " 12 ", 0, 0}};
  p.f.frame();
  // Ctrl+click turns the field into a text entry holding the number it shows.
  const auto field = p.f.find("value");
  ASSERT_TRUE(field);
  p.f.gui.io().KeyCtrl = true;
  p.f.click_at(WidgetFrame::centre(*field));
  p.f.gui.io().KeyCtrl = false;
  p.f.frame();
  const ImGuiInputTextState& entry = GImGui->InputTextState;
  ASSERT_NE(entry.ID, 0u) << "the field is a text entry";
  EXPECT_STREQ(entry.TextA.Data, "12");
  EXPECT_EQ(p.props[0].value, " 12 ") << "showing the number writes nothing";
  EXPECT_EQ(p.changes, 0);
}

TEST(BlockPropertiesEditor, AMinimumAboveTheMaximumRaisesTheMaximum) {
  Props p;
  p.props = {BlockProperty{"n", PropType::Number, true, false, "", 10, 3}};
  p.f.frame();
  EXPECT_EQ(p.props[0].max, 10);
  EXPECT_TRUE(p.f.shown("min"));
}

TEST(BlockPropertiesEditor, TheDeleteButtonRemovesItsRow) {
  Props p;
  p.props = {BlockProperty{"a", PropType::String, false, false, "", 0, 7},
             BlockProperty{"b", PropType::String, false, false, "", 0, 7}};
  p.f.frame();
  ASSERT_TRUE(p.f.click("delete", 0));
  ASSERT_EQ(p.props.size(), 1u);
  EXPECT_EQ(p.props[0].name, "b");
  ASSERT_TRUE(p.f.click("delete", 0));
  EXPECT_TRUE(p.props.empty()) << "properties, unlike blocks, may all go";
}

}  // namespace
}  // namespace quarrend::app::block_widgets
