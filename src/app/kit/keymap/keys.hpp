// The keys a key binding can name: 117 keys in a fixed order, each with the one name that key
// binding tokens and shortcut labels write, and the further spellings a token may use.
//
// The numbering is internal (only names are stored), but the order is the table's: arrows and
// editing keys, punctuation, digits, letters, F1 to F35, then the modifier keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarrend::app {

enum class Key : uint8_t {
  Down, Left, Right, Up, Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
  Copy, Cut, Paste,
  Colon, Comma, Backslash, Slash, Pipe, Questionmark, Exclamationmark, OpenBracket, CloseBracket,
  OpenCurlyBracket, CloseCurlyBracket, Backtick, Minus, Period, Plus, Equals, Semicolon, Quote,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
  BrowserBack, ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
  IntlBackslash,
};

inline constexpr size_t kKeyCount = 117;
static_assert(static_cast<size_t>(Key::IntlBackslash) + 1 == kKeyCount);

// The key of a table index, if the index is one.
std::optional<Key> key_from_index(size_t index);
// The digit key 0..9, the letter key of 'A'..'Z', the function key F1..F35.
Key digit_key(int digit);
Key letter_key(char upper);
Key function_key(int n);

// The key's name: "Down", "Plus", "0", "A", "F11", "IntlBackslash", ...
std::string_view key_name(Key key);

// A key from its name or one of the further spellings tokens accept: "ArrowUp" and "⏶" for the
// arrows, "Esc", "Return", " ", "Help" (Insert), the punctuation characters (":" "," "/" "|" "?"
// "!" "[" "]" "{" "}" "`" "-" "." "+" "=" ";" "'" and the backslash), "−" (U+2212), "Backquote",
// "Grave", "Equal", "NumpadEqual", "Digit0".."Digit9", "Numpad0".."Numpad9" and the lower-case
// letters. Case-sensitive; anything else is nothing.
std::optional<Key> key_from_name(std::string_view name);

}  // namespace quarrend::app
