// The command palette's window and the command bar that opens it: free functions over the
// palette's state and the application's context; the chosen command is the caller's to run.
// UI thread only.
#pragma once

#include <optional>

#include "app/kit/command_palette/state.hpp"
#include "app/kit/commands/command.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"

namespace quarrend::app::command_palette {

// Opens the palette with an empty query, its field focused.
void open(PaletteState& state);
// Drawn while `state.query` is present: typing filters, the arrows move, Enter or a click picks
// (closing it), Escape or a click outside closes it. The picked command, to run now.
std::optional<Command> draw_window(PaletteState& state, const AppContext& ctx, AppHost& host, bool export_running);
// The bar in the menu row that shows the palette's shortcut; a click opens or closes the palette.
void draw_command_bar(PaletteState& state, const AppContext& ctx);

}  // namespace quarrend::app::command_palette
