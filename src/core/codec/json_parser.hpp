// Parsing JSON text (RFC 8259) into a value tree, with the messages every JSON reader quotes.
//
// Every syntax error names the place it was found: "<what> at line L column C", where L is 1-based
// and C is the 1-based byte column of the offending character (at the end of the text: the column
// of the last character, 0 on an empty line). The messages:
//   EOF while parsing a value | a list | an object | a string
//   expected value | expected ident | expected `:` | expected `,` or `]` | expected `,` or `}`
//   key must be a string | trailing comma | trailing characters
//   invalid escape | invalid number | number out of range | invalid unicode code point
//   control character (\u0000-\u001F) found while parsing a string
//   lone leading surrogate in hex escape | unexpected end of hex escape
//   recursion limit exceeded | duplicate field `<key>` (with Duplicates::Refuse only)
//
// A repeated key in one object is a per-document choice:
// - Duplicates::KeepLast: the later value replaces the earlier one, never an error (records, the
//   project meta);
// - Duplicates::Refuse: the second occurrence fails with "duplicate field `<key>`" at the end of
//   that key (options.json, layout.json, layer-file headers).
// Under KeepLast every object also remembers its first repeated key (Object::repeated_key), so a
// document can refuse repeats in its records and keep the later value in its maps
// (ReadContext::refuse_repeated_keys of the record readers).
//
// Outside input can neither overflow the stack nor exhaust memory through the parser: nesting is
// bounded (max_depth arrays and objects inside each other, "recursion limit exceeded" beyond it)
// and so is the text's size (max_bytes). Strings must be valid UTF-8; escapes are decoded (surrogate
// pairs joined, a lone surrogate refused). Integers that fit i64 or u64 stay integers; a number
// with a fraction or an exponent, or an integer beyond u64, is a float; a float beyond the double
// range is "number out of range" (one below it reads as zero).
//
// Pure functions of their input; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/codec/json_value.hpp"
#include "core/result.hpp"

namespace quarrend::core::json {

enum class Duplicates : uint8_t { KeepLast, Refuse };

struct ParseOptions {
  Duplicates duplicates = Duplicates::KeepLast;
  uint32_t max_depth = 128;       // arrays and objects nested inside each other
  size_t max_bytes = 64u << 20;   // longest text accepted
};

// Parses a whole document: one value, then nothing but white space.
[[nodiscard]] Result<Value> parse(std::string_view text, const ParseOptions& options = {});

// The same parse step by step, for documents that read one value out of a longer text.
class Parser {
 public:
  explicit Parser(std::string_view text, const ParseOptions& options = {});

  // Skips white space and parses one value; the position is left just after it.
  [[nodiscard]] Result<Value> parse_value();
  // Succeeds when only white space remains; "trailing characters" otherwise.
  [[nodiscard]] Status finish();

  // Byte offset of the next unread character.
  size_t offset() const { return i_; }
  // The position of the next character, as errors at it report it.
  Pos peek_pos() const;
  // An error "<message> at line L column C" at the next character.
  Error error_at_next(std::string_view message) const;

 private:
  Result<Value> value(uint32_t depth);
  Result<Value> object(uint32_t depth);
  Result<Value> array(uint32_t depth);
  Result<Value> number();
  Result<Value> literal(std::string_view word, Value v);
  Status string(std::string& out);
  Result<uint32_t> hex4();
  void skip_ws();
  bool at_end() const { return i_ >= text_.size(); }
  char peek() const { return text_[i_]; }
  // Position of the character just consumed (its 1-based column).
  Pos last_pos() const;
  Error error_here(std::string_view message) const;  // at the last consumed character

  std::string_view text_;
  ParseOptions options_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  size_t line_start_ = 0;  // offset of the first byte of the current line
  bool too_large_ = false;
};

// "<message> at line L column C".
std::string with_position(std::string_view message, Pos pos);

}  // namespace quarrend::core::json
