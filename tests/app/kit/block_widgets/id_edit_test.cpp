#include "app/kit/block_widgets/id_edit.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "../widgets/kit_frame.hpp"
#include "app/kit/theme/theme.hpp"
#include "widget_frame.hpp"

namespace quarrend::app::block_widgets {
namespace {

using test_frame::WidgetFrame;

// ---- pure parts -----------------------------------------------------------------------------

TEST(SplitId, CutsAtTheFirstColonOrDefaultsTheNamespace) {
  struct Case {
    const char* value;
    const char* ns;
    const char* name;
  };
  for (const Case& c : {Case{"stone", "minecraft", "stone"}, Case{"a:b:c", "a", "b:c"}, Case{"mod:", "mod", ""},
                        Case{":x", "", "x"}, Case{"", "minecraft", ""}}) {
    const SplitId s = split_id(c.value);
    EXPECT_EQ(s.ns, c.ns) << c.value;
    EXPECT_EQ(s.name, c.name) << c.value;
  }
}

TEST(KnownNamespaces, MinecraftFirstThenTheOthersInByteOrder) {
  const std::vector<std::string> ids = {"zeta:a", "minecraft:b", "Mod:c", "mod:d", "nocolon", ":e", "zeta:f"};
  EXPECT_EQ(known_namespaces(ids), (std::vector<std::string>{"minecraft", "", "Mod", "mod", "zeta"}));
  EXPECT_EQ(known_namespaces({}), (std::vector<std::string>{"minecraft"}));
  const std::vector<std::string> other = {"mymod:ore"};
  EXPECT_EQ(known_namespaces(other), (std::vector<std::string>{"minecraft", "mymod"})) << "no minecraft id needed";
}

TEST(NameCandidates, KeepListOrderMatchAnyCaseAndNeedTheExactNamespace) {
  const std::vector<std::string> list = {"minecraft:stone_bricks", "Minecraft:stone", "minecraftx:stone",
                                         "minecraft:dirt",         "minecraft:Cobblestone", "minecraft:stone",
                                         "minecraft:\u00c9CLAIR_stone"};
  EXPECT_EQ(name_candidates(list, "minecraft", "STONE"),
            (std::vector<std::string>{"stone_bricks", "Cobblestone", "stone", "\u00c9CLAIR_stone"}))
      << "an exact match has no priority";
  EXPECT_EQ(name_candidates(list, "minecraft", "\u00e9clair"), (std::vector<std::string>{"\u00c9CLAIR_stone"}));
  EXPECT_EQ(name_candidates(list, "minecraft", ""),
            (std::vector<std::string>{"stone_bricks", "dirt", "Cobblestone", "stone", "\u00c9CLAIR_stone"}));
  EXPECT_EQ(name_candidates(list, "Minecraft", ""), (std::vector<std::string>{"stone"}));
  EXPECT_TRUE(name_candidates(list, "minecraft", "gravel").empty());
}

TEST(NameCandidates, StopAtFifty) {
  std::vector<std::string> list;
  for (int i = 0; i < 3000; ++i) list.push_back("minecraft:block_" + std::to_string(i));
  const std::vector<std::string> all = name_candidates(list, "minecraft", "");
  ASSERT_EQ(all.size(), 50u);
  EXPECT_EQ(all.front(), "block_0");
  EXPECT_EQ(all.back(), "block_49");
  const std::vector<std::string> typed = name_candidates(list, "minecraft", "BLOCK_12");
  ASSERT_EQ(typed.size(), 50u);
  EXPECT_EQ(typed[0], "block_12");
  EXPECT_EQ(typed[1], "block_120");
  EXPECT_EQ(typed[11], "block_1200");
}

TEST(PopupOrigin, BelowTheFieldOrAboveWithoutRoom) {
  const ImRect screen(ImVec2(0, 0), ImVec2(800, 600));
  struct Case {
    ImRect field;
    ImVec2 size;
    ImVec2 at;
  };
  for (const Case& c : {Case{ImRect(100, 100, 200, 130), ImVec2(150, 200), ImVec2(100, 130)},
                        Case{ImRect(100, 500, 200, 530), ImVec2(150, 200), ImVec2(100, 300)},
                        Case{ImRect(100, 570, 200, 600), ImVec2(150, 30), ImVec2(100, 540)},
                        Case{ImRect(700, 100, 790, 130), ImVec2(150, 200), ImVec2(650, 130)},
                        Case{ImRect(100, 150, 200, 180), ImVec2(150, 500), ImVec2(100, 180)}}) {
    const ImVec2 at = popup_origin(c.field, c.size, screen);
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y) << c.field.Min.y;
  }
}

TEST(PopupWidth, WidestTextPlusMarginsWithinBounds) {
  quarrend::test::HeadlessGui gui;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImFont* font = theme::font_of(theme::TextStyleId::Button);
  const std::string mid(16, 'm');
  const float text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, mid.c_str()).x;
  const float plain = text + 2 * style.FramePadding.x + style.ScrollbarSize + 8;
  ASSERT_GT(plain, 150.0f);
  ASSERT_LT(plain + style.ItemSpacing.x + 32, 360.0f);
  const std::vector<std::string> one = {"a", mid};
  EXPECT_FLOAT_EQ(popup_width(one, false), plain);
  EXPECT_FLOAT_EQ(popup_width(one, true), plain + style.ItemSpacing.x + 32);
  EXPECT_FLOAT_EQ(popup_width(std::vector<std::string>{"a"}, false), 150.0f);
  EXPECT_FLOAT_EQ(popup_width(std::vector<std::string>{std::string(200, 'm')}, true), 360.0f);
  EXPECT_FLOAT_EQ(popup_width({}, false), 150.0f);
}

