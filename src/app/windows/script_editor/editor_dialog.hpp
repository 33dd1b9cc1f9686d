// The script editor's state and what its buttons do, without ImGui: a new script from the
// built-in template under a free name of the scripts folder, a loaded script opened for editing,
// and saving, which writes only a text that compiles. The window (editor_window.hpp) draws the
// state and hands its buttons' action to `apply_action`.
//
//   std::optional<ScriptEditorDialog> slot;
//   slot = new_script(core::app_dirs::app_data_dir());       // "new_script.rhai", modified
//   open_script_editor(slot, scripts, 2);                    // replaces any open editor
//   apply_action(slot, EditorAction::Save, hooks);           // validate, write, tell the owner
//
// At most one editor exists; opening another replaces it without asking, and closing discards
// unsaved changes. UI thread only: validation compiles on the calling thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/kit/code_editor/code_editor.hpp"
#include "scripting/script_model.hpp"

namespace quarrend::app::script_editor {

struct ScriptEditorDialog {
  // Built from the language's words; the text's own words join at each completion.
  code_editor::Completer completer;
  std::filesystem::path path;  // where the text is saved
  std::string file_name;       // shown in the title
  // The text being edited, with the widget's cursor, selection and undo history.
  code_editor::CodeEditor code;
  std::optional<std::string> error;  // the last validation or write error, shown above the code
  bool modified = false;             // the text differs from the file

  // A fresh completer, no error, not modified; the editor takes the keyboard when first drawn.
  ScriptEditorDialog(std::filesystem::path path, std::string file_name, std::string_view text);
  std::string text() const { return code.state.text(); }
};

// The text a new script starts from (a data file built into the program).
std::string_view new_script_template();

// The first of "new_script.rhai", "new_script_2.rhai", "new_script_3.rhai", ... in `folder` for
// which the file system reports no entry. Nothing is created.
std::filesystem::path free_new_script_path(const std::filesystem::path& folder);

// A new script in the data folder's "scripts" folder (created with its parents when missing; a
// failure shows later as a write error), from the template and marked modified. Nothing without
// a data folder.
std::optional<ScriptEditorDialog> new_script(const std::optional<std::filesystem::path>& data_folder);

// Opens the loaded script at `index` in `slot`, replacing what it held: its source when the
// script has one, else its file read anew, else (unreadable, not UTF-8) an empty text. An index
// outside the list does nothing.
void open_script_editor(std::optional<ScriptEditorDialog>& slot, std::span<const scripting::LoadedScript> scripts,
                        size_t index);

// What the window's buttons ask for this frame; `Close` also stands for its close button.
enum class EditorAction { None, Save, SaveReload, Close };

// What saving needs from its surroundings.
struct ScriptEditorHooks {
  // Compiles the text: nothing when it compiles and defines the entry point, else the message.
  std::function<std::optional<std::string>(std::string_view)> validate;
  // After a successful write: the success message for the owner to show, then, for "Save &
  // reload", the owner's script list loaded anew. Either may be left empty.
  std::function<void(std::string message)> saved;
  std::function<void()> reload_scripts;
  // The success message's text.
  std::string saved_text = "Script saved.";
};

// Validates the text and, when it compiles, writes it whole to `path` (replacing the file through
// a temporary one). True when written: the error and the modified mark are cleared. Otherwise
// `error` holds the compiler's or the system's message and nothing on disk changed.
bool save_script(ScriptEditorDialog& dialog, const ScriptEditorHooks& hooks);

// Performs a button's action on the open editor: Close drops it; Save and Save & reload save it
// and, once written, call the hooks (`saved`, then `reload_scripts` for Save & reload).
void apply_action(std::optional<ScriptEditorDialog>& slot, EditorAction action, const ScriptEditorHooks& hooks);

}  // namespace quarrend::app::script_editor
