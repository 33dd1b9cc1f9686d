#include "app/kit/keymap/labels.hpp"

#include <array>
#include <utility>

namespace quarrend::app {
namespace {

constexpr std::array<std::string_view, kPointerButtonCount> kButtonKeys = {
    "keymap.mouse_left", "keymap.mouse_right", "keymap.mouse_middle", "keymap.mouse_extra1", "keymap.mouse_extra2"};

constexpr std::array<std::pair<std::string_view, InputAction>, 7> kPlaceholders = {{
    {"{primary}", InputAction::BrushPrimary},
    {"{secondary}", InputAction::BrushSecondary},
    {"{hand}", InputAction::TempHand},
    {"{apply}", InputAction::Apply},
    {"{rotate}", InputAction::Rotate},
    {"{delete}", InputAction::Delete},
    {"{transform}", InputAction::Transform},
}};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string binding_label(const Binding& b, const core::localization::Locale& loc) {
  std::string out = modifier_prefix(b.mods());
  switch (b.kind) {
    case BindingKind::Key:
      if (const auto k = key_from_index(b.code)) out += key_name(*k);
      break;
    case BindingKind::MouseButton:
      if (b.code < kButtonKeys.size()) out += loc.get(kButtonKeys[b.code]).view();
      break;
    case BindingKind::Wheel:
      out += loc.get(b.code == static_cast<uint8_t>(WheelDirection::Up) ? "keymap.wheel_up" : "keymap.wheel_down").view();
      break;
  }
  return out;
}

std::string first_binding_label(const Keymap& keymap, const Action& action, const core::localization::Locale& loc) {
  const std::span<const Binding> list = keymap.bindings(action);
  return list.empty() ? std::string() : binding_label(list.front(), loc);
}

std::vector<std::string> shortcut_labels(const Keymap& keymap, const Action& action,
                                         const core::localization::Locale& loc) {
  std::vector<std::string> out;
  for (const Binding& b : keymap.bindings(action)) out.push_back(binding_label(b, loc));
  return out;
}

std::string with_shortcuts(std::string_view text, const Keymap& keymap, const core::localization::Locale& loc) {
  std::string out(text);
  for (const auto& [placeholder, action] : kPlaceholders) {
    if (out.find(placeholder) == std::string::npos) continue;
    const std::span<const Binding> list = keymap.bindings(action);
    replace_all(out, placeholder, list.empty() ? std::string() : binding_label(list.front(), loc));
  }
  return out;
}

}  // namespace quarrend::app