// ---- the widget -----------------------------------------------------------------------------

// One editor (salt 0) in a window, with a catalogue and a thumbnail cache of the test's own.
struct Editor {
  Editor() {
    f.body = [this] {
      const IdCatalogue catalogue{ids, alt_ids, with_thumbs ? &thumbs : nullptr};
      if (namespaced_id_edit(value, catalogue, suggest, 0)) ++changes;
      storage = ImGui::GetStateStorage();
      sel_key = id_edit_memory("ac_popup_sel", "name", 0);
      dismissed_key = id_edit_memory("ac_dismissed", "name", 0);
    };
  }
  // Clicks into a field ("namespace" or "name") and puts the cursor at the end of its text.
  void focus(std::string_view field) {
    f.frame();
    ASSERT_TRUE(f.click(field));
    f.key(ImGuiKey_End);
  }
  bool popup() const { return f.shown("suggestions"); }
  int highlighted() const { return storage->GetInt(sel_key, -1); }
  bool dismissed() const { return storage->GetBool(dismissed_key, false); }

  WidgetFrame f;
  std::vector<std::string> ids;
  std::vector<std::string> alt_ids;
  std::deque<std::string> queue;
  std::map<std::string, std::optional<render::UiTexture>> table;
  BlockThumbs thumbs{&queue, &table};
  bool with_thumbs = false;
  SuggestFrom suggest = SuggestFrom::Ids;
  std::string value;
  int changes = 0;
  ImGuiStorage* storage = nullptr;
  ImGuiID sel_key = 0;
  ImGuiID dismissed_key = 0;
};

TEST(NamespacedIdEdit, TypingIntoEitherFieldRewritesTheWholeValue) {
  struct Case {
    const char* value;
    const char* field;
    const char* typed;
    const char* result;
  };
  for (const Case& c : {Case{"stone", "name", "x", "minecraft:stonex"}, Case{"stone", "namespace", "y", "minecrafty:stone"},
                        Case{"a:b:c", "namespace", "z", "az:b:c"}, Case{"a:b:c", "name", "z", "a:b:cz"}}) {
    Editor e;
    e.value = c.value;
    e.focus(c.field);
    EXPECT_EQ(e.value, c.value) << "focusing alone writes nothing";
    EXPECT_EQ(e.changes, 0);
    e.f.type(c.typed);
    EXPECT_EQ(e.value, c.result) << c.value << " " << c.field;
    EXPECT_EQ(e.changes, 1);
  }
}

TEST(NamespacedIdEdit, EnterTakesTheHighlightedSuggestionEvenOverAnExactMatch) {
  struct Case {
    int down;
    int up;
    const char* result;
  };
  for (const Case& c : {Case{0, 0, "minecraft:stone_bricks"}, Case{1, 0, "minecraft:cobblestone"},
                        Case{0, 1, "minecraft:stone_bricks"}, Case{5, 0, "minecraft:stone"},
                        Case{5, 1, "minecraft:cobblestone"}}) {
    Editor e;
    e.ids = {"minecraft:stone_bricks", "minecraft:dirt", "minecraft:cobblestone", "minecraft:stone"};
    e.value = "minecraft:";
    e.focus("name");
    e.f.type("STONE");
    ASSERT_TRUE(e.popup());
    EXPECT_TRUE(e.f.shown("stone_bricks"));
    EXPECT_FALSE(e.f.shown("dirt"));
    for (int i = 0; i < c.down; ++i) e.f.key(ImGuiKey_DownArrow);
    for (int i = 0; i < c.up; ++i) e.f.key(ImGuiKey_UpArrow);
    e.f.key(ImGuiKey_Enter);
    EXPECT_EQ(e.value, c.result) << c.down << " down, " << c.up << " up";
    EXPECT_EQ(e.highlighted(), -1) << "Enter forgets the highlight";
    EXPECT_FALSE(e.popup());
  }
}

