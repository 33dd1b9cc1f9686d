// The code editor's text model: lines, cursor and selection, editing with automatic indentation,
// the clipboard's text, an undo history of its own, and the word completer. No ImGui: the widget
// (code_editor.hpp) turns keys and clicks into these calls, and tests drive them directly.
//
//   CodeEditorState editor("fn f() {");
//   editor.move_to_end(false);
//   editor.new_line(true);          // "fn f() {\n    " with the cursor after the indentation
//   editor.type("let", true);
//   editor.undo();                  // typed characters merge into one step
//
// Positions are (line, byte column) into the lines; movement steps over whole UTF-8 characters.
// UI thread only.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/code_editor/syntax.hpp"

namespace quarrend::app::code_editor {

inline constexpr size_t kIndentWidth = 4;  // spaces per level

// Characters (code points) in UTF-8 text, and the byte offset of the n-th character of a line
// (its end when the line is shorter).
size_t char_count(std::string_view text);
size_t byte_of_char(std::string_view line, size_t n);

struct TextPos {
  size_t line = 0;
  size_t column = 0;  // bytes into the line
  friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

class CodeEditorState {
 public:
  explicit CodeEditorState(std::string_view text = {});

  // The lines joined by line feeds.
  std::string text() const;
  // A new document: the undo history is dropped and the cursor goes to the start.
  void set_text(std::string_view text);
  const std::vector<std::string>& lines() const { return lines_; }
  // Counts changes of the text, undo and redo included.
  uint64_t version() const { return version_; }

  TextPos cursor() const { return cursor_; }
  TextPos anchor() const { return anchor_; }
  bool has_selection() const { return cursor_ != anchor_; }
  TextPos selection_start() const { return cursor_ < anchor_ ? cursor_ : anchor_; }
  TextPos selection_end() const { return cursor_ < anchor_ ? anchor_ : cursor_; }
  std::string selected_text() const;

  // Movement; with `select` the other end of the selection stays where it was, without it the
  // selection is dropped.
  void move_to(TextPos pos, bool select);
  void move_left(bool select, bool by_word = false);
  void move_right(bool select, bool by_word = false);
  void move_up(bool select, size_t count = 1);
  void move_down(bool select, size_t count = 1);
  // To the first non-blank character, or to column 0 when already there.
  void move_home(bool select);
  void move_end(bool select);
  void move_to_start(bool select);
  void move_to_end(bool select);
  void select_all();
  void select_word_at(TextPos pos);

  // Editing. Each call is one undo step, except that characters typed one after another (with
  // no movement between) merge into one. Typed text replaces the selection; a line feed in it
  // is `new_line`, and with `auto_indent` a "}" typed on a blank line first steps back one level.
  void type(std::string_view chars, bool auto_indent);
  // A line break keeping the line's indentation; with `auto_indent`, one level more after an
  // opening brace, and a closing brace right after the cursor moves to a line of its own.
  void new_line(bool auto_indent);
  // Text inserted as it is (pasting), carriage returns dropped.
  void insert(std::string_view text);
  void backspace();
  void delete_forward();
  // Tab: spaces to the next indentation stop, or one level more on every line of a selection
  // that spans lines. Shift+Tab (`unindent`) removes up to one level from those lines.
  void indent();
  void unindent();

  // The clipboard's side: the selected text (empty without a selection).
  std::string copy() const { return selected_text(); }
  std::string cut();
  void paste(std::string_view text) { insert(text); }

  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  bool undo();
  bool redo();

  // The word bytes just before the cursor (what completion extends).
  std::string word_prefix() const;
  // Replaces that prefix by `word` (one undo step).
  void complete(std::string_view word);

 private:
  enum class EditKind { None, Typing, Other };
  struct Snapshot {
    std::vector<std::string> lines;
    TextPos cursor;
    TextPos anchor;
  };
  static constexpr size_t kMaxUndo = 500;

  void begin_edit(EditKind kind);
  void changed() { ++version_; }
  TextPos clamp(TextPos pos) const;
  void delete_selection();
  void erase(TextPos from, TextPos to);
  TextPos insert_at(TextPos pos, std::string_view text);
  void place(TextPos pos, bool select);
  void place_vertical(size_t line, bool select);
  TextPos char_before(TextPos pos) const;
  TextPos char_after(TextPos pos) const;
  void type_one(std::string_view chars, bool auto_indent);

  std::vector<std::string> lines_{std::string()};
  TextPos cursor_;
  TextPos anchor_;
  size_t preferred_chars_ = 0;  // the column, in characters, that up and down keep to
  bool vertical_ = false;        // the last move was up or down
  uint64_t version_ = 0;
  EditKind last_edit_ = EditKind::None;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
};

// Completion words: a syntax's keywords, API words and word-like special words, with the words
// of the text being edited. `auto_indent` is the editing rule the completer's owner asks for.
class Completer {
 public:
  Completer() = default;
  explicit Completer(const SyntaxDefinition& syntax, bool auto_indent = true);
  bool auto_indent() const { return auto_indent_; }
  // The words that extend the word before the cursor, each once, in byte order: the syntax's
  // and the text's (the word being typed itself left out). Empty when that word is shorter than
  // `min_prefix` bytes or the cursor has a selection.
  std::vector<std::string> candidates(const CodeEditorState& state, size_t min_prefix = 1) const;

 private:
  std::vector<std::string> words_;
  bool auto_indent_ = true;
};

}  // namespace quarrend::app::code_editor
