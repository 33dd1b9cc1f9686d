// The script editor's window: its buttons, the last error in the error colour, and the code
// editor with the language's colouring and completion in the Gruvbox scheme of the theme's
// variant. `step_window` is the dialog host's step: the editor is taken out of its slot for the
// frame, drawn, its button's action performed (editor_dialog.hpp), and put back while open.
// UI thread only.
#pragma once

#include <optional>
#include <string>

#include "app/windows/script_editor/editor_dialog.hpp"
#include "app/kit/theme/fonts.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app::script_editor {

// The window's title, a separator and the file name: "Script editor — x.rhai", with a star after
// the name while the text is not saved.
std::string window_title(std::string_view title, const ScriptEditorDialog& dialog);

// Draws the window; any change of the text marks the dialog modified. `fonts`, when given, bakes
// the code's monospace size; without it the theme's monospace font is scaled.
EditorAction draw_window(ScriptEditorDialog& dialog, const core::localization::Locale& locale, theme::Fonts* fonts);

// One frame of the open editor (nothing when `slot` is empty). The hooks' success message is
// "script_editor.saved" in `locale`.
void step_window(std::optional<ScriptEditorDialog>& slot, const core::localization::Locale& locale,
                 ScriptEditorHooks hooks, theme::Fonts* fonts);

}  // namespace quarrend::app::script_editor
