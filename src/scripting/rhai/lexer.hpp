// The lexer: source text into tokens with positions. Comments (line, block, nested block and
// doc comments) are dropped; back-tick strings keep their `${...}` pieces as source slices that
// the parser compiles in place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scripting/rhai/error.hpp"

namespace quarrend::scripting::rhai {

enum class TokKind { Eof, Int, Float, Char, String, Interpolated, Ident, Punct };

// One piece of a back-tick string: literal text, or the source of an embedded expression.
struct InterpPart {
  bool is_expr = false;
  std::string text;
  Position pos;  // of the first character of `text`
};

struct Token {
  TokKind kind = TokKind::Eof;
  std::string text;  // identifier, punctuation or the decoded string
  Position pos;
  INT int_value = 0;
  FLOAT float_value = 0;
  char32_t char_value = 0;
  std::vector<InterpPart> parts;

  bool is(std::string_view punct) const { return kind == TokKind::Punct && text == punct; }
  bool is_word(std::string_view word) const { return kind == TokKind::Ident && text == word; }
};

// Tokenizes the whole source; the last token is Eof. `start` is the position of source[0]
// (embedded expressions of back-tick strings begin mid-line).
[[nodiscard]] Expected<std::vector<Token>, ParseError> tokenize(std::string_view source,
                                                                 Position start = {1, 1});

// Keywords in use (not names), and reserved words refused as names.
bool is_keyword(std::string_view word);
bool is_reserved_word(std::string_view word);

}  // namespace quarrend::scripting::rhai
