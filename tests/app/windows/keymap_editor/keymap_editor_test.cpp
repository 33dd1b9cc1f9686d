// The key-binding editor: capture from synthetic input, slots, groups and conflicts, and the
// requests of its widgets applied to the application (apply, closing, confirmation).
#include "app/windows/keymap_editor/keymap_editor_model.hpp"

#include <gtest/gtest.h>

#include "app/kit/settings/settings_file.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

const Action kRedo = Command::of(Command::Kind::Redo);

InputFrame press(Key k, Modifiers m = kNoMods) {
  InputFrame f;
  f.mods = m;
  f.events.push_back(InputEvent::key_press(k, m));
  return f;
}

TEST(KeymapCapture, ArmedAfterOneFrameThenEscapeCancels) {
  KeymapWindow w;
  w.capture = {{"edit.redo", CaptureReplace{0}}};
  step_capture(w, press(Key::A));
  EXPECT_TRUE(w.capture_armed);
  EXPECT_TRUE(w.capture) << "the starting frame's input is not captured";
  EXPECT_EQ(w.working, Keymap{});
  step_capture(w, press(Key::Escape));
  EXPECT_FALSE(w.capture);
  EXPECT_EQ(w.working, Keymap{});
}

TEST(KeymapCapture, ShiftAloneWaitsAndShiftAThenCaptures) {
  KeymapWindow w;
  w.capture = {{"file.save", CaptureReplace{0}}};
  w.capture_armed = true;
  step_capture(w, press(Key::ShiftLeft, kShift));
  EXPECT_TRUE(w.capture);
  step_capture(w, press(Key::A, kShift));
  EXPECT_FALSE(w.capture);
  const auto list = w.working.bindings(Command::of(Command::Kind::Save));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], Binding::key(Key::A, kShift));
}

TEST(KeymapCapture, PollReadsWheelButtonsAndKeys) {
  InputFrame wheel;
  wheel.scroll_y = -1.0f;
  wheel.mods = kCtrl;
  EXPECT_EQ(std::get<Binding>(poll_keymap_capture(wheel)), Binding::wheel(WheelDirection::Down));
  InputFrame button;
  button.scroll_y = 1.0f;
  button.mods = kAlt;
  button.events.push_back(InputEvent::pointer_press(PointerButton::Primary, kAlt));
  EXPECT_EQ(std::get<Binding>(poll_keymap_capture(button)), Binding::button(PointerButton::Primary, kAlt));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(poll_keymap_capture(InputFrame{})));
}

TEST(KeymapCapture, RedoSlotZeroWithItsSecondBindingLeavesOne) {
  Keymap working;
  ASSERT_TRUE(store_captured(working, "edit.redo", CaptureReplace{0}, Binding::key(Key::Z, kCtrlShift)));
  const auto list = working.bindings(kRedo);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], Binding::key(Key::Z, kCtrlShift));
}

TEST(KeymapCapture, AppendOnAFullListKeepsWaitingAndAnEmptySlotAppends) {
  Keymap working;
  const Action save = Command::of(Command::Kind::Save);
  working.set(save, {Binding::key(Key::F2), Binding::key(Key::F3), Binding::key(Key::F4)});
  EXPECT_FALSE(store_captured(working, "file.save", CaptureAppend{}, Binding::key(Key::F5)));
  EXPECT_EQ(working.bindings(save).size(), 3u);
  Keymap empty;
  const Action raise = Command::tool(0);
  ASSERT_TRUE(store_captured(empty, "tool.raise", CaptureReplace{2}, Binding::key(Key::F6)));
  ASSERT_EQ(empty.bindings(raise).size(), 1u);
  EXPECT_EQ(empty.bindings(raise)[0], Binding::key(Key::F6)) << "slot 2 of an empty list becomes binding 0";
}

TEST(KeymapGroups, ConflictMarksBothActions) {
  Keymap working;
  working.set(InputAction::Rotate, {Binding::key(Key::Delete)});
  const std::vector<std::string> ids = conflict_ids(working);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "tool.rotate"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "tool.delete"), ids.end());
  Keymap pan;
  pan.set(InputAction::Pan2d, {Binding::button(PointerButton::Primary)});
  const std::vector<std::string> none = conflict_ids(pan);
  EXPECT_EQ(std::find(none.begin(), none.end(), "view.pan_2d"), none.end());
}

