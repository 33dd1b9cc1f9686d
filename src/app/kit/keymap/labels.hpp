// Display texts of bindings for menus, the command palette, the key-binding editor and the tool
// descriptions, in the current language.
//
// Interface thread only (reads the application's key map).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/kit/keymap/action.hpp"
#include "app/kit/keymap/binding.hpp"
#include "app/kit/keymap/keymap.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app {

// "Ctrl+", "Shift+", "Alt+" for the set modifiers, then the key's name, the localized button
// name ("keymap.mouse_left" ...) or the localized wheel direction ("keymap.wheel_up" ...):
// Shift with the middle button reads "Shift+Middle Click" in English.
std::string binding_label(const Binding& b, const core::localization::Locale& loc);
// The display text of the action's first binding; empty when it has none.
std::string first_binding_label(const Keymap& keymap, const Action& action, const core::localization::Locale& loc);

// One label per effective binding of the action, in binding order.
std::vector<std::string> shortcut_labels(const Keymap& keymap, const Action& action,
                                         const core::localization::Locale& loc);

// The text with each placeholder "{primary}", "{secondary}", "{hand}", "{apply}", "{rotate}",
// "{delete}", "{transform}" replaced by the label of the first effective binding of its action
// ("tool.brush_primary", "tool.brush_secondary", "global.temp_hand", "tool.apply", "tool.rotate",
// "tool.delete", "tool.transform"), or by nothing when that action is unbound.
std::string with_shortcuts(std::string_view text, const Keymap& keymap, const core::localization::Locale& loc);

}  // namespace quarrend::app
