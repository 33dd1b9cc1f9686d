// Draws the copy popup the copy shortcut opened: one line per thing the selection holds, Ctrl+click
// marks several, a plain click copies that line, the Copy button copies the marked ones, a click
// outside closes it. A copy becomes the session's clipboard and the system clipboard's text.
//
// UI thread only (inside a GUI frame).
#pragma once

#include "app/kit/shell/app_context.hpp"

namespace quarrend::app {
struct CopyPasteState;
}  // namespace quarrend::app

namespace quarrend::app::selection {

void draw_copy_popup(CopyPasteState& tools, AppContext& ctx);

}  // namespace quarrend::app::selection
