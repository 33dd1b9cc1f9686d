// The widget in a headless GUI: keys and typed characters fed through ImGui's input fields, the
// pointer pressed on its lines, and the colours its frame draws.
#include "app/kit/code_editor/code_editor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/kit/keymap/input_frame.hpp"
#include "app/windows/script_editor/rhai_syntax.hpp"
#include "app/kit/widgets/kit_frame.hpp"

namespace quarrend::app::code_editor {
namespace {

using widgets::test_kit::KitFrame;
using widgets::test_kit::painted;

ImU32 col(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

class CodeEditorWidget : public ::testing::Test {
 protected:
  CodeEditorWidget() {
    use_glfw_key_codes(f.gui.io());
    options.syntax = &syntax;
    options.completer = &completer;
    options.rows = 10;
    editor.view.want_focus = true;
  }

  // One frame; `changed` keeps what the widget answered.
  void frame(ImVec2 pointer = ImVec2(-1, -1), bool down = false) {
    f.frame([&] {
      changed = code_editor("code", editor, options);
      box_min = ImGui::GetItemRectMin();
      box_max = ImGui::GetItemRectMax();
    }, pointer, down);
  }
  void type(const char* text) {
    f.gui.io().AddInputCharactersUTF8(text);
    frame();
  }
  // The key down for one frame, then up for one, with Ctrl or Shift held when asked.
  void press(ImGuiKey key, bool ctrl = false, bool shift = false) {
    ImGuiIO& io = f.gui.io();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeysDown[ImGui::GetKeyIndex(key)] = true;
    frame();
    io.KeysDown[ImGui::GetKeyIndex(key)] = false;
    frame();
    io.KeyCtrl = io.KeyShift = false;
  }

  KitFrame f;
  SyntaxDefinition syntax = script_editor::rhai_syntax();
  Completer completer{syntax};
  CodeEditorOptions options;
  CodeEditor editor;
  bool changed = false;
  ImVec2 box_min, box_max;
};

TEST_F(CodeEditorWidget, TypingIndentsAfterABraceAndCompletionTakesAWord) {
  frame();
  type("fn f() {");
  EXPECT_TRUE(changed);
  press(ImGuiKey_Enter);
  type("le");
  // "le" opens the list by itself with the one word that extends it.
  EXPECT_EQ(editor.view.completions, std::vector<std::string>{"let"});
  press(ImGuiKey_Enter);
  EXPECT_EQ(editor.state.text(), "fn f() {\n    let");
  EXPECT_TRUE(editor.view.completions.empty());
  type(" total = 1;");
  press(ImGuiKey_Enter);
  type("to");
  EXPECT_EQ(editor.view.completions, std::vector<std::string>{"total"});
  press(ImGuiKey_Escape);
  EXPECT_TRUE(editor.view.completions.empty());
  type("}");
  EXPECT_EQ(editor.state.text(), "fn f() {\n    let total = 1;\n    to}");
  // Ctrl+Z takes back the typing, then the line break.
  press(ImGuiKey_Z, true);
  EXPECT_EQ(editor.state.text(), "fn f() {\n    let total = 1;\n    ");
  press(ImGuiKey_Z, true);
  EXPECT_EQ(editor.state.text(), "fn f() {\n    let total = 1;");
  press(ImGuiKey_Y, true);
  EXPECT_EQ(editor.state.text(), "fn f() {\n    let total = 1;\n    ");
}

TEST_F(CodeEditorWidget, AClickOnTheListTakesAWordAndLeavingTheEditorClosesIt) {
  editor.state.set_text("let height = 1;\nlet heat = 2;\n");
  editor.state.move_to_end(false);
  frame();
  type("he");
  ASSERT_EQ(editor.view.completions, (std::vector<std::string>{"heat", "height"}));
  // The second row of the list, where the last frame drew it.
  const float row = (editor.view.list_max.y - editor.view.list_min.y) / 2;
  const ImVec2 second((editor.view.list_min.x + editor.view.list_max.x) / 2, editor.view.list_min.y + row * 1.5f);
  f.click([&] { code_editor("code", editor, options); }, second);
  EXPECT_EQ(editor.state.text(), "let height = 1;\nlet heat = 2;\nheight");
  EXPECT_TRUE(editor.view.completions.empty());
  // The keyboard came back to the editor: typing goes on.
  type("s");
  EXPECT_EQ(editor.state.text(), "let height = 1;\nlet heat = 2;\nheights");
  // A click outside the editor takes the keyboard, and the list with it.
  type(" he");
  ASSERT_FALSE(editor.view.completions.empty());
  f.click([&] { code_editor("code", editor, options); }, ImVec2(box_min.x + 5, box_max.y + 20));
  EXPECT_TRUE(editor.view.completions.empty());
}

TEST_F(CodeEditorWidget, SelectionGoesThroughTheClipboard) {
  editor.state.set_text("alpha\nbeta");
  frame();
  press(ImGuiKey_A, true);
  press(ImGuiKey_C, true);
  EXPECT_STREQ(ImGui::GetClipboardText(), "alpha\nbeta");
  press(ImGuiKey_Home, true);
  press(ImGuiKey_RightArrow, false, true);
  press(ImGuiKey_RightArrow, false, true);
  press(ImGuiKey_X, true);
  EXPECT_EQ(editor.state.text(), "pha\nbeta");
  press(ImGuiKey_End, true);
  press(ImGuiKey_V, true);
  EXPECT_EQ(editor.state.text(), "pha\nbetaal");
}

TEST_F(CodeEditorWidget, ThePointerPlacesTheCursorAndDragsASelection) {
  editor.state.set_text("let a = 1;\nlet b = 2;\nlet c = 3;");
  frame();
  const float line_h = (box_max.y - box_min.y - ImGui::GetStyle().ScrollbarSize) / options.rows;
  // Far right of the second line: its end; in the gutter of the third: its start.
  f.click([&] { code_editor("code", editor, options); }, ImVec2(box_max.x - 30, box_min.y + line_h * 1.5f));
  EXPECT_EQ(editor.state.cursor(), (TextPos{1, 10}));
  f.click([&] { code_editor("code", editor, options); }, ImVec2(box_min.x + 2, box_min.y + line_h * 2.5f));
  EXPECT_EQ(editor.state.cursor(), (TextPos{2, 0}));
  // Pressed on the first line's start, released at the second line's end.
  frame(ImVec2(box_min.x + 2, box_min.y + line_h * 0.5f), false);
  frame(ImVec2(box_min.x + 2, box_min.y + line_h * 0.5f), true);
  frame(ImVec2(box_max.x - 30, box_min.y + line_h * 1.5f), true);
  frame(ImVec2(box_max.x - 30, box_min.y + line_h * 1.5f), false);
  EXPECT_EQ(editor.state.selected_text(), "let a = 1;\nlet b = 2;");
}

TEST_F(CodeEditorWidget, DrawsThePalettesBackgroundLineNumbersAndTokenColours) {
  editor.state.set_text("let x = get_height(0, 0); // note\nlet s = \"text\";");
  for (const CodePalette* p : {&gruvbox_palette(), &gruvbox_light_palette()}) {
    options.palette = p;
    frame();
    EXPECT_TRUE(painted(col(p->background))) << p->name;
    EXPECT_TRUE(painted(col(p->line_number)) || painted(col(p->current_line_number))) << p->name;
    for (TokenKind k : {TokenKind::Keyword, TokenKind::ApiWord, TokenKind::Comment, TokenKind::String}) {
      EXPECT_TRUE(painted(col(p->token(k)))) << p->name << " token " << static_cast<int>(k);
    }
  }
  // Without a syntax, everything is in the text colour.
  options.syntax = nullptr;
  options.palette = &gruvbox_palette();
  frame();
  EXPECT_FALSE(painted(col(gruvbox_palette().token(TokenKind::Keyword))));
}

}  // namespace
}  // namespace quarrend::app::code_editor
