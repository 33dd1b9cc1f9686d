// The menu bar in the headless harness: entries, enabled states and shortcut texts as the bar
// draws them, the Recent submenu, the title with its marker and the window title sent on change.
#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

using Kind = MenuEntry::Kind;

const MenuEntry& entry(const Menu& m, std::string_view label) {
  for (const MenuEntry& e : m.entries) {
    if (e.label == label) return e;
  }
  ADD_FAILURE() << "no entry " << label;
  return m.entries.front();
}

std::vector<Kind> kinds(const Menu& m) {
  std::vector<Kind> out;
  for (const MenuEntry& e : m.entries) out.push_back(e.kind);
  return out;
}

TEST(MenuBar, ShortcutTextsFollowTheFirstBinding) {
  test::AppFixture f;
  auto menus = f.app->menu_bar_menus(f.host);
  ASSERT_EQ(menus.size(), 6u);
  EXPECT_EQ(entry(menus[0], "New").shortcut, "Ctrl+N");
  EXPECT_EQ(entry(menus[0], "Save As").shortcut, "");
  EXPECT_EQ(entry(menus[2], "Fullscreen").shortcut, "F11");
  EXPECT_EQ(entry(menus[4], "Export to Minecraft...").shortcut, "Ctrl+E");
  f.app->keymap.set(Command::of(Command::Kind::New), {Binding::key(Key::F2), Binding::key(Key::N, kCtrl)});
  f.app->keymap.set(Command::of(Command::Kind::Save), {});
  menus = f.app->menu_bar_menus(f.host);
  EXPECT_EQ(entry(menus[0], "New").shortcut, "F2");
  EXPECT_EQ(entry(menus[0], "Save").shortcut, "");
}

TEST(MenuBar, RecentSubmenuOnlyWithRecentFilesAndTheSeparatorAlways) {
  test::AppFixture f;
  f.app->options.recent_files.clear();
  EXPECT_EQ(kinds(f.app->menu_bar_menus(f.host)[0]),
            (std::vector<Kind>{Kind::Item, Kind::Item, Kind::Separator, Kind::Item, Kind::Item, Kind::Separator, Kind::Item,
                               Kind::Separator, Kind::Item}));
  f.app->options.recent_files = {"/a/isle.quarrend", "/b/isle.quarrend"};
  const Menu file = f.app->menu_bar_menus(f.host)[0];
  ASSERT_EQ(file.entries[2].kind, Kind::Submenu);
  EXPECT_EQ(file.entries[3].kind, Kind::Separator);
  ASSERT_EQ(file.entries[2].children.size(), 2u);
  EXPECT_EQ(file.entries[2].children[0].label, "isle.quarrend");
  EXPECT_EQ(file.entries[2].children[1].label, "isle.quarrend");
  f.app->dirty = true;
  file.entries[2].children[1].act();
  ASSERT_TRUE(f.app->dialogs.pending_action);
  EXPECT_EQ(std::get<pending::OpenRecent>(*f.app->dialogs.pending_action).path, "/b/isle.quarrend");
}

TEST(MenuBar, UndoAndRedoEnabledByHistoryAndExport) {
  test::AppFixture f;
  const auto edit = [&] { return f.app->menu_bar_menus(f.host)[1]; };
  EXPECT_FALSE(entry(edit(), "Undo").enabled);
  EXPECT_FALSE(entry(edit(), "Redo").enabled);
  EXPECT_EQ(entry(edit(), "Undo").shortcut, "Ctrl+Z");
  test::push_height_step(*f.app);
  EXPECT_TRUE(entry(edit(), "Undo").enabled);
  f.app->jobs.world_export = ExportJob{};
  EXPECT_FALSE(entry(edit(), "Undo").enabled);
}

TEST(MenuBar, NewIsGuardedAndThemeEntryNamesTheOtherTheme) {
  test::AppFixture f;
  f.app->dirty = true;
  entry(f.app->menu_bar_menus(f.host)[0], "New").act();
  EXPECT_FALSE(f.app->new_project_window.dialog);
  ASSERT_TRUE(f.app->dialogs.pending_action);
  EXPECT_TRUE(std::holds_alternative<pending::NewProject>(*f.app->dialogs.pending_action));
  EXPECT_EQ(f.app->menu_bar_menus(f.host)[2].entries[2].label, "Light theme");
  f.app->menu_bar_menus(f.host)[2].entries[2].act();
  EXPECT_EQ(f.app->menu_bar_menus(f.host)[2].entries[2].label, "Dark theme");
  EXPECT_EQ(f.app->options.theme, "light");
}

TEST(MenuBar, ViewCheckBoxesSaveAtOnceAndStayOpen) {
  test::AppFixture f;
  const Menu view = f.app->menu_bar_menus(f.host)[2];
  const MenuEntry& box = entry(view, "3D View");
  ASSERT_EQ(box.kind, Kind::Check) << "a check box leaves the menu open";
  ASSERT_EQ(box.check, &f.app->options.show_3d_view);
  *box.check = !*box.check;
  box.act();
  EXPECT_FALSE(Options::from_json_text(test::read_file(f.data_folder() / "options.json"))->show_3d_view);
}

TEST(MenuBar, TitleMarksUnsavedChangesAndTheWindowTitleIsSentOnChange) {
  test::AppFixture f;
  f.app->project_mut()->name = "Isle";
  f.frame();
  EXPECT_EQ(f.app->bar_title(), "Isle");
  EXPECT_EQ(f.host.title, "Quarrend - Isle");
  const int sent = f.host.titles_sent;
  f.frame();
  EXPECT_EQ(f.host.titles_sent, sent) << "nothing sent without a change";
  f.app->dirty = true;
  f.frame();
  EXPECT_EQ(f.app->bar_title(), "*Isle");
  EXPECT_EQ(f.host.title, "Quarrend - *Isle");
  EXPECT_EQ(f.host.titles_sent, sent + 1);
  f.app->project_path = "/maps/isle.quarrend";
  f.frame();
  EXPECT_EQ(f.host.title, "Quarrend - /maps/isle.quarrend") << "the path, without the marker";
  f.app->dirty = false;
  f.frame();
  EXPECT_EQ(f.host.titles_sent, sent + 2);
}

}  // namespace
}  // namespace quarrend::app
