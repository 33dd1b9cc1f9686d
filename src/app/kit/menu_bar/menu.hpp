// The menu bar's menus as data: each entry's label, shortcut text, hover text, enabled state and
// what it does, rebuilt every frame and then drawn. Tests read the same lists the bar draws.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarrend::app {

struct MenuEntry {
  enum class Kind : uint8_t {
    Item,       // a frameless button with its shortcut text; closes the menu
    Separator,
    Submenu,    // opens `children` as a side menu
    Check,      // a check box on `*check`; leaves the menu open
  };
  Kind kind = Kind::Item;
  std::string label;
  std::string shortcut;  // empty: none shown
  std::string hint;      // hover text; empty: none
  bool enabled = true;
  bool* check = nullptr;
  std::function<void()> act;  // Item: the click; Check: after the value changed
  std::vector<MenuEntry> children;
};

struct Menu {
  std::string label;
  std::vector<MenuEntry> entries;
};

// What the bar keeps between frames: the window title last sent.
struct MenuBarState {
  std::string window_title;
};

}  // namespace quarrend::app
