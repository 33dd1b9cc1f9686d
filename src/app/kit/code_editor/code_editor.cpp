// The widget: keys and clicks become CodeEditorState calls, then the visible lines are drawn
// from the cached colour spans. The text is monospaced, so columns are character counts times
// one advance.
//
// Sections: metrics · keys · mouse · completion · drawing · the widget.
#include "app/kit/code_editor/code_editor.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quarrend::app::code_editor {
namespace {

constexpr size_t kCompletionRows = 8;

ImU32 col(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

bool pressed(ImGuiKey key) {
  int k = ImGui::GetKeyIndex(key);
  return k >= 0 && ImGui::IsKeyPressed(k, true);
}

// ---- metrics -------------------------------------------------------------------------------

struct Metrics {
  ImFont* font = nullptr;
  float size = 0;      // pixels
  float advance = 0;   // one character
  float line_h = 0;
  float text_x = 0;    // screen x of column 0
  ImVec2 origin;       // screen position of line 0's top-left (scrolled)
};

TextPos pos_at(const CodeEditorState& s, const Metrics& m, ImVec2 mouse) {
  float row = std::floor((mouse.y - m.origin.y) / m.line_h);
  size_t line = row < 0 ? 0 : std::min(static_cast<size_t>(row), s.lines().size() - 1);
  float chars = std::round((mouse.x - m.text_x) / m.advance);
  size_t n = chars < 0 ? 0 : static_cast<size_t>(chars);
  return {line, byte_of_char(s.lines()[line], n)};
}

float column_x(const CodeEditorState& s, const Metrics& m, TextPos p) {
  return m.text_x + static_cast<float>(char_count(std::string_view(s.lines()[p.line]).substr(0, p.column))) * m.advance;
}

// ---- keys ----------------------------------------------------------------------------------

void open_completion(CodeEditor& e, const CodeEditorOptions& o, size_t min_prefix) {
  e.view.completions = o.completer != nullptr ? o.completer->candidates(e.state, min_prefix) : std::vector<std::string>{};
  e.view.completion_choice = 0;
}

// The completion list's own keys; true when one was used.
bool completion_keys(CodeEditor& e) {
  CodeEditorView& v = e.view;
  if (v.completions.empty()) return false;
  if (pressed(ImGuiKey_Escape)) {
    v.completions.clear();
    return true;
  }
  if (pressed(ImGuiKey_DownArrow)) {
    v.completion_choice = (v.completion_choice + 1) % v.completions.size();
    return true;
  }
  if (pressed(ImGuiKey_UpArrow)) {
    v.completion_choice = (v.completion_choice + v.completions.size() - 1) % v.completions.size();
    return true;
  }
  if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter) || pressed(ImGuiKey_Tab)) {
    e.state.complete(v.completions[std::min(v.completion_choice, v.completions.size() - 1)]);
    v.completions.clear();
    return true;
  }
  return false;
}

