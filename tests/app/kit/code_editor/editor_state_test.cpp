// The code editor's text model as tables: a text with its cursor "|" (and the selection's other
// end "^"), a few actions, and the text and markers they leave.
#include "app/kit/code_editor/editor_state.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quarrend::app::code_editor {
namespace {

// Builds a state from a marked text.
CodeEditorState marked(const std::string& text) {
  std::string plain;
  TextPos cursor, anchor;
  bool has_anchor = false;
  TextPos at;
  for (char c : text) {
    if (c == '|') {
      cursor = at;
    } else if (c == '^') {
      anchor = at;
      has_anchor = true;
    } else {
      plain += c;
      if (c == '\n') at = {at.line + 1, 0};
      else ++at.column;
    }
  }
  CodeEditorState s(plain);
  s.move_to(has_anchor ? anchor : cursor, false);
  if (has_anchor) s.move_to(cursor, true);
  return s;
}

// The text with its markers.
std::string render(const CodeEditorState& s) {
  std::string out;
  for (size_t l = 0; l < s.lines().size(); ++l) {
    if (l > 0) out += '\n';
    const std::string& line = s.lines()[l];
    for (size_t c = 0; c <= line.size(); ++c) {
      if (s.has_selection() && s.anchor() == TextPos{l, c}) out += '^';
      if (s.cursor() == TextPos{l, c}) out += '|';
      if (c < line.size()) out += line[c];
    }
  }
  return out;
}

// Runs space-separated actions; "type:x" types x (one call per character, "_" for a space).
std::string run(const std::string& start, const std::string& actions, bool auto_indent = true) {
  CodeEditorState s = marked(start);
  std::string clipboard;
  std::istringstream in(actions);
  for (std::string a; in >> a;) {
    if (a.rfind("type:", 0) == 0) {
      std::string chars = a.substr(5);
      for (size_t i = 0; i < chars.size();) {
        size_t len = 1;
        while (i + len < chars.size() && (static_cast<unsigned char>(chars[i + len]) & 0xC0) == 0x80) ++len;
        s.type(chars[i] == '_' ? std::string(" ") : chars.substr(i, len), auto_indent);
        i += len;
      }
    } else if (a == "enter") s.new_line(auto_indent);
    else if (a == "bs") s.backspace();
    else if (a == "del") s.delete_forward();
    else if (a == "left") s.move_left(false);
    else if (a == "right") s.move_right(false);
    else if (a == "S-left") s.move_left(true);
    else if (a == "S-right") s.move_right(true);
    else if (a == "C-left") s.move_left(false, true);
    else if (a == "C-S-left") s.move_left(true, true);
    else if (a == "C-right") s.move_right(false, true);
    else if (a == "up") s.move_up(false);
    else if (a == "down") s.move_down(false);
    else if (a == "S-down") s.move_down(true);
    else if (a == "home") s.move_home(false);
    else if (a == "end") s.move_end(false);
    else if (a == "C-end") s.move_to_end(false);
    else if (a == "all") s.select_all();
    else if (a == "copy") clipboard = s.copy();
    else if (a == "cut") clipboard = s.cut();
    else if (a == "paste") s.paste(clipboard);
    else if (a == "paste-lines") s.paste("x\r\ny");
    else if (a == "tab") s.indent();
    else if (a == "S-tab") s.unindent();
    else if (a == "undo") s.undo();
    else if (a == "redo") s.redo();
    else ADD_FAILURE() << "unknown action " << a;
  }
  return render(s);
}

struct Case {
  const char* start;
  const char* actions;
  const char* expected;
};

void check(const std::vector<Case>& cases, bool auto_indent = true) {
  for (const Case& c : cases) EXPECT_EQ(run(c.start, c.actions, auto_indent), c.expected) << c.start << " / " << c.actions;
}

TEST(CodeEditorState, TypingAndErasing) {
  check({
      {"|", "type:let_x", "let x|"},
      {"ab|cd", "type:é", "abé|cd"},
      {"a^bc|d", "type:X", "aX|d"},
      {"a|bc^d", "type:X", "aX|d"},
      {"ab|", "bs", "a|"},
      {"é|x", "bs", "|x"},
      {"a\n|b", "bs", "a|b"},
      {"|a", "bs", "|a"},
      {"a|\nb", "del", "a|b"},
      {"|é", "del", "|"},
      {"a|", "del", "a|"},
      {"x^yz|", "bs", "x|"},
  });
}

TEST(CodeEditorState, MovingAndSelecting) {
  check({
      {"ab|cd", "S-right S-right", "ab^cd|"},
      {"ab|cd", "S-right left", "ab|cd"},
      {"é|", "left", "|é"},
      {"ab|c\nd", "S-down", "ab^c\nd|"},
      // Up and down keep to the column they started from across a shorter line.
      {"abc|d\n\nefgh", "down down", "abcd\n\nefg|h"},
      {"one two|", "C-S-left", "one |two^"},
      {"one two|", "C-left C-left", "|one two"},
      {"|one, two", "C-right C-right", "one, two|"},
      {"    x|", "home", "    |x"},
      {"    |x", "home", "|    x"},
      {"a|b\ncd", "C-end", "ab\ncd|"},
      {"x\ny|", "all", "^x\ny|"},
  });
}

TEST(CodeEditorState, CutCopyAndPaste) {
  check({
      {"a^bc|d", "cut end paste", "adbc|"},
      {"a^b|\nc", "copy C-end paste", "ab\ncb|"},
      {"a|b", "paste-lines", "ax\ny|b"},
      {"ab|", "cut paste", "ab|"},  // nothing selected: nothing cut, nothing pasted
      {"^ab\ncd|", "cut", "|"},
  });
}

TEST(CodeEditorState, UndoAndRedo) {
  check({
      // Characters typed one after another are one step; a line break or a move ends it.
      {"|", "type:abc undo", "|"},
      {"|", "type:a enter type:b undo", "a\n|"},
      {"|", "type:a enter type:b undo undo undo", "|"},
      {"|", "type:ab left type:c undo", "a|b"},
      {"ab|", "bs bs undo", "a|"},
      {"|", "type:x undo redo", "x|"},
      {"|", "type:x undo type:y redo", "y|"},
      {"a^bc|d", "cut undo", "a^bc|d"},
      {"ab|", "undo", "ab|"},
      {"x|", "paste-lines undo redo", "xx\ny|"},
      {"    x|", "S-tab undo", "    x|"},
  });
}

TEST(CodeEditorState, IndentsAfterAnOpeningBrace) {
  check({
      {"fn f() {|", "enter", "fn f() {\n    |"},
      {"    if x {|}", "enter", "    if x {\n        |\n    }"},
      {"    let a = 1;|", "enter", "    let a = 1;\n    |"},
      {"fn f() {|", "enter type:}", "fn f() {\n}|"},
      {"{|", "enter type:x enter", "{\n    x\n    |"},
      {"  {  |  x", "enter", "  {\n      |x"},
      {"ab|", "tab", "ab  |"},
      {"        x|", "S-tab", "    x|"},
      {"^a\nb|", "tab", "^    a\n    b|"},
  });
  // Without automatic indentation a line break keeps the indentation only.
  check({{"  {|", "enter", "  {\n  |"}, {"  |", "type:}", "  }|"}}, false);
}

}  // namespace
}  // namespace quarrend::app::code_editor
