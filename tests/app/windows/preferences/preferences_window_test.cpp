// The preferences window: the radius warning, the interval in whole minutes, the undo limit
// applied on closing by button or title bar, the language switch, the usage-statistics flag and
// the undo label.
#include <gtest/gtest.h>

#include "app/windows/preferences/preferences_window.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "core/platform/telemetry.hpp"
#include "support/app_fixture.hpp"
#include "support/window_clicks.hpp"

namespace quarrend::app {
namespace {

TEST(Preferences, WarningAboveFiveHundredTwelve) {
  EXPECT_FALSE(preferences::brush_radius_warning(512));
  EXPECT_TRUE(preferences::brush_radius_warning(513));
}

TEST(Preferences, IntervalSliderMovesInStepsOfFiveMinutes) {
  const std::pair<int, int> cases[] = {{1, 5}, {5, 5}, {7, 5}, {8, 10}, {33, 35}, {60, 60}, {64, 60}};
  for (const auto& [dragged, minutes] : cases) EXPECT_EQ(preferences::snap_autosave_minutes(dragged), minutes) << dragged;
}

TEST(Preferences, ShownIntervalIsRewrittenInWholeMinutes) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->options.autosave_enabled = false;  // shown disabled, still written
  f.app->options.autosave_interval_secs = 601;
  f.app->preferences.open = true;
  f.frame();
  EXPECT_EQ(f.app->options.autosave_interval_secs, 600u);
}

void five_steps(QuarrendApp& app) {
  for (int i = 0; i < 5; ++i) test::push_height_step(app);
}

TEST(Preferences, UndoLimitReachesTheHistoryOnlyOnClosing) {
  for (const bool title_bar : {false, true}) {
    test::AppFixture f;
    f.app->splash.show = false;
    five_steps(*f.app);
    f.app->preferences.open = true;
    f.app->options.undo_max_steps = 2;
    f.frame();
    EXPECT_EQ(f.app->undo.undo_count(), 5u);
    if (title_bar) {
      test::click_close_control(f, "Preferences###preferences");
    } else {
      f.app->close_preferences();
    }
    EXPECT_FALSE(f.app->preferences.open) << title_bar;
    EXPECT_EQ(f.app->undo.undo_count(), 2u) << title_bar;
    const auto saved = Options::from_json_text(test::read_file(f.data_folder() / "options.json"));
    ASSERT_TRUE(saved.has_value()) << title_bar;
    EXPECT_EQ(saved->undo_max_steps, 2u);
  }
}

// A box ticked or unticked reaches options.json with the next frames, the window still open.
TEST(Preferences, AChangeIsWrittenWithoutClosingTheWindow) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->preferences.open = true;
  f.frame();
  const bool was = f.app->options.autosave_enabled;
  ASSERT_TRUE(test::click_named(f, "Enable autosave"));
  ASSERT_NE(f.app->options.autosave_enabled, was);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.app->preferences.open);
  const auto saved = Options::from_json_text(test::read_file(f.data_folder() / "options.json"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->autosave_enabled, !was);
  EXPECT_FALSE(f.app->options_dirty);
}

TEST(Preferences, LanguageChangeSaysReadyInTheNewLanguage) {
  test::AppFixture f;
  ASSERT_TRUE(startup::init_app_dirs().has_value());
  f.app->locale = core::localization::Locale::from_lang("en");
  f.app->set_status("busy");
  EXPECT_FALSE(f.app->choose_language("en"));
  EXPECT_EQ(f.app->status, "busy");
  EXPECT_TRUE(f.app->choose_language("fr"));
  EXPECT_EQ(f.app->locale.lang, "fr");
  EXPECT_EQ(f.app->options.locale, std::optional<std::string>("fr"));
  EXPECT_EQ(f.app->status, core::localization::Locale::from_lang("fr").get("status.ready").str());
}

TEST(Preferences, UsageStatisticsFlagFollowsAtOnce) {
  test::AppFixture f;
  f.app->set_telemetry(false);
  EXPECT_FALSE(core::telemetry::OPT_IN.load());
  EXPECT_FALSE(f.app->options.telemetry_enabled);
  f.app->set_telemetry(true);
  EXPECT_TRUE(core::telemetry::OPT_IN.load());
}

TEST(Preferences, UndoLabelNamesTheFirstBindingOrNothing) {
  test::AppFixture f;
  EXPECT_EQ(f.app->undo_steps_label(), "Max undo steps (Ctrl+Z)");
  f.app->keymap.set(Command::of(Command::Kind::Undo), {});
  EXPECT_EQ(f.app->undo_steps_label(), "Max undo steps ()");
}

}  // namespace
}  // namespace quarrend::app