TEST(NamespacedIdEdit, ClickingARowTakesItsCandidate) {
  Editor e;
  e.ids = {"minecraft:stone", "minecraft:granite"};
  e.value = "minecraft:";
  e.focus("name");
  ASSERT_TRUE(e.f.click("granite"));
  EXPECT_EQ(e.value, "minecraft:granite");
  e.f.frame();
  EXPECT_FALSE(e.popup());
}

TEST(NamespacedIdEdit, APressOutsideClosesThePopupUntilTheFieldIsTouched) {
  Editor e;
  e.ids = {"minecraft:stone", "minecraft:granite"};
  e.value = "minecraft:";
  e.focus("name");
  ASSERT_TRUE(e.popup());
  e.f.press_at(ImVec2(900, 650));
  EXPECT_FALSE(e.popup());
  EXPECT_TRUE(e.dismissed());
  for (int i = 0; i < 3; ++i) e.f.frame();
  EXPECT_FALSE(e.popup());
  ASSERT_TRUE(e.f.click("name"));
  EXPECT_TRUE(e.popup());
  EXPECT_FALSE(e.dismissed());

  // A right press leaves the field focused; the flag alone keeps the list closed.
  e.f.press_at(ImVec2(900, 650), 1);
  for (int i = 0; i < 3; ++i) e.f.frame();
  EXPECT_FALSE(e.popup());
  e.f.type("g");
  EXPECT_TRUE(e.popup()) << "typing counts as touching the field";
  EXPECT_EQ(e.value, "minecraft:g");
}

TEST(NamespacedIdEdit, TheNamespaceListPutsMinecraftFirstAndOutlivesATab) {
  Editor e;
  e.ids = {"zmod:a", "amod:b"};
  e.suggest = SuggestFrom::None;
  e.value = "zmod:a";
  e.focus("namespace");
  ASSERT_TRUE(e.popup());
  const auto minecraft = e.f.find("minecraft");
  const auto amod = e.f.find("amod");
  const auto zmod = e.f.find("zmod");
  ASSERT_TRUE(minecraft && amod && zmod);
  EXPECT_LT(minecraft->min.y, amod->min.y);
  EXPECT_LT(amod->min.y, zmod->min.y);

  e.f.key(ImGuiKey_Tab);
  e.f.frame();
  EXPECT_TRUE(e.popup()) << "an open list counts as active";
  e.f.key(ImGuiKey_Escape);
  EXPECT_FALSE(e.popup());
}

TEST(NamespacedIdEdit, WithoutNameSuggestionsThereIsNoNamePopupNorThumbnail) {
  Editor e;
  e.ids = {"minecraft:stone"};
  e.with_thumbs = true;
  e.suggest = SuggestFrom::None;
  e.value = "minecraft:";
  e.focus("name");
  EXPECT_FALSE(e.popup());
  EXPECT_TRUE(e.queue.empty());
}

TEST(NamespacedIdEdit, NameSuggestionsComeFromTheChosenList) {
  for (SuggestFrom from : {SuggestFrom::Ids, SuggestFrom::AltIds}) {
    Editor e;
    e.ids = {"minecraft:stone"};
    e.alt_ids = {"minecraft:granite"};
    e.suggest = from;
    e.value = "minecraft:";
    e.focus("name");
    EXPECT_EQ(e.f.shown("stone"), from == SuggestFrom::Ids);
    EXPECT_EQ(e.f.shown("granite"), from == SuggestFrom::AltIds);
  }
}

TEST(NamespacedIdEdit, ThumbnailsOfTheCurrentIdAndOfVisibleRows) {
  Editor e;
  for (int i = 0; i < 3000; ++i) e.ids.push_back("minecraft:block_" + std::to_string(i));
  e.with_thumbs = true;
  e.table["minecraft:block_1"] = render::UiTexture{77, 32, 32, render::TextureFilter::Linear};
  e.value = "minecraft:block_1";
  e.f.frame();
  e.f.frame();
  EXPECT_TRUE(e.queue.empty()) << "a known id is not queued";
  const auto box = widgets::test_kit::image_box(reinterpret_cast<ImTextureID>(77));
  const auto name = e.f.find("name");
  ASSERT_TRUE(box && name);
  EXPECT_FLOAT_EQ(box->GetWidth(), name->max.y - name->min.y) << "the square is as high as the field";

  e.value = "minecraft:";
  e.focus("name");
  ASSERT_TRUE(e.popup());
  EXPECT_EQ(std::count(e.queue.begin(), e.queue.end(), "minecraft:"), 1) << "the current id, once";
  // Twelve rows fit the list; only those (and a partly shown one) ask for thumbnails.
  EXPECT_GE(e.queue.size(), 1u + 12u);
  EXPECT_LE(e.queue.size(), 1u + 13u);
  EXPECT_TRUE(std::find(e.queue.begin(), e.queue.end(), "minecraft:block_0") != e.queue.end());
  EXPECT_TRUE(std::find(e.queue.begin(), e.queue.end(), "minecraft:block_49") == e.queue.end());
}