TEST(KeymapGroups, UnassignedHiddenUnlessAskedAndSearchMatchesHeaders) {
  const auto loc = core::localization::Locale::from_lang("en");
  Keymap working;
  working.set(Command::of(Command::Kind::Save), {});
  const auto listed = [&](const std::vector<KeymapGroup>& groups, std::string_view label) {
    for (const KeymapGroup& g : groups) {
      for (const auto& row : g.rows) {
        if (row.second == label) return true;
      }
    }
    return false;
  };
  EXPECT_FALSE(listed(keymap_groups(working, "", false, loc), "Save"));
  EXPECT_TRUE(listed(keymap_groups(working, "", true, loc), "Save"));
  const auto groups = keymap_groups(working, "", true, loc);
  EXPECT_EQ(groups.front().header, "General") << "ordered by category rank";
  for (const KeymapGroup& g : groups) {
    for (const auto& row : g.rows) EXPECT_NE(row.first, Action(Command::render_toggle(RenderToggle::DebugOverlay)));
  }
  const auto tools = keymap_groups(working, "tools", true, loc);
  ASSERT_FALSE(tools.empty());
  const auto whole = std::find_if(tools.begin(), tools.end(), [](const KeymapGroup& g) { return g.header == "Tools"; });
  ASSERT_NE(whole, tools.end());
  const auto all_tools = std::find_if(groups.begin(), groups.end(), [](const KeymapGroup& g) { return g.header == "Tools"; });
  ASSERT_NE(all_tools, groups.end());
  EXPECT_EQ(whole->rows.size(), all_tools->rows.size()) << "the header matches: every row of the group stays";
  EXPECT_GE(whole->rows.size(), 21u);
}

}  // namespace

namespace {

KeymapRequests request(bool close, bool apply, std::optional<std::pair<std::string, CaptureMode>> capture = {}) {
  KeymapRequests r;
  r.close = close;
  r.apply = apply;
  r.capture = std::move(capture);
  return r;
}

TEST(KeymapEditor, CloseAsksOnlyWithUnappliedChangesAndApplyKeepsItOpen) {
  test::AppFixture f;
  f.app->keymap_editor.window = f.app->new_keymap_window();
  f.app->apply_keymap_requests(f.app->keymap, false, request(true, false));
  EXPECT_FALSE(f.app->keymap_editor.window) << "nothing unapplied: closes at once";

  f.app->keymap_editor.window = f.app->new_keymap_window();
  KeymapWindow& w = *f.app->keymap_editor.window;
  w.working.set(Command::of(Command::Kind::Save), {Binding::key(Key::F8)});
  const Keymap copy = w.working;
  f.app->apply_keymap_requests(copy, true, request(true, false));
  ASSERT_TRUE(f.app->keymap_editor.window);
  EXPECT_TRUE(f.app->keymap_editor.window->confirm_close);
  f.app->keymap_editor.window->confirm_close = false;

  f.app->apply_keymap_requests(copy, true, request(false, true));
  ASSERT_TRUE(f.app->keymap_editor.window) << "Apply keeps the editor open";
  EXPECT_EQ(f.app->keymap.overrides, copy.overrides);
  EXPECT_TRUE(f.app->keymap_dirty);
  const auto file = f.data_folder() / "keybindings.json";
  EXPECT_FALSE(std::filesystem::exists(file));
  f.frame();
  settings_file::flush();
  EXPECT_NE(test::read_file(file).find("F8"), std::string::npos) << "written by the next frame";
}

TEST(KeymapEditor, CaptureThroughFramesStoresTheKeyAfterArming) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->keymap_editor.window = f.app->new_keymap_window();
  f.app->apply_keymap_requests(f.app->keymap, false, request(false, false, {{"file.save", CaptureReplace{0}}}));
  f.host.frame_input.events.push_back(InputEvent::key_press(Key::F9));
  f.frame();
  EXPECT_TRUE(f.app->keymap_editor.window->capture) << "not armed yet";
  f.host.frame_input.events.push_back(InputEvent::key_press(Key::F9));
  f.frame();
  EXPECT_FALSE(f.app->keymap_editor.window->capture);
  EXPECT_EQ(f.app->keymap_editor.window->working.bindings(Command::of(Command::Kind::Save))[0], Binding::key(Key::F9));
  EXPECT_EQ(f.app->keymap, Keymap{}) << "the application's map waits for Apply";
}

}  // namespace
}  // namespace quarrend::app
