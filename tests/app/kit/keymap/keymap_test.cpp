#include "app/kit/keymap/keymap.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/kit/settings/settings_file.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

Action act(std::string_view id) {
  const auto a = Action::from_id(id);
  EXPECT_TRUE(a) << id;
  return a.value_or(Action(InputAction::Cancel));
}

Binding tok(std::string_view token) {
  const auto b = Binding::from_token(token);
  EXPECT_TRUE(b) << token;
  return b.value_or(Binding{});
}

std::vector<std::string> tokens(std::span<const Binding> list) {
  std::vector<std::string> out;
  for (const Binding& b : list) out.push_back(b.token());
  return out;
}

// A frame in which `k` went down with `m` held (and stays held).
InputFrame key_press(Key k, Modifiers m = kNoMods, bool repeat = false) {
  InputFrame f;
  f.mods = m;
  f.events.push_back(InputEvent::key_press(k, m, repeat));
  f.keys_down.set(static_cast<size_t>(k));
  return f;
}

InputFrame key_held(Key k, Modifiers m = kNoMods) {
  InputFrame f;
  f.mods = m;
  f.keys_down.set(static_cast<size_t>(k));
  return f;
}

InputFrame button_held(PointerButton b, Modifiers m = kNoMods, bool pressed_now = false) {
  InputFrame f;
  f.mods = m;
  f.buttons_down[static_cast<size_t>(b)] = true;
  if (pressed_now) f.events.push_back(InputEvent::pointer_press(b, m));
  return f;
}

InputFrame scrolled(float dy, Modifiers m = kNoMods) {
  InputFrame f;
  f.mods = m;
  f.scroll_y = dy;
  return f;
}

enum class Query { Pressed, PressedWithMods, Down, DownLoose };

struct QueryCase {
  std::string_view name;
  std::string_view action;
  std::vector<std::string_view> bound;  // override tokens; empty: the defaults
  InputFrame frame;
  Query query;
  bool expected;
};

