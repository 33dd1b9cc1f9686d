// Editing on a vector of lines, with whole-text snapshots for undo: scripts are a few kilobytes,
// so a snapshot per step is cheap and cannot get out of step with the edits it undoes.
#include "app/kit/code_editor/editor_state.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace quarrend::app::code_editor {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }


size_t leading_blanks(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && is_blank(line[n])) ++n;
  return n;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines{std::string()};
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

}  // namespace

size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

size_t byte_of_char(std::string_view line, size_t n) {
  size_t at = 0;
  for (size_t k = 0; k < n && at < line.size(); ++k) {
    ++at;
    while (at < line.size() && is_continuation(line[at])) ++at;
  }
  return at;
}

CodeEditorState::CodeEditorState(std::string_view text) { set_text(text); }

std::string CodeEditorState::text() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines_[i];
  }
  return out;
}

void CodeEditorState::set_text(std::string_view text) {
  lines_ = split_lines(text);
  cursor_ = anchor_ = {};
  preferred_chars_ = 0;
  undo_.clear();
  redo_.clear();
  last_edit_ = EditKind::None;
  changed();
}

std::string CodeEditorState::selected_text() const {
  TextPos a = selection_start();
  TextPos b = selection_end();
  if (a.line == b.line) return lines_[a.line].substr(a.column, b.column - a.column);
  std::string out = lines_[a.line].substr(a.column);
  for (size_t l = a.line + 1; l < b.line; ++l) out += '\n' + lines_[l];
  out += '\n' + lines_[b.line].substr(0, b.column);
  return out;
}

// ---- movement ------------------------------------------------------------------------------

TextPos CodeEditorState::clamp(TextPos pos) const {
  pos.line = std::min(pos.line, lines_.size() - 1);
  const std::string& l = lines_[pos.line];
  pos.column = std::min(pos.column, l.size());
  while (pos.column > 0 && pos.column < l.size() && is_continuation(l[pos.column])) --pos.column;
  return pos;
}

void CodeEditorState::place(TextPos pos, bool select) {
  cursor_ = clamp(pos);
  if (!select) anchor_ = cursor_;
  preferred_chars_ = char_count(std::string_view(lines_[cursor_.line]).substr(0, cursor_.column));
  vertical_ = false;
  last_edit_ = EditKind::None;
}

void CodeEditorState::place_vertical(size_t line, bool select) {
  size_t keep = vertical_ ? preferred_chars_ : char_count(std::string_view(lines_[cursor_.line]).substr(0, cursor_.column));
  cursor_ = {line, byte_of_char(lines_[line], keep)};
  if (!select) anchor_ = cursor_;
  preferred_chars_ = keep;
  vertical_ = true;
  last_edit_ = EditKind::None;
}

TextPos CodeEditorState::char_before(TextPos pos) const {
  if (pos.column == 0) return pos.line == 0 ? pos : TextPos{pos.line - 1, lines_[pos.line - 1].size()};
  const std::string& l = lines_[pos.line];
  size_t c = pos.column - 1;
  while (c > 0 && is_continuation(l[c])) --c;
  return {pos.line, c};
}

TextPos CodeEditorState::char_after(TextPos pos) const {
  const std::string& l = lines_[pos.line];
  if (pos.column >= l.size()) return pos.line + 1 < lines_.size() ? TextPos{pos.line + 1, 0} : pos;
  size_t c = pos.column + 1;
  while (c < l.size() && is_continuation(l[c])) ++c;
  return {pos.line, c};
}

void CodeEditorState::move_to(TextPos pos, bool select) { place(pos, select); }

void CodeEditorState::move_left(bool select, bool by_word) {
  if (has_selection() && !select && !by_word) return place(selection_start(), false);
  const std::string& l = lines_[cursor_.line];
  if (!by_word || cursor_.column == 0) return place(char_before(cursor_), select);
  // Back over blanks and punctuation, then over the word.
  size_t c = cursor_.column;
  while (c > 0 && !is_word_byte(l[c - 1])) --c;
  while (c > 0 && is_word_byte(l[c - 1])) --c;
  place({cursor_.line, c}, select);
}

