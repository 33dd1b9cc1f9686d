// The menu bar across the top of the main window, drawn from menus built as data (menu.hpp): the
// first five menus, the library and sources buttons, Help, and at the right end the command bar
// and the project title, which also sets the window title (sent only when it changes). The
// entries' operations are the caller's: every entry performs its operation itself, and entries
// that would replace or close the project go through the unsaved-changes guard.
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/kit/menu_bar/menu.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"

namespace quarrend::app::menu_bar {

// The bar's own buttons and the command bar, drawn by their features.
struct BarButtons {
  std::function<void()> open_library;
  std::function<void()> open_layer_library;
  std::function<void()> show_sources;
  std::function<void()> command_bar;  // draws the command bar in place
};

// The label of a recent entry: the file name, or the whole text when the path has none.
std::string recent_label(const std::string& stored);
// A frameless entry with its shortcut text that closes the menu.
MenuEntry item(std::string label, std::function<void()> act, std::string shortcut = {}, bool enabled = true);
MenuEntry separator();

// The project's name, after "*" while there are unsaved changes.
std::string title(const AppContext& ctx);
// Draws the bar with `menus` (File, Edit, View, Import, Export, Help in that order).
void draw(MenuBarState& state, const std::vector<Menu>& menus, AppContext& ctx, AppHost& host, const BarButtons& buttons);

}  // namespace quarrend::app::menu_bar