TEST(Keymap, QueriesMatchModifiersAsTheirRulesSay) {
  const QueryCase cases[] = {
      {"plain A press fires A", "tool.rotate", {"A"}, key_press(Key::A), Query::Pressed, true},
      {"Ctrl+A does not fire A", "tool.rotate", {"A"}, key_press(Key::A, kCtrl), Query::Pressed, false},
      {"A does not fire Ctrl+A", "tool.rotate", {"Ctrl+A"}, key_press(Key::A), Query::Pressed, false},
      {"Ctrl+A fires Ctrl+A", "tool.rotate", {"Ctrl+A"}, key_press(Key::A, kCtrl), Query::Pressed, true},
      {"Ctrl+Shift+A does not fire Ctrl+A", "tool.rotate", {"Ctrl+A"}, key_press(Key::A, kCtrlShift), Query::Pressed,
       false},
      {"auto-repeat counts as a press", "tool.rotate", {}, key_press(Key::R, kNoMods, true), Query::Pressed, true},
      {"a held key is no press", "tool.rotate", {}, key_held(Key::R), Query::Pressed, false},
      {"F1 fires the palette", "global.command_palette", {}, key_press(Key::F1), Query::Pressed, true},
      {"F1 skipped with mods", "global.command_palette", {}, key_press(Key::F1), Query::PressedWithMods, false},
      {"Ctrl+Shift+P with mods", "global.command_palette", {}, key_press(Key::P, kCtrlShift), Query::PressedWithMods,
       true},
      {"button press", "tool.brush_primary", {}, button_held(PointerButton::Primary, kNoMods, true), Query::Pressed,
       true},
      {"button held is no press", "tool.brush_primary", {}, button_held(PointerButton::Primary), Query::Pressed, false},
      {"wheel up fires zoom in", "view.zoom_2d_in", {}, scrolled(1.0f), Query::Pressed, true},
      {"wheel down is not zoom in", "view.zoom_2d_in", {}, scrolled(-1.0f), Query::Pressed, false},
      {"wheel with Ctrl is not exact", "view.zoom_2d_in", {}, scrolled(1.0f, kCtrl), Query::Down, false},
      {"held key is down", "fps.forward", {}, key_held(Key::Up), Query::Down, true},
      {"held key with Shift is not down", "fps.forward", {}, key_held(Key::W, kShift), Query::Down, false},
      {"middle under Shift is down_loose", "view.pan_2d", {}, button_held(PointerButton::Middle, kShift),
       Query::DownLoose, true},
      {"middle under Shift is not down", "view.pan_2d", {}, button_held(PointerButton::Middle, kShift), Query::Down,
       false},
      {"loose needs the binding's modifiers", "view.pan_3d", {}, button_held(PointerButton::Middle), Query::DownLoose,
       false},
      {"loose wheel ignores modifiers", "view.zoom_2d_out", {}, scrolled(-2.0f, kCtrl), Query::DownLoose, true},
      {"unbound never fires", "tool.rotate", {"-"}, key_press(Key::R), Query::Pressed, false},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Keymap map;
    const Action a = act(c.action);
    if (!c.bound.empty()) {
      std::vector<Binding> list;
      for (std::string_view t : c.bound) {
        if (t != "-") list.push_back(tok(t));
      }
      map.set(a, list);
    }
    bool got = false;
    switch (c.query) {
      case Query::Pressed: got = map.pressed(c.frame, a); break;
      case Query::PressedWithMods: got = map.pressed_with_mods(c.frame, a); break;
      case Query::Down: got = map.down(c.frame, a); break;
      case Query::DownLoose: got = map.down_loose(c.frame, a); break;
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Keymap, DraggedNeedsTheWidgetsDragTheHeldButtonAndExactModifiers) {
  const Keymap map;
  const Action orbit = act("view.preview_orbit");
  const InputFrame held = button_held(PointerButton::Primary);
  EXPECT_TRUE(map.dragged(held, true, kNoMods, orbit));
  EXPECT_FALSE(map.dragged(held, false, kNoMods, orbit));
  EXPECT_FALSE(map.dragged(held, true, kShift, orbit));
  EXPECT_FALSE(map.dragged(InputFrame{}, true, kNoMods, orbit));
}

TEST(Keymap, ConsumeRemovesEveryMatchingPressAndAnswersOnce) {
  const Keymap map;
  const Action apply = act("tool.apply");
  InputFrame f;
  f.events = {InputEvent::key_press(Key::Enter), InputEvent::key_press(Key::Enter, kNoMods, true),
              InputEvent::key_press(Key::Enter, kShift), InputEvent::key_press(Key::Enter, kCtrl),
              InputEvent::typed("x")};
  EXPECT_TRUE(map.consume(f, apply));
  ASSERT_EQ(f.events.size(), 2u);  // Ctrl must match exactly: Ctrl+Enter stays, as does the text
  EXPECT_EQ(f.events[0].mods, kCtrl);
  EXPECT_EQ(f.events[1].type, InputEvent::Type::Text);
  EXPECT_FALSE(map.consume(f, apply));
}

TEST(Keymap, ConsumeStopsAtTheFirstBindingThatMatchedAndTakesTheTypedCharacter) {
  const Keymap map;
  InputFrame f;
  f.events = {InputEvent::key_press(Key::Backspace), InputEvent::key_press(Key::Delete)};
  EXPECT_TRUE(map.consume(f, act("tool.delete")));
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].key, Key::Backspace);

  InputEvent r = InputEvent::key_press(Key::R);
  r.text = "r";
  InputFrame typed;
  typed.events = {r, InputEvent::typed("R"), InputEvent::typed("q")};
  EXPECT_TRUE(map.consume(typed, act("tool.rotate")));
  ASSERT_EQ(typed.events.size(), 1u);
  EXPECT_EQ(typed.events[0].text, "q");

  // Shift and Alt of the binding must be held: Ctrl+Shift+Z is not consumed by a Ctrl+Z press.
  InputFrame undo_only;
  undo_only.events = {InputEvent::key_press(Key::Z, kCtrl)};
  Keymap redo_shift_only;
  redo_shift_only.set(act("edit.redo"), {tok("Ctrl+Shift+Z")});
  EXPECT_FALSE(redo_shift_only.consume(undo_only, act("edit.redo")));
  EXPECT_EQ(undo_only.events.size(), 1u);
}

