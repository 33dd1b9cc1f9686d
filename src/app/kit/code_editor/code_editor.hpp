// The code editor widget: a scrolling text area with line numbers, colouring from a syntax
// definition, a selection, the system clipboard, an undo history and word completion, drawn
// with ImGui into a child window of its own.
//
//   CodeEditor editor;                 // keep it across frames
//   editor.state.set_text(source);
//   CodeEditorOptions options;
//   options.syntax = &syntax;          // colouring
//   options.completer = &completer;    // completion words and automatic indentation
//   options.palette = &gruvbox_palette();
//   if (code_editor("rhai_script_editor", editor, options)) modified = true;
//
// Keys while the editor has focus: arrows (Ctrl: by word; Shift: select), Home/End (Ctrl: text
// start/end), Page Up/Down, Backspace, Delete, Enter, Tab / Shift+Tab, Ctrl+A/C/X/V/Z/Y,
// Ctrl+Shift+Z, Ctrl+Space (completion). While the completion list shows, Up/Down choose, Enter or
// Tab take the word, Escape closes it. UI thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/kit/code_editor/editor_state.hpp"
#include "app/kit/code_editor/palette.hpp"
#include "app/kit/code_editor/syntax.hpp"

namespace quarrend::app::code_editor {

// What the widget remembers between frames beside the text.
struct CodeEditorView {
  bool want_focus = false;  // set by the owner: the editor takes the keyboard on its next frame
  std::vector<std::vector<ColorSpan>> spans;
  uint64_t spans_version = UINT64_MAX;
  const SyntaxDefinition* spans_syntax = nullptr;
  std::vector<std::string> completions;  // shown when not empty
  size_t completion_choice = 0;
  ImVec2 list_min, list_max;  // where the completion list was drawn
  bool dragging = false;
  bool scroll_to_cursor = false;
};

struct CodeEditor {
  CodeEditorState state;
  CodeEditorView view;
};

struct CodeEditorOptions {
  const SyntaxDefinition* syntax = nullptr;  // none: plain text
  const Completer* completer = nullptr;      // none: no completion and no automatic indentation
  const CodePalette* palette = nullptr;      // none: "Gruvbox"
  ImFont* font = nullptr;                    // none: the current font
  float font_size = 0.0f;                    // points; 0: the font's own
  float rows = 24.0f;                        // visible lines
  bool line_numbers = true;
  size_t completion_min_prefix = 2;          // bytes typed before the list opens by itself
};

// Draws the editor and applies this frame's keys and clicks; true when the text changed.
bool code_editor(const char* id, CodeEditor& editor, const CodeEditorOptions& options);

}  // namespace quarrend::app::code_editor
