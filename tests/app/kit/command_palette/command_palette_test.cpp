// The command palette: folding and scoring as tables, the offered rows, and the window driven
// headless (keys, wrapping, the opening click and the click outside).
#include "app/kit/command_palette/command_palette.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace quarrend::app::command_palette {
namespace {

using K = Command::Kind;

TEST(CommandPalette, FoldLowerCasesAndSpellsOutAccents) {
  struct Case {
    const char* text;
    std::u32string folded;
  };
  const Case cases[] = {
      {"Straße", U"strasse"}, {"ÉCOLE", U"ecole"},   {"Œuvre", U"oeuvre"}, {"Ærø", U"aero"},
      {"Ça", U"ca"},          {"ñÿÝ", U"nyy"},       {"ðþ÷ 1,", U"ðþ÷ 1,"}, {"ĀŁ", U"āł"},
      {"İ", U"i\u0307"},  // full lower-casing: one character may become two
  };
  for (const Case& c : cases) EXPECT_EQ(fold(c.text), c.folded) << c.text;
}

TEST(CommandPalette, FuzzyScoreRanksRunsAndStarts) {
  struct Case {
    const char* text;
    const char* query;
    std::optional<int32_t> score;
  };
  const Case cases[] = {
      {"File Save", "sa", 7},   {"File Save", "fs", 6},  {"File Save", "x", std::nullopt},
      {"File Save", "", 0},     {"File Save", "f", 5},   {"File Save", "file", 23},
      {"File Save", "sf", std::nullopt},  // order matters
      {"File Save", "e s", 13}, {"Straße", "ss", 6},    {"œuvre", "oe", 11},
      {"café", "e", 1},         {"CAFÉ", "e", 1},        {"ab", "abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fuzzy_score(c.text, c.query), c.score) << c.text << " / " << c.query;
}

struct Rows {
  core::localization::Locale locale = core::localization::Locale::from_lang("en");
  Keymap keymap;
  std::vector<PaletteRow> get(std::string_view query, bool exporting, bool can_undo, bool can_redo) const {
    return palette_rows(query, PaletteContext{locale, keymap, exporting, can_undo, can_redo});
  }
};

bool has(const std::vector<PaletteRow>& rows, const Command& c) {
  return std::any_of(rows.begin(), rows.end(), [&](const PaletteRow& r) { return r.command == c; });
}

TEST(CommandPalette, OfferedRowsFollowHistoryAndExport) {
  Rows r;
  EXPECT_EQ(r.get("", false, true, true).size(), 79u);
  const auto no_history = r.get("", false, false, false);
  EXPECT_EQ(no_history.size(), 77u);
  EXPECT_FALSE(has(no_history, Command::of(K::Undo)));
  const auto exporting = r.get("", true, true, true);
  EXPECT_FALSE(has(exporting, Command::of(K::Undo)));
  EXPECT_FALSE(has(exporting, Command::clear_category(0)));
  EXPECT_EQ(exporting.size(), 79u - 2 - 9);
  EXPECT_FALSE(has(r.get("", false, true, true), Command::render_toggle(RenderToggle::DebugOverlay)));
}

TEST(CommandPalette, RowsSortByScoreThenLabelBytes) {
  Rows r;
  const auto all = r.get("", false, true, true);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].label, all[i].label);
  const auto rows = r.get("sav", false, true, true);
  ASSERT_GE(rows.size(), 2u);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i - 1].score > rows[i].score ||
                (rows[i - 1].score == rows[i].score && rows[i - 1].label <= rows[i].label));
  }
  const auto save = std::find_if(rows.begin(), rows.end(), [](const PaletteRow& p) { return p.command == Command::of(K::Save); });
  ASSERT_NE(save, rows.end());
  EXPECT_EQ(save->group, "File");
  EXPECT_EQ(save->shortcut, std::optional<std::string>("Ctrl+S"));
  const auto erase = r.get("liquids", false, true, true);
  ASSERT_FALSE(erase.empty());
  EXPECT_EQ(erase.front().label, "Erase from map: Liquids");
}

