// What the code editor colours: a language's comments, strings and word classes, and the spans
// of one text that fall into each class. Pure data and functions; no ImGui.
//
//   SyntaxDefinition syntax = ...;                  // keywords, API words, special words
//   auto spans = highlight(syntax, lines);          // per line, the coloured byte ranges
//
// Tokens follow the C family that such languages share: `//` and `/* */` comments (block comments
// may span lines and, when the language says so, nest), "double-quoted" strings with backslash
// escapes, `back-quoted` strings that may span lines, 'c' characters and numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarrend::app::code_editor {

struct SyntaxDefinition {
  std::string language;
  bool case_sensitive = true;
  std::string line_comment;         // empty: none
  std::string block_comment_start;  // empty: none
  std::string block_comment_end;
  bool nested_block_comments = false;
  std::vector<std::string> keywords;
  std::vector<std::string> api_words;  // drawn in the editor's type colour
  std::vector<std::string> special_words;
};

enum class TokenKind : uint8_t { Default, Keyword, ApiWord, Special, Comment, String, Number, Punctuation };

// Bytes [begin, end) of one line in one colour class. Text outside every span is Default.
struct ColorSpan {
  size_t begin = 0;
  size_t end = 0;
  TokenKind kind = TokenKind::Default;
  friend bool operator==(const ColorSpan&, const ColorSpan&) = default;
};

// The spans of every line, in order; a comment or string left open at a line's end carries on
// into the next lines.
std::vector<std::vector<ColorSpan>> highlight(const SyntaxDefinition& syntax, const std::vector<std::string>& lines);

// True for the bytes that make up words (identifiers): ASCII letters, digits, '_' and every
// byte of a multi-byte UTF-8 character.
bool is_word_byte(char c);

}  // namespace quarrend::app::code_editor
