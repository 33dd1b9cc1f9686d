// The key-binding editor's window: toolbar, the grouped rows with their three slots, the footer
// and the close confirmation; edits go to the working copy until Apply or Save. Free functions
// over the editor's state and the application's context.
// UI thread only.
#pragma once

#include "app/windows/keymap_editor/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"

namespace quarrend::app::keymap_editor {

// A window on a working copy of the current key map.
KeymapWindow new_window(const AppContext& ctx);
// Drawn while `state.window` is present.
void draw_window(KeymapEditorState& state, AppContext& ctx, AppHost& host);
// Applies one frame's requests of the window's widgets; `copy` is the working copy taken before
// the widgets were drawn and `unapplied` whether it differed from the key map.
void apply_requests(KeymapEditorState& state, AppContext& ctx, const Keymap& copy, bool unapplied,
                    KeymapRequests req);

}  // namespace quarrend::app::keymap_editor