void CodeEditorState::move_right(bool select, bool by_word) {
  if (has_selection() && !select && !by_word) return place(selection_end(), false);
  const std::string& l = lines_[cursor_.line];
  if (!by_word || cursor_.column == l.size()) return place(char_after(cursor_), select);
  size_t c = cursor_.column;
  while (c < l.size() && !is_word_byte(l[c])) ++c;
  while (c < l.size() && is_word_byte(l[c])) ++c;
  place({cursor_.line, c}, select);
}

void CodeEditorState::move_up(bool select, size_t count) {
  if (cursor_.line == 0) return place({0, 0}, select);
  place_vertical(cursor_.line - std::min(count, cursor_.line), select);
}

void CodeEditorState::move_down(bool select, size_t count) {
  size_t last = lines_.size() - 1;
  if (cursor_.line == last) return place({last, lines_[last].size()}, select);
  place_vertical(std::min(last, cursor_.line + count), select);
}

void CodeEditorState::move_home(bool select) {
  size_t first = leading_blanks(lines_[cursor_.line]);
  place({cursor_.line, cursor_.column == first ? 0 : first}, select);
}

void CodeEditorState::move_end(bool select) { place({cursor_.line, lines_[cursor_.line].size()}, select); }
void CodeEditorState::move_to_start(bool select) { place({0, 0}, select); }
void CodeEditorState::move_to_end(bool select) { place({lines_.size() - 1, lines_.back().size()}, select); }

void CodeEditorState::select_all() {
  place({0, 0}, false);
  place({lines_.size() - 1, lines_.back().size()}, true);
}

void CodeEditorState::select_word_at(TextPos pos) {
  pos = clamp(pos);
  const std::string& l = lines_[pos.line];
  size_t a = pos.column;
  size_t b = pos.column;
  while (a > 0 && is_word_byte(l[a - 1])) --a;
  while (b < l.size() && is_word_byte(l[b])) ++b;
  place({pos.line, a}, false);
  place({pos.line, b}, true);
}

// ---- editing -------------------------------------------------------------------------------

void CodeEditorState::begin_edit(EditKind kind) {
  if (!(kind == EditKind::Typing && last_edit_ == EditKind::Typing)) {
    undo_.push_back({lines_, cursor_, anchor_});
    if (undo_.size() > kMaxUndo) undo_.erase(undo_.begin());
  }
  redo_.clear();
  last_edit_ = kind;
}

void CodeEditorState::erase(TextPos from, TextPos to) {
  if (from.line == to.line) {
    lines_[from.line].erase(from.column, to.column - from.column);
  } else {
    lines_[from.line] = lines_[from.line].substr(0, from.column) + lines_[to.line].substr(to.column);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from.line) + 1, lines_.begin() + static_cast<std::ptrdiff_t>(to.line) + 1);
  }
}

TextPos CodeEditorState::insert_at(TextPos pos, std::string_view text) {
  std::vector<std::string> parts = split_lines(text);
  std::string tail = lines_[pos.line].substr(pos.column);
  lines_[pos.line].erase(pos.column);
  lines_[pos.line] += parts[0];
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos.line) + 1, parts.begin() + 1, parts.end());
  TextPos end{pos.line + parts.size() - 1, lines_[pos.line + parts.size() - 1].size()};
  lines_[end.line] += tail;
  return end;
}

void CodeEditorState::delete_selection() {
  if (!has_selection()) return;
  TextPos a = selection_start();
  erase(a, selection_end());
  cursor_ = anchor_ = a;
}

void CodeEditorState::type(std::string_view chars, bool auto_indent) {
  // Line feeds inside typed text break it into typed runs and line breaks.
  size_t at = 0;
  while (at <= chars.size()) {
    size_t nl = chars.find('\n', at);
    std::string_view run = chars.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (!run.empty()) type_one(run, auto_indent);
    if (nl == std::string_view::npos) break;
    new_line(auto_indent);
    at = nl + 1;
  }
}