void handle_keys(CodeEditor& e, const CodeEditorOptions& o) {
  ImGuiIO& io = ImGui::GetIO();
  CodeEditorState& s = e.state;
  const bool ctrl = io.KeyCtrl || io.KeySuper;
  const bool shift = io.KeyShift;
  const bool auto_indent = o.completer != nullptr && o.completer->auto_indent();
  const uint64_t before = s.version();
  const TextPos cursor_before = s.cursor();
  bool reopen = false;  // typed a word character or erased one: the list follows the word

  if (completion_keys(e)) {
    e.view.scroll_to_cursor = true;
    return;
  }
  const size_t page = static_cast<size_t>(std::max(1.0f, o.rows - 1.0f));
  if (pressed(ImGuiKey_LeftArrow)) s.move_left(shift, ctrl);
  if (pressed(ImGuiKey_RightArrow)) s.move_right(shift, ctrl);
  if (pressed(ImGuiKey_UpArrow)) s.move_up(shift);
  if (pressed(ImGuiKey_DownArrow)) s.move_down(shift);
  if (pressed(ImGuiKey_PageUp)) s.move_up(shift, page);
  if (pressed(ImGuiKey_PageDown)) s.move_down(shift, page);
  if (pressed(ImGuiKey_Home)) ctrl ? s.move_to_start(shift) : s.move_home(shift);
  if (pressed(ImGuiKey_End)) ctrl ? s.move_to_end(shift) : s.move_end(shift);
  if (pressed(ImGuiKey_Backspace)) {
    s.backspace();
    reopen = !e.view.completions.empty();
  }
  if (pressed(ImGuiKey_Delete)) s.delete_forward();
  if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) s.new_line(auto_indent);
  if (pressed(ImGuiKey_Tab)) shift ? s.unindent() : s.indent();
  if (ctrl && !io.KeyAlt) {
    if (pressed(ImGuiKey_A)) s.select_all();
    if (pressed(ImGuiKey_C) && s.has_selection()) ImGui::SetClipboardText(s.copy().c_str());
    if (pressed(ImGuiKey_X) && s.has_selection()) ImGui::SetClipboardText(s.cut().c_str());
    if (pressed(ImGuiKey_V)) {
      const char* clip = ImGui::GetClipboardText();
      if (clip != nullptr && *clip != '\0') s.paste(clip);
    }
    if (pressed(ImGuiKey_Z)) shift ? s.redo() : s.undo();
    if (pressed(ImGuiKey_Y)) s.redo();
    if (pressed(ImGuiKey_Space)) {
      open_completion(e, o, 1);
      return;
    }
  } else {
    // Typed characters; control characters come as keys above.
    std::string typed;
    for (ImWchar c : io.InputQueueCharacters) {
      if (c < 0x20 || c == 0x7F) continue;
      std::string one;
      unsigned cp = c;
      if (cp < 0x80) {
        one += static_cast<char>(cp);
      } else if (cp < 0x800) {
        one += static_cast<char>(0xC0 | (cp >> 6));
        one += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        one += static_cast<char>(0xE0 | (cp >> 12));
        one += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        one += static_cast<char>(0x80 | (cp & 0x3F));
      }
      typed += one;
    }
    for (size_t at = 0; at < typed.size();) {
      size_t len = 1;
      while (at + len < typed.size() && (static_cast<unsigned char>(typed[at + len]) & 0xC0) == 0x80) ++len;
      s.type(std::string_view(typed).substr(at, len), auto_indent);
      at += len;
    }
    if (!typed.empty()) reopen = is_word_byte(typed.back()) || !e.view.completions.empty();
  }
  if (s.version() != before || s.cursor() != cursor_before) e.view.scroll_to_cursor = true;
  if (reopen) {
    open_completion(e, o, e.view.completions.empty() ? o.completion_min_prefix : 1);
  } else if (s.version() != before || s.cursor() != cursor_before) {
    e.view.completions.clear();
  }
}

// ---- mouse ---------------------------------------------------------------------------------

void handle_mouse(CodeEditor& e, const Metrics& m, bool hovered) {
  ImGuiIO& io = ImGui::GetIO();
  CodeEditorState& s = e.state;
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    TextPos p = pos_at(s, m, io.MousePos);
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      s.select_word_at(p);
    } else {
      s.move_to(p, io.KeyShift);
      e.view.dragging = true;
    }
    e.view.completions.clear();
  } else if (e.view.dragging && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    s.move_to(pos_at(s, m, io.MousePos), true);
  }
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) e.view.dragging = false;
}

// ---- drawing -------------------------------------------------------------------------------

