#include "app/kit/keymap/binding.hpp"

#include <array>

namespace quarrend::app {
namespace {

constexpr std::array<std::string_view, kPointerButtonCount> kButtonNames = {"Left", "Right", "Middle", "Extra1",
                                                                             "Extra2"};
constexpr std::string_view kMousePrefix = "Mouse:";

std::optional<Binding> input_part(std::string_view text, Modifiers m) {
  if (text == "WheelUp") return Binding::wheel(WheelDirection::Up, m);
  if (text == "WheelDown") return Binding::wheel(WheelDirection::Down, m);
  if (text.starts_with(kMousePrefix)) {
    const std::string_view name = text.substr(kMousePrefix.size());
    for (size_t i = 0; i < kButtonNames.size(); ++i) {
      if (kButtonNames[i] == name) return Binding::button(static_cast<PointerButton>(i), m);
    }
    return std::nullopt;
  }
  if (const auto key = key_from_name(text)) return Binding::key(*key, m);
  return std::nullopt;
}

}  // namespace

std::string modifier_prefix(Modifiers m) {
  std::string out;
  if (m.ctrl) out += "Ctrl+";
  if (m.shift) out += "Shift+";
  if (m.alt) out += "Alt+";
  return out;
}

std::string Binding::token() const {
  std::string out = modifier_prefix(mods());
  switch (kind) {
    case BindingKind::Key:
      if (const auto k = key_from_index(code)) out += key_name(*k);
      break;
    case BindingKind::MouseButton:
      if (code < kButtonNames.size()) out += std::string(kMousePrefix) + std::string(kButtonNames[code]);
      break;
    case BindingKind::Wheel:
      out += code == static_cast<uint8_t>(WheelDirection::Up) ? "WheelUp" : "WheelDown";
      break;
  }
  return out;
}

std::optional<Binding> Binding::from_token(std::string_view token) {
  Modifiers m;
  std::string_view rest = token;
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view piece = rest.substr(0, plus);
    if (piece == "Ctrl") {
      m.ctrl = true;
    } else if (piece == "Shift") {
      m.shift = true;
    } else if (piece == "Alt") {
      m.alt = true;
    } else {
      break;
    }
    rest.remove_prefix(plus + 1);
  }
  return input_part(rest, m);
}

}  // namespace quarrend::app
