#include "app/kit/keymap/keys.hpp"

#include <array>
#include <cassert>
#include <utility>

namespace quarrend::app {
namespace {

constexpr std::array<std::string_view, kKeyCount> kNames = {
    "Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert", "Delete", "Home",
    "End", "PageUp", "PageDown", "Copy", "Cut", "Paste", "Colon", "Comma", "Backslash", "Slash", "Pipe",
    "Questionmark", "Exclamationmark", "OpenBracket", "CloseBracket", "OpenCurlyBracket", "CloseCurlyBracket",
    "Backtick", "Minus", "Period", "Plus", "Equals", "Semicolon", "Quote",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16",
    "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28", "F29", "F30", "F31",
    "F32", "F33", "F34", "F35",
    "BrowserBack", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "SuperLeft",
    "SuperRight", "IntlBackslash",
};

// Spellings beside the names; the digits and lower-case letters are handled by rule.
constexpr std::pair<std::string_view, Key> kOtherSpellings[] = {
    {"ArrowDown", Key::Down}, {"ArrowLeft", Key::Left}, {"ArrowRight", Key::Right}, {"ArrowUp", Key::Up},
    {"\u23F7", Key::Down}, {"\u23F4", Key::Left}, {"\u23F5", Key::Right}, {"\u23F6", Key::Up},
    {"Esc", Key::Escape}, {"Return", Key::Enter}, {" ", Key::Space}, {"Help", Key::Insert},
    {":", Key::Colon}, {",", Key::Comma}, {"\\", Key::Backslash}, {"/", Key::Slash}, {"|", Key::Pipe},
    {"?", Key::Questionmark}, {"!", Key::Exclamationmark}, {"[", Key::OpenBracket}, {"]", Key::CloseBracket},
    {"{", Key::OpenCurlyBracket}, {"}", Key::CloseCurlyBracket}, {"`", Key::Backtick}, {"-", Key::Minus},
    {"\u2212", Key::Minus}, {".", Key::Period}, {"+", Key::Plus}, {"=", Key::Equals}, {";", Key::Semicolon},
    {"'", Key::Quote}, {"Backquote", Key::Backtick}, {"Grave", Key::Backtick}, {"Equal", Key::Equals},
    {"NumpadEqual", Key::Equals},
};

}  // namespace

std::optional<Key> key_from_index(size_t index) {
  if (index >= kKeyCount) return std::nullopt;
  return static_cast<Key>(index);
}

Key digit_key(int digit) {
  assert(digit >= 0 && digit <= 9 && "digit key out of range");
  return static_cast<Key>(static_cast<int>(Key::Num0) + digit);
}

Key letter_key(char upper) {
  assert(upper >= 'A' && upper <= 'Z' && "letter key out of range");
  return static_cast<Key>(static_cast<int>(Key::A) + (upper - 'A'));
}

Key function_key(int n) {
  assert(n >= 1 && n <= 35 && "function key out of range");
  return static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
}

std::string_view key_name(Key key) { return kNames[static_cast<size_t>(key)]; }

std::optional<Key> key_from_name(std::string_view name) {
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (kNames[i] == name) return static_cast<Key>(i);
  }
  for (const auto& [spelling, key] : kOtherSpellings) {
    if (spelling == name) return key;
  }
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return letter_key(static_cast<char>(name[0] - 'a' + 'A'));
  for (std::string_view prefix : {"Digit", "Numpad"}) {
    if (name.size() == prefix.size() + 1 && name.starts_with(prefix) && name.back() >= '0' && name.back() <= '9') {
      return digit_key(name.back() - '0');
    }
  }
  return std::nullopt;
}

}  // namespace quarrend::app