void draw_lines(const CodeEditor& e, const Metrics& m, const CodePalette& pal, bool line_numbers, bool focused) {
  const CodeEditorState& s = e.state;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 win = ImGui::GetWindowPos();
  const ImVec2 win_size = ImGui::GetWindowSize();
  const float scroll_y = ImGui::GetScrollY();
  const size_t first = static_cast<size_t>(std::max(0.0f, scroll_y / m.line_h));
  const size_t last = std::min(s.lines().size(), first + static_cast<size_t>(win_size.y / m.line_h) + 2);
  const TextPos a = s.selection_start();
  const TextPos b = s.selection_end();
  char number[24];
  for (size_t l = first; l < last; ++l) {
    const std::string& line = s.lines()[l];
    const float y = m.origin.y + static_cast<float>(l) * m.line_h;
    const float text_y = y + (m.line_h - m.size) * 0.5f;
    if (l == s.cursor().line && !s.has_selection()) {
      dl->AddRectFilled(ImVec2(win.x, y), ImVec2(win.x + win_size.x, y + m.line_h), col(pal.current_line));
    }
    if (s.has_selection() && a.line <= l && l <= b.line) {
      float x0 = l == a.line ? column_x(s, m, a) : m.text_x;
      float x1 = l == b.line ? column_x(s, m, b) : column_x(s, m, {l, line.size()}) + m.advance * 0.5f;
      dl->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + m.line_h), col(pal.selection));
    }
    // Text: the coloured spans, and the default colour between them.
    size_t at = 0;
    size_t chars_before = 0;
    auto put = [&](size_t from, size_t to, Rgba8 c) {
      if (to <= from) return;
      std::string_view piece = std::string_view(line).substr(from, to - from);
      dl->AddText(m.font, m.size, ImVec2(m.text_x + static_cast<float>(chars_before) * m.advance, text_y), col(c), piece.data(),
                  piece.data() + piece.size());
      chars_before += char_count(piece);
    };
    static const std::vector<ColorSpan> kNone;
    const std::vector<ColorSpan>& spans = l < e.view.spans.size() ? e.view.spans[l] : kNone;
    for (const ColorSpan& span : spans) {
      put(at, span.begin, pal.token(TokenKind::Default));
      put(span.begin, span.end, pal.token(span.kind));
      at = span.end;
    }
    put(at, line.size(), pal.token(TokenKind::Default));
    if (line_numbers) {
      std::snprintf(number, sizeof number, "%zu", l + 1);
      float w = static_cast<float>(std::strlen(number)) * m.advance;
      Rgba8 c = l == s.cursor().line ? pal.current_line_number : pal.line_number;
      dl->AddText(m.font, m.size, ImVec2(m.text_x - m.advance * 1.5f - w, text_y), col(c), number);
    }
  }
  // The caret blinks while the editor has the keyboard.
  if (focused && std::fmod(ImGui::GetTime(), 1.0) < 0.6) {
    float x = column_x(s, m, s.cursor());
    float y = m.origin.y + static_cast<float>(s.cursor().line) * m.line_h;
    dl->AddRectFilled(ImVec2(x, y + 1), ImVec2(x + std::max(1.0f, m.size / 10), y + m.line_h - 1), col(pal.cursor));
  }
}

void scroll_to_cursor(const CodeEditor& e, const Metrics& m) {
  const float y = static_cast<float>(e.state.cursor().line) * m.line_h;
  const float h = ImGui::GetWindowHeight() - ImGui::GetStyle().ScrollbarSize;
  if (y < ImGui::GetScrollY()) ImGui::SetScrollY(y);
  else if (y + m.line_h > ImGui::GetScrollY() + h) ImGui::SetScrollY(y + m.line_h - h);
  const float x = column_x(e.state, m, e.state.cursor()) - m.origin.x;
  const float w = ImGui::GetWindowWidth() - ImGui::GetStyle().ScrollbarSize;
  const float margin = m.advance * 4;
  if (x - margin < ImGui::GetScrollX() + (m.text_x - m.origin.x)) ImGui::SetScrollX(std::max(0.0f, x - margin - (m.text_x - m.origin.x)));
  else if (x + margin > ImGui::GetScrollX() + w) ImGui::SetScrollX(x + margin - w);
}

