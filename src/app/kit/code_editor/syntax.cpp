// Colouring by a hand-written scanner over each line, with the comment or string that is still
// open carried from line to line.
#include "app/kit/code_editor/syntax.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quarrend::app::code_editor {
namespace {

// What a line starts inside.
struct Carry {
  int comment_depth = 0;   // inside a block comment
  bool back_quote = false;  // inside a `...` string
};

bool starts_with_at(std::string_view line, size_t at, std::string_view what) {
  return !what.empty() && line.substr(at, what.size()) == what;
}

std::string folded(std::string_view s, bool case_sensitive) {
  std::string out(s);
  if (!case_sensitive) {
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  }
  return out;
}

bool listed(const std::vector<std::string>& words, std::string_view word, bool case_sensitive) {
  std::string w = folded(word, case_sensitive);
  return std::any_of(words.begin(), words.end(), [&](const std::string& k) { return folded(k, case_sensitive) == w; });
}

bool is_punctuation(char c) { return std::string_view("+-*/%=<>!&|^~?:;,.()[]{}#@$").find(c) != std::string_view::npos; }

// The end of a block comment begun (or continued) at `at`, updating the nesting depth; the
// line's length when it stays open.
size_t scan_block_comment(const SyntaxDefinition& syntax, std::string_view line, size_t at, int& depth) {
  while (at < line.size()) {
    if (starts_with_at(line, at, syntax.block_comment_end)) {
      at += syntax.block_comment_end.size();
      if (--depth == 0) return at;
    } else if (syntax.nested_block_comments && starts_with_at(line, at, syntax.block_comment_start)) {
      at += syntax.block_comment_start.size();
      ++depth;
    } else {
      ++at;
    }
  }
  return at;
}

// The end of a string closed by `quote`, begun before `at`; `closed` tells whether it ended on
// this line.
size_t scan_string(std::string_view line, size_t at, char quote, bool& closed) {
  while (at < line.size()) {
    if (line[at] == '\\') {
      at += 2;
      continue;
    }
    if (line[at++] == quote) {
      closed = true;
      return at;
    }
  }
  closed = false;
  return line.size();
}

size_t scan_number(std::string_view line, size_t start) {
  bool hex = line.substr(start, 2) == "0x" || line.substr(start, 2) == "0X";
  size_t at = start;
  while (at < line.size()) {
    char c = line[at];
    bool exponent_sign = !hex && (c == '+' || c == '-') && at > start && (line[at - 1] == 'e' || line[at - 1] == 'E');
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || exponent_sign) {
      ++at;
    } else if (c == '.' && at + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 1]))) {
      ++at;  // a decimal point, not a method call on the number
    } else {
      break;
    }
  }
  return at;
}

void add(std::vector<ColorSpan>& spans, size_t begin, size_t end, TokenKind kind) {
  if (end <= begin) return;
  // Neighbouring punctuation becomes one span.
  if (!spans.empty() && spans.back().kind == kind && spans.back().end == begin && kind == TokenKind::Punctuation) {
    spans.back().end = end;
    return;
  }
  spans.push_back({begin, end, kind});
}

std::vector<ColorSpan> highlight_line(const SyntaxDefinition& syntax, std::string_view line, Carry& carry) {
  std::vector<ColorSpan> spans;
  size_t at = 0;
  if (carry.comment_depth > 0) {
    size_t end = scan_block_comment(syntax, line, 0, carry.comment_depth);
    add(spans, 0, end, TokenKind::Comment);
    at = end;
  } else if (carry.back_quote) {
    bool closed = false;
    size_t end = scan_string(line, 0, '`', closed);
    carry.back_quote = !closed;
    add(spans, 0, end, TokenKind::String);
    at = end;
  }
  while (at < line.size()) {
    char c = line[at];
    if (starts_with_at(line, at, syntax.line_comment)) {
      add(spans, at, line.size(), TokenKind::Comment);
      break;
    }
    if (starts_with_at(line, at, syntax.block_comment_start)) {
      carry.comment_depth = 1;
      size_t end = scan_block_comment(syntax, line, at + syntax.block_comment_start.size(), carry.comment_depth);
      add(spans, at, end, TokenKind::Comment);
      at = end;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      bool closed = false;
      size_t end = scan_string(line, at + 1, c, closed);
      if (c == '`') carry.back_quote = !closed;
      add(spans, at, end, TokenKind::String);
      at = end;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t end = scan_number(line, at);
      add(spans, at, end, TokenKind::Number);
      at = end;
      continue;
    }
    if (is_word_byte(c)) {
      size_t end = at;
      while (end < line.size() && is_word_byte(line[end])) ++end;
      std::string_view word = line.substr(at, end - at);
      if (listed(syntax.keywords, word, syntax.case_sensitive)) add(spans, at, end, TokenKind::Keyword);
      else if (listed(syntax.special_words, word, syntax.case_sensitive)) add(spans, at, end, TokenKind::Special);
      else if (listed(syntax.api_words, word, syntax.case_sensitive)) add(spans, at, end, TokenKind::ApiWord);
      at = end;
      continue;
    }
    // Special words made of punctuation, such as "()" (the unit value, not a call's
    // parentheses, which follow a name).
    bool special = false;
    bool after_name = at > 0 && (is_word_byte(line[at - 1]) || line[at - 1] == ')' || line[at - 1] == ']');
    for (const std::string& w : syntax.special_words) {
      if (!after_name && !w.empty() && !is_word_byte(w[0]) && starts_with_at(line, at, w)) {
        add(spans, at, at + w.size(), TokenKind::Special);
        at += w.size();
        special = true;
        break;
      }
    }
    if (special) continue;
    if (is_punctuation(c)) add(spans, at, at + 1, TokenKind::Punctuation);
    ++at;
  }
  return spans;
}

}  // namespace

bool is_word_byte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

std::vector<std::vector<ColorSpan>> highlight(const SyntaxDefinition& syntax, const std::vector<std::string>& lines) {
  std::vector<std::vector<ColorSpan>> out;
  out.reserve(lines.size());
  Carry carry;
  for (const std::string& line : lines) out.push_back(highlight_line(syntax, line, carry));
  return out;
}

}  // namespace quarrend::app::code_editor