TEST(Keymap, ZoomDeltaAddsScrollAndHeldKeys) {
  const Action in = act("view.zoom_2d_in");
  const Action out = act("view.zoom_2d_out");
  const Keymap defaults;
  EXPECT_FLOAT_EQ(defaults.zoom_delta(scrolled(3.5f), in, out), 3.5f);
  EXPECT_FLOAT_EQ(defaults.zoom_delta(scrolled(-2.0f), in, out), -2.0f);
  EXPECT_FLOAT_EQ(defaults.zoom_delta(scrolled(3.5f, kCtrl), in, out), 0.0f);
  Keymap plus;
  plus.set(in, {tok("Plus")});
  EXPECT_FLOAT_EQ(plus.zoom_delta(key_held(Key::Plus), in, out), 10.0f);
  EXPECT_FLOAT_EQ(plus.zoom_delta(InputFrame{}, in, out), 0.0f);
}

TEST(Keymap, SetDropsDuplicatesAndOverridesEqualToTheDefaults) {
  Keymap map;
  map.set(act("file.save"), {tok("F5"), tok("F5"), tok("Ctrl+F5")});
  EXPECT_EQ(tokens(map.overrides.at("file.save")), (std::vector<std::string>{"F5", "Ctrl+F5"}));

  map.overrides["edit.redo"] = {tok("Ctrl+Y"), tok("Ctrl+Shift+Z")};
  map.set(act("edit.redo"), {tok("Ctrl+Y"), tok("Ctrl+Shift+Z"), tok("Ctrl+Y")});
  EXPECT_FALSE(map.overrides.contains("edit.redo"));
  map.set(act("edit.redo"), {tok("Ctrl+Shift+Z"), tok("Ctrl+Y")});  // another order is an override
  EXPECT_TRUE(map.overrides.contains("edit.redo"));

  map.set(act("tool.rotate"), {});
  ASSERT_TRUE(map.overrides.contains("tool.rotate"));
  EXPECT_TRUE(map.overrides.at("tool.rotate").empty());
  EXPECT_FALSE(map.pressed(key_press(Key::R), act("tool.rotate")));

  map.overrides["file.save_as"] = {tok("F9")};
  map.set(act("file.save_as"), {});
  EXPECT_FALSE(map.overrides.contains("file.save_as"));

  const Keymap before = map;
  map.set(Action(Command::recenter(RecenterView::View2d)), {tok("F3")});
  EXPECT_EQ(map, before);
  map.reset();
  EXPECT_TRUE(map.overrides.empty());
}

TEST(Keymap, ConflictsArePairsWithinOneScopeReportedOnce) {
  Keymap map;
  EXPECT_TRUE(map.conflicts().empty());
  map.set(act("view.pan_2d"), {tok("Mouse:Left")});  // other scope than the brush buttons
  EXPECT_TRUE(map.conflicts().empty());
  map.set(act("tool.rotate"), {tok("Delete"), tok("Backspace")});
  const auto pairs = map.conflicts();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first.id(), "tool.delete");
  EXPECT_EQ(pairs[0].second.id(), "tool.rotate");
  map.set(act("tool.rotate"), {tok("Shift+Delete")});  // a modifier apart is no conflict
  EXPECT_TRUE(map.conflicts().empty());
}

TEST(Keymap, JsonHoldsOverridesOnlyAndReadsBack) {
  Keymap map;
  EXPECT_EQ(map.to_json(), "{}");
  map.set(act("file.save"), {tok("Ctrl+S"), tok("F2")});
  map.set(act("tool.rotate"), {});
  map.set(act("edit.undo"), {tok("Ctrl+Z")});  // the default: no member
  EXPECT_EQ(map.to_json(), "{\n  \"file.save\": [\n    \"Ctrl+S\",\n    \"F2\"\n  ],\n  \"tool.rotate\": []\n}");
  const auto back = Keymap::from_json(map.to_json());
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, map);
}

TEST(Keymap, ReadingSkipsUnknownIdsAndUnreadableTokens) {
  std::vector<std::string> dropped;
  const auto map = Keymap::from_json(
      R"({"file.save": ["Shift+Mouse:Back", "F2", "Ctrl+Foo", "F2"], "nope": ["A"], "tool.rotate": ["Foo+A"],
          "edit.redo": ["Ctrl+Y", "Ctrl+Shift+Z"]})",
      &dropped);
  ASSERT_TRUE(map) << map.error().to_string();
  EXPECT_EQ(tokens(map->overrides.at("file.save")), (std::vector<std::string>{"F2", "F2"}));
  EXPECT_TRUE(map->overrides.at("tool.rotate").empty());
  EXPECT_FALSE(map->overrides.contains("nope"));
  // An override equal to the defaults stays until the next set of the action.
  EXPECT_EQ(tokens(map->overrides.at("edit.redo")), (std::vector<std::string>{"Ctrl+Y", "Ctrl+Shift+Z"}));
  EXPECT_EQ(dropped.size(), 4u);
}

