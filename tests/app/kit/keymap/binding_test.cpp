#include "app/kit/keymap/binding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarrend::app {
namespace {

TEST(Binding, EveryKeyButtonAndWheelTokenReadsBackToItsBinding) {
  std::vector<Binding> all;
  for (size_t k = 0; k < kKeyCount; ++k) all.push_back(Binding::key(*key_from_index(k), {k % 2 == 0, k % 3 == 0, k % 5 == 0}));
  for (size_t b = 0; b < kPointerButtonCount; ++b) all.push_back(Binding::button(static_cast<PointerButton>(b), kShift));
  all.push_back(Binding::wheel(WheelDirection::Up, kCtrl));
  all.push_back(Binding::wheel(WheelDirection::Down));
  for (const Binding& b : all) {
    SCOPED_TRACE(b.token());
    EXPECT_EQ(Binding::from_token(b.token()), b);
  }
}

TEST(Binding, TokensAreWrittenWithModifiersInFixedOrder) {
  EXPECT_EQ(Binding::key(Key::P, kCtrlShift).token(), "Ctrl+Shift+P");
  EXPECT_EQ(Binding::button(PointerButton::Middle, kShift).token(), "Shift+Mouse:Middle");
  EXPECT_EQ(Binding::wheel(WheelDirection::Down).token(), "WheelDown");
  EXPECT_EQ(Binding::key(Key::F11).token(), "F11");
  EXPECT_EQ(Binding::button(PointerButton::Extra1).token(), "Mouse:Extra1");
  const Binding all_mods = Binding::key(Key::Plus, {true, true, true});
  EXPECT_EQ(all_mods.token(), "Ctrl+Shift+Alt+Plus");
  const auto reordered = Binding::from_token("Alt+Shift+Ctrl+Plus");
  ASSERT_TRUE(reordered);
  EXPECT_EQ(*reordered, all_mods);
  EXPECT_EQ(reordered->token(), "Ctrl+Shift+Alt+Plus");
}

TEST(Binding, AlternativeSpellingsAreRead) {
  struct Case {
    std::string_view token;
    Binding expected;
  };
  const Case cases[] = {
      {"Ctrl++", Binding::key(Key::Plus, kCtrl)},
      {"Ctrl+Ctrl+a", Binding::key(Key::A, kCtrl)},
      {"ArrowUp", Binding::key(Key::Up)},
      {"ArrowLeft", Binding::key(Key::Left)},
      {"\u23F7", Binding::key(Key::Down)},
      {"\u23F5", Binding::key(Key::Right)},
      {"Esc", Binding::key(Key::Escape)},
      {"Return", Binding::key(Key::Enter)},
      {"Shift+ ", Binding::key(Key::Space, kShift)},
      {"Help", Binding::key(Key::Insert)},
      {"\u2212", Binding::key(Key::Minus)},
      {"-", Binding::key(Key::Minus)},
      {"\\", Binding::key(Key::Backslash)},
      {"'", Binding::key(Key::Quote)},
      {"?", Binding::key(Key::Questionmark)},
      {"{", Binding::key(Key::OpenCurlyBracket)},
      {"Backquote", Binding::key(Key::Backtick)},
      {"Grave", Binding::key(Key::Backtick)},
      {"Equal", Binding::key(Key::Equals)},
      {"NumpadEqual", Binding::key(Key::Equals)},
      {"Digit7", Binding::key(Key::Num7)},
      {"Numpad0", Binding::key(Key::Num0)},
      {"z", Binding::key(Key::Z)},
      {"Alt+F35", Binding::key(Key::F35, kAlt)},
      {"Mouse:Extra2", Binding::button(PointerButton::Extra2)},
      {"Shift+WheelUp", Binding::wheel(WheelDirection::Up, kShift)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(Binding::from_token(c.token), c.expected);
  }
}

TEST(Binding, UnreadableTokensAreRefused) {
  for (std::string_view token : {"Foo+A", "Shift+Mouse:Back", "Ctrl+Foo", "ctrl+A", "", "Mouse:", "Mouse:left",
                                 "F36", "Wheelup", "Ctrl+", "Digit10", "Numpad", "AA", "Ctrl+A+B"}) {
    SCOPED_TRACE(token);
    EXPECT_FALSE(Binding::from_token(token));
  }
}

}  // namespace
}  // namespace quarrend::app