void CodeEditorState::type_one(std::string_view chars, bool auto_indent) {
  begin_edit(has_selection() ? EditKind::Other : EditKind::Typing);
  delete_selection();
  std::string& line = lines_[cursor_.line];
  if (auto_indent && chars == "}" && leading_blanks(line) == line.size() && cursor_.column == line.size()) {
    // A closing brace on a blank line returns to the enclosing level.
    size_t drop = std::min(kIndentWidth, line.size());
    line.erase(line.size() - drop);
    cursor_.column = line.size();
  }
  cursor_ = anchor_ = insert_at(cursor_, chars);
  preferred_chars_ = char_count(std::string_view(lines_[cursor_.line]).substr(0, cursor_.column));
  vertical_ = false;
  changed();
}

void CodeEditorState::new_line(bool auto_indent) {
  begin_edit(EditKind::Other);
  delete_selection();
  const std::string& line = lines_[cursor_.line];
  std::string indent = line.substr(0, std::min(leading_blanks(line), cursor_.column));
  bool opens = false;
  bool closes = false;
  if (auto_indent) {
    std::string_view before = std::string_view(line).substr(0, cursor_.column);
    while (!before.empty() && is_blank(before.back())) before.remove_suffix(1);
    opens = !before.empty() && before.back() == '{';
    std::string_view after = std::string_view(line).substr(cursor_.column);
    after.remove_prefix(leading_blanks(after));
    closes = opens && !after.empty() && after.front() == '}';
  }
  std::string inner = indent + (opens ? std::string(kIndentWidth, ' ') : std::string());
  // Blanks around the break would only trail on this line or push the next line's text off
  // its indentation.
  std::string& current = lines_[cursor_.line];
  size_t blanks = leading_blanks(std::string_view(current).substr(cursor_.column));
  current.erase(cursor_.column, blanks);
  while (cursor_.column > 0 && is_blank(current[cursor_.column - 1])) current.erase(--cursor_.column, 1);
  TextPos end = insert_at(cursor_, "\n" + inner);
  if (closes) insert_at(end, "\n" + indent);
  cursor_ = anchor_ = end;
  preferred_chars_ = char_count(inner);
  vertical_ = false;
  last_edit_ = EditKind::Other;
  changed();
}

void CodeEditorState::insert(std::string_view text) {
  begin_edit(EditKind::Other);
  delete_selection();
  cursor_ = anchor_ = insert_at(cursor_, text);
  last_edit_ = EditKind::Other;
  changed();
  place(cursor_, false);
}

void CodeEditorState::backspace() {
  if (!has_selection() && cursor_ == TextPos{}) return;
  begin_edit(EditKind::Other);
  if (!has_selection()) anchor_ = char_before(cursor_);
  delete_selection();
  changed();
  place(cursor_, false);
}

void CodeEditorState::delete_forward() {
  if (!has_selection() && char_after(cursor_) == cursor_) return;
  begin_edit(EditKind::Other);
  if (!has_selection()) anchor_ = char_after(cursor_);
  delete_selection();
  changed();
  place(cursor_, false);
}

void CodeEditorState::indent() {
  if (has_selection() && selection_start().line != selection_end().line) {
    begin_edit(EditKind::Other);
    TextPos a = selection_start();
    TextPos b = selection_end();
    bool cursor_first = cursor_ < anchor_;
    std::string pad(kIndentWidth, ' ');
    for (size_t l = a.line; l <= b.line; ++l) {
      if (l == b.line && b.column == 0) break;  // a selection ending at a line's start leaves it alone
      lines_[l].insert(0, pad);
    }
    if (a.column > 0 || a.line == b.line) a.column += kIndentWidth;
    if (b.column > 0) b.column += kIndentWidth;
    cursor_ = cursor_first ? a : b;
    anchor_ = cursor_first ? b : a;
    last_edit_ = EditKind::Other;
    changed();
    return;
  }
  size_t column_chars = char_count(std::string_view(lines_[cursor_.line]).substr(0, cursor_.column));
  insert(std::string(kIndentWidth - column_chars % kIndentWidth, ' '));
}