TEST(Keymap, MalformedTextIsRefused) {
  for (std::string_view text : {"", "[]", "{\"file.save\": \"F2\"}", "{\"file.save\": [1]}", "{\"x\": [\"A\"],",
                                "{\"nope\": {}}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Keymap::from_json(text));
  }
}

struct DataFolder {
  DataFolder() : xdg("XDG_DATA_HOME", tmp.path().string()) { fs::create_directories(dir()); }
  fs::path dir() const { return tmp / "Quarrend"; }
  // The file and the log as the settings writes asked so far leave them.
  fs::path file() const {
    settings_file::flush();
    return dir() / "keybindings.json";
  }
  fs::path bad() const { return dir() / "keybindings.json.bad"; }
  std::string log() const {
    settings_file::flush();
    return test::read_file(dir() / "app.log");
  }
  test::TempDir tmp;
  test::ScopedEnv xdg;
};

TEST(Keymap, SaveAndLoadRoundTripThroughTheDataFolder) {
  DataFolder data;
  EXPECT_EQ(Keymap::load_or_default(), Keymap{});
  EXPECT_FALSE(fs::exists(data.file()));
  Keymap map;
  map.set(act("fps.forward"), {tok("Shift+W"), tok("Up")});
  map.set(act("library.back"), {});
  map.save();
  EXPECT_EQ(test::read_file(data.file()), map.to_json());
  EXPECT_EQ(Keymap::load_or_default(), map);
  EXPECT_FALSE(fs::exists(data.bad()));
  EXPECT_FALSE(fs::exists(fs::path(data.file().string() + ".tmp")));
}

TEST(Keymap, MalformedFileIsKeptAsideWhileTheDefaultsApply) {
  DataFolder data;
  const std::string damaged = "{\"file.save\": [\"F2\"],";
  test::write_file(data.file(), damaged);
  EXPECT_EQ(Keymap::load_or_default(), Keymap{});
  EXPECT_EQ(test::read_file(data.bad()), damaged);
  EXPECT_NE(data.log().find("[keymap] " + data.file().string() + " could not be used"), std::string::npos)
      << data.log();
  Keymap{}.save();
  EXPECT_EQ(test::read_file(data.file()), "{}");
  EXPECT_EQ(test::read_file(data.bad()), damaged);
}

TEST(Keymap, PartlyReadFileIsKeptAsideAndTheRestApplies) {
  DataFolder data;
  const std::string lossy = R"({"file.save": ["F2", "Ctrl+Foo"], "gone.action": []})";
  test::write_file(data.file(), lossy);
  const Keymap map = Keymap::load_or_default();
  EXPECT_EQ(tokens(map.bindings(act("file.save"))), (std::vector<std::string>{"F2"}));
  EXPECT_EQ(test::read_file(data.bad()), lossy);
  EXPECT_NE(data.log().find("unreadable token `Ctrl+Foo`"), std::string::npos) << data.log();
  EXPECT_NE(data.log().find("unknown action `gone.action`"), std::string::npos) << data.log();
}

TEST(Keymap, UnreadableFileIsMovedAside) {
  DataFolder data;
  fs::create_directories(data.file());
  EXPECT_EQ(Keymap::load_or_default(), Keymap{});
  EXPECT_TRUE(fs::is_directory(data.bad()));
  EXPECT_FALSE(fs::exists(data.file()));
}

TEST(Keymap, AFifoNamedKeybindingsJsonIsKeptAsideInsteadOfWaitedOn) {
  DataFolder data;
  ASSERT_EQ(::mkfifo(data.file().c_str(), 0600), 0);
  alarm(60);  // a start-up that waits for a writer would never end
  EXPECT_EQ(Keymap::load_or_default(), Keymap{});
  alarm(0);
  EXPECT_TRUE(fs::is_fifo(data.bad()));
  EXPECT_NE(data.log().find("not a regular file"), std::string::npos) << data.log();
}

}  // namespace
}  // namespace quarrend::app