// The list over 3,000 ids: 50 rows, twelve of them visible, as wide as its widest text needs.
TEST(NamespacedIdEdit, ALargeCatalogueFillsAndSizesTheList) {
  for (bool thumbs : {false, true}) {
    Editor e;
    for (int i = 0; i < 3000; ++i) e.ids.push_back("minecraft:block_" + std::to_string(i));
    e.with_thumbs = thumbs;
    e.value = "minecraft:";
    e.focus("name");
    ASSERT_TRUE(e.popup());
    size_t rows = 0;
    for (const widgets::NamedControl& c : widgets::named_controls()) rows += c.label.starts_with("block_") ? 1 : 0;
    EXPECT_EQ(rows, 50u);
    const auto list = e.f.find("suggestions");
    const ImGuiStyle& style = ImGui::GetStyle();
    std::vector<std::string> shown;
    for (int i = 0; i < 50; ++i) shown.push_back("block_" + std::to_string(i));
    const float row = thumbs ? std::max(22.0f, 32.0f + 2 * style.FramePadding.y) : 22.0f;
    EXPECT_FLOAT_EQ(list->max.x - list->min.x, popup_width(shown, thumbs) + 2 * style.WindowPadding.x);
    EXPECT_FLOAT_EQ(list->max.y - list->min.y, 12 * (row + style.ItemSpacing.y) + 2 * style.WindowPadding.y);
    const auto name = e.f.find("name");
    EXPECT_NEAR(list->min.y, name->max.y, 1.0f) << "right under the field";
    EXPECT_NEAR(list->min.x, name->min.x, 1.0f);
  }
}

TEST(NamespacedIdEdit, TheArrowKeysScrollTheHighlightedRowIntoView) {
  Editor e;
  for (int i = 0; i < 100; ++i) e.ids.push_back("minecraft:block_" + std::to_string(i));
  e.value = "minecraft:";
  e.focus("name");
  const auto inside = [&](const char* row) {
    const auto list = e.f.find("suggestions");
    const auto r = e.f.find(row);
    return list && r && r->min.y >= list->min.y && r->max.y <= list->max.y;
  };
  EXPECT_FALSE(inside("block_30"));
  for (int i = 0; i < 30; ++i) e.f.key(ImGuiKey_DownArrow);
  EXPECT_EQ(e.highlighted(), 30);
  EXPECT_TRUE(inside("block_30"));
  EXPECT_FALSE(inside("block_0"));
}

TEST(NamespacedIdEdit, TheListFlipsAboveAFieldNearTheBottom) {
  Editor e;
  for (int i = 0; i < 100; ++i) e.ids.push_back("minecraft:block_" + std::to_string(i));
  e.f.window_pos = ImVec2(10, 650);
  e.f.window_size = ImVec2(600, 140);
  e.value = "minecraft:";
  e.focus("name");
  const auto list = e.f.find("suggestions");
  const auto name = e.f.find("name");
  ASSERT_TRUE(list && name);
  EXPECT_NEAR(list->max.y, name->min.y, 1.0f) << "window positions are whole pixels";
}

TEST(NamespacedIdEdit, TheHighlightIsClampedToTheCandidatesAndSurvivesTyping) {
  Editor e;
  e.ids = {"minecraft:stone", "minecraft:granite", "minecraft:andesite"};
  e.value = "minecraft:";
  e.focus("name");
  e.f.key(ImGuiKey_DownArrow);
  e.f.key(ImGuiKey_DownArrow);
  EXPECT_EQ(e.highlighted(), 2);
  e.f.type("n");  // stone, granite, andesite all hold an n
  EXPECT_EQ(e.highlighted(), 2);
  e.f.type("d");  // andesite alone
  EXPECT_EQ(e.highlighted(), 0);
  e.f.key(ImGuiKey_Enter);
  EXPECT_EQ(e.value, "minecraft:andesite");
}

}  // namespace
}  // namespace quarrend::app::block_widgets