void CodeEditorState::unindent() {
  size_t first = has_selection() ? selection_start().line : cursor_.line;
  size_t last = has_selection() ? selection_end().line : cursor_.line;
  if (has_selection() && last > first && selection_end().column == 0) --last;
  bool any = false;
  for (size_t l = first; l <= last; ++l) any = any || leading_blanks(lines_[l]) > 0;
  if (!any) return;  // nothing to take away: no step to undo
  begin_edit(EditKind::Other);
  for (size_t l = first; l <= last; ++l) {
    size_t drop = std::min(kIndentWidth, leading_blanks(lines_[l]));
    lines_[l].erase(0, drop);
    for (TextPos* p : {&cursor_, &anchor_}) {
      if (p->line == l) p->column -= std::min(drop, p->column);
    }
  }
  last_edit_ = EditKind::Other;
  changed();
}

std::string CodeEditorState::cut() {
  std::string out = selected_text();
  if (!has_selection()) return out;
  begin_edit(EditKind::Other);
  delete_selection();
  changed();
  place(cursor_, false);
  return out;
}

bool CodeEditorState::undo() {
  if (undo_.empty()) return false;
  redo_.push_back({lines_, cursor_, anchor_});
  lines_ = std::move(undo_.back().lines);
  cursor_ = undo_.back().cursor;
  anchor_ = undo_.back().anchor;
  undo_.pop_back();
  last_edit_ = EditKind::None;
  vertical_ = false;
  changed();
  return true;
}

bool CodeEditorState::redo() {
  if (redo_.empty()) return false;
  undo_.push_back({lines_, cursor_, anchor_});
  lines_ = std::move(redo_.back().lines);
  cursor_ = redo_.back().cursor;
  anchor_ = redo_.back().anchor;
  redo_.pop_back();
  last_edit_ = EditKind::None;
  vertical_ = false;
  changed();
  return true;
}

// ---- completion ----------------------------------------------------------------------------

std::string CodeEditorState::word_prefix() const {
  const std::string& l = lines_[cursor_.line];
  size_t a = cursor_.column;
  while (a > 0 && is_word_byte(l[a - 1])) --a;
  return l.substr(a, cursor_.column - a);
}

void CodeEditorState::complete(std::string_view word) {
  size_t prefix = word_prefix().size();
  begin_edit(EditKind::Other);
  anchor_ = {cursor_.line, cursor_.column - prefix};
  delete_selection();
  cursor_ = anchor_ = insert_at(cursor_, word);
  last_edit_ = EditKind::Other;
  changed();
  place(cursor_, false);
}

Completer::Completer(const SyntaxDefinition& syntax, bool auto_indent) : auto_indent_(auto_indent) {
  for (const auto* list : {&syntax.keywords, &syntax.api_words, &syntax.special_words}) {
    for (const std::string& w : *list) {
      if (!w.empty() && is_word_byte(w[0])) words_.push_back(w);
    }
  }
}

std::vector<std::string> Completer::candidates(const CodeEditorState& state, size_t min_prefix) const {
  std::string prefix = state.word_prefix();
  if (state.has_selection() || prefix.size() < std::max<size_t>(min_prefix, 1)) return {};
  if (std::isdigit(static_cast<unsigned char>(prefix[0]))) return {};
  std::set<std::string> found;
  auto consider = [&](std::string_view w) {
    if (w.size() > prefix.size() && w.substr(0, prefix.size()) == prefix) found.emplace(w);
  };
  for (const std::string& w : words_) consider(w);
  TextPos cursor = state.cursor();
  const auto& lines = state.lines();
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    for (size_t at = 0; at < line.size();) {
      if (!is_word_byte(line[at])) {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < line.size() && is_word_byte(line[end])) ++end;
      // The word being typed is not its own completion.
      bool typing = l == cursor.line && at <= cursor.column && cursor.column <= end;
      if (!typing && !std::isdigit(static_cast<unsigned char>(line[at]))) consider(std::string_view(line).substr(at, end - at));
      at = end;
    }
  }
  return {found.begin(), found.end()};
}

}  // namespace quarrend::app::code_editor