TEST(CommandPalette, ShortcutIsTheFirstBindingOrNone) {
  Rows r;
  r.keymap.set(Command::of(K::Save), {Binding::key(Key::F5), Binding::key(Key::S, kCtrl)});
  r.keymap.set(Command::of(K::Open), {});
  const auto rows = r.get("", false, true, true);
  for (const PaletteRow& row : rows) {
    if (row.command == Command::of(K::Save)) {
      EXPECT_EQ(row.shortcut, std::optional<std::string>("F5"));
    }
    if (row.command == Command::of(K::Open)) {
      EXPECT_EQ(row.shortcut, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace quarrend::app::command_palette

namespace quarrend::app {
namespace {

void press(test::AppFixture& f, Key k) { f.host.frame_input.events.push_back(InputEvent::key_press(k)); }

// The palette open over a closed start screen, with the query, after one frame.
void open_with(test::AppFixture& f, std::string query) {
  f.app->close_splash();
  f.app->open_palette();
  *f.app->palette.query = std::move(query);
  f.frame();
}

TEST(CommandPaletteWindow, DownAndUpWrapAndEnterRunsTheRow) {
  test::AppFixture f;
  open_with(f, "fullscreen");
  ASSERT_TRUE(f.app->palette.query);
  press(f, Key::Down);
  f.frame();
  EXPECT_EQ(f.app->palette.selected, 0u) << "one row: Down wraps onto it";
  press(f, Key::Up);
  f.frame();
  EXPECT_EQ(f.app->palette.selected, 0u);
  press(f, Key::Enter);
  f.frame();
  EXPECT_FALSE(f.app->palette.query) << "picking closes";
  EXPECT_EQ(f.host.fullscreen_requests, (std::vector<bool>{true}));
}

TEST(CommandPaletteWindow, UpOnTheFirstRowWrapsToTheLast) {
  test::AppFixture f;
  open_with(f, "");
  press(f, Key::Up);
  f.frame();
  EXPECT_EQ(f.app->palette.selected, 76u) << "77 rows without history";
  press(f, Key::Down);
  f.frame();
  EXPECT_EQ(f.app->palette.selected, 0u);
}

TEST(CommandPaletteWindow, NoMatchIgnoresKeysAndEscapeCloses) {
  test::AppFixture f;
  open_with(f, "qqqqzz");
  press(f, Key::Down);
  press(f, Key::Enter);
  f.frame();
  EXPECT_TRUE(f.app->palette.query);
  EXPECT_EQ(f.app->palette.selected, 0u);
  press(f, Key::Escape);
  f.frame();
  EXPECT_FALSE(f.app->palette.query);
}

TEST(CommandPaletteWindow, OpeningClickKeepsItAndTheNextClickOutsideClosesWithoutRunning) {
  test::AppFixture f;
  f.app->close_splash();
  f.frame();
  // The opening click: the palette opens in this frame and the click does not close it.
  f.gui.io().MousePos = ImVec2(5, 700);
  f.gui.io().MouseDown[0] = true;
  f.gui.new_frame();
  f.app->open_palette();
  f.app->draw_command_palette(f.host);
  f.gui.end_frame();
  EXPECT_TRUE(f.app->palette.query);
  f.gui.io().MouseDown[0] = false;
  f.frame();
  EXPECT_TRUE(f.app->palette.query);
  f.gui.io().MouseDown[0] = true;
  press(f, Key::Enter);  // a row chosen in the same frame is not run
  f.frame();
  f.gui.io().MouseDown[0] = false;
  EXPECT_FALSE(f.app->palette.query);
  EXPECT_TRUE(f.host.fullscreen_requests.empty());
  EXPECT_FALSE(f.app->preferences.open);
  EXPECT_FALSE(f.app->dialogs.about);
}

}  // namespace
}  // namespace quarrend::app
