// One rebindable input: a key, a pointer button or a wheel direction, with the Ctrl, Shift and
// Alt modifiers it needs; and its text form, the token of keybindings.json.
//
// Tokens: the prefixes "Ctrl+", "Shift+", "Alt+" (always in this order when written; any order,
// repeats allowed, when read), then the input: a key name (keys.hpp), "Mouse:Left", "Mouse:Right",
// "Mouse:Middle", "Mouse:Extra1", "Mouse:Extra2", "WheelUp" or "WheelDown". Reading splits at
// each "+" while the piece before it is a modifier name, so "Ctrl++" is Ctrl with the Plus key
// and "Foo+A" names nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/kit/keymap/keys.hpp"

namespace quarrend::app {

enum class BindingKind : uint8_t { Key = 0, MouseButton = 1, Wheel = 2 };

// The pointer buttons a binding names, in the toolkit's numbering.
enum class PointerButton : uint8_t { Primary = 0, Secondary = 1, Middle = 2, Extra1 = 3, Extra2 = 4 };
inline constexpr size_t kPointerButtonCount = 5;

enum class WheelDirection : uint8_t { Up = 0, Down = 1 };

// The modifiers held, or needed by a binding.
struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

inline constexpr Modifiers kNoMods{};
inline constexpr Modifiers kCtrl{true, false, false};
inline constexpr Modifiers kShift{false, true, false};
inline constexpr Modifiers kAlt{false, false, true};
inline constexpr Modifiers kCtrlShift{true, true, false};

struct Binding {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  BindingKind kind = BindingKind::Key;
  uint8_t code = 0;  // Key: the key's table index; MouseButton: PointerButton; Wheel: WheelDirection

  static constexpr Binding key(Key k, Modifiers m = kNoMods) {
    return {m.ctrl, m.shift, m.alt, BindingKind::Key, static_cast<uint8_t>(k)};
  }
  static constexpr Binding button(PointerButton b, Modifiers m = kNoMods) {
    return {m.ctrl, m.shift, m.alt, BindingKind::MouseButton, static_cast<uint8_t>(b)};
  }
  static constexpr Binding wheel(WheelDirection d, Modifiers m = kNoMods) {
    return {m.ctrl, m.shift, m.alt, BindingKind::Wheel, static_cast<uint8_t>(d)};
  }

  Modifiers mods() const { return {ctrl, shift, alt}; }
  bool has_mods() const { return ctrl || shift || alt; }

  // The token: "Ctrl+Shift+P", "Shift+Mouse:Middle", "WheelDown", "F11".
  std::string token() const;
  // The binding a token names; nothing for an unreadable token.
  static std::optional<Binding> from_token(std::string_view token);

  friend bool operator==(const Binding&, const Binding&) = default;
};

// "Ctrl+", "Shift+", "Alt+" for the modifiers set, in this order.
std::string modifier_prefix(Modifiers m);

}  // namespace quarrend::app