// The list under the caret, over every window; a click on a word takes it.
void draw_completion(CodeEditor& e, const Metrics& m, const CodePalette& pal, ImVec2 caret) {
  CodeEditorView& v = e.view;
  if (v.completions.empty()) return;
  size_t shown = std::min(v.completions.size(), kCompletionRows);
  size_t first = v.completion_choice >= shown ? v.completion_choice + 1 - shown : 0;
  size_t widest = 0;
  for (const std::string& w : v.completions) widest = std::max(widest, char_count(w));
  ImVec2 p0(caret.x, caret.y + m.line_h);
  ImVec2 p1(p0.x + (static_cast<float>(widest) + 2) * m.advance, p0.y + static_cast<float>(shown) * m.line_h);
  v.list_min = p0;
  v.list_max = p1;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(p0, p1, col(pal.popup_background));
  dl->AddRect(p0, p1, col(pal.line_number));
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  for (size_t i = 0; i < shown; ++i) {
    size_t k = first + i;
    ImVec2 r0(p0.x, p0.y + static_cast<float>(i) * m.line_h);
    ImVec2 r1(p1.x, r0.y + m.line_h);
    if (k == v.completion_choice) dl->AddRectFilled(r0, r1, col(pal.popup_selected));
    dl->AddText(m.font, m.size, ImVec2(r0.x + m.advance, r0.y + (m.line_h - m.size) * 0.5f), col(pal.token(TokenKind::Default)),
                v.completions[k].c_str());
    bool inside = mouse.x >= r0.x && mouse.x < r1.x && mouse.y >= r0.y && mouse.y < r1.y;
    if (inside && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      e.state.complete(v.completions[k]);
      v.completions.clear();
      v.want_focus = true;
      return;
    }
  }
}

}  // namespace

// ---- the widget ----------------------------------------------------------------------------

bool code_editor(const char* id, CodeEditor& e, const CodeEditorOptions& o) {
  const CodePalette& pal = o.palette != nullptr ? *o.palette : gruvbox_palette();
  Metrics m;
  m.font = o.font != nullptr ? o.font : ImGui::GetFont();
  m.size = o.font_size > 0 ? o.font_size : (o.font != nullptr ? o.font->FontSize : ImGui::GetFontSize());
  m.advance = m.font->CalcTextSizeA(m.size, FLT_MAX, 0.0f, "M").x;
  m.line_h = std::round(m.size * 1.3f);
  const uint64_t version_before = e.state.version();
  // Clicks on the completion list (where the last frame drew it) belong to it, not to the text.
  const bool over_list = !e.view.completions.empty();

  ImGui::PushStyleColor(ImGuiCol_ChildBg, col(pal.background));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const float height = o.rows * m.line_h + ImGui::GetStyle().ScrollbarSize;
  ImGui::BeginChild(id, ImVec2(0, height), false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  if (e.view.want_focus) {
    ImGui::SetWindowFocus();
    e.view.want_focus = false;
  }
  const bool focused = ImGui::IsWindowFocused();
  m.origin = ImGui::GetCursorScreenPos();
  const size_t digits = std::to_string(e.state.lines().size()).size();
  const float gutter = o.line_numbers ? (static_cast<float>(digits) + 2.5f) * m.advance : m.advance * 0.5f;
  m.text_x = m.origin.x + gutter;

  if (focused) {
    // The application's own shortcuts stand back while the editor takes the keys.
    GImGui->WantTextInputNextFrame = 1;
    handle_keys(e, o);
  } else if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // The list goes with the keyboard; a click that took the focus may still be on the list.
    e.view.completions.clear();
  }
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool on_list = over_list && mouse.x >= e.view.list_min.x && mouse.x < e.view.list_max.x && mouse.y >= e.view.list_min.y &&
                       mouse.y < e.view.list_max.y;
  handle_mouse(e, m, ImGui::IsWindowHovered() && !on_list);

  if (e.view.spans_version != e.state.version() || e.view.spans_syntax != o.syntax) {
    e.view.spans = o.syntax != nullptr ? highlight(*o.syntax, e.state.lines()) : std::vector<std::vector<ColorSpan>>{};
    e.view.spans_version = e.state.version();
    e.view.spans_syntax = o.syntax;
  }
  size_t widest = 0;
  for (const std::string& l : e.state.lines()) widest = std::max(widest, char_count(l));
  ImGui::Dummy(ImVec2(gutter + static_cast<float>(widest + 4) * m.advance, static_cast<float>(e.state.lines().size()) * m.line_h));
  draw_lines(e, m, pal, o.line_numbers, focused);
  if (e.view.scroll_to_cursor) {
    scroll_to_cursor(e, m);
    e.view.scroll_to_cursor = false;
  }
  const ImVec2 caret(column_x(e.state, m, e.state.cursor()), m.origin.y + static_cast<float>(e.state.cursor().line) * m.line_h);
  ImGui::EndChild();
  draw_completion(e, m, pal, caret);
  return e.state.version() != version_before;
}

}  // namespace quarrend::app::code_editor
