// Tokenizing Rhai source text.
#include "scripting/rhai/lexer.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/text/utf8.hpp"
#include "scripting/rhai/stack_guard.hpp"

namespace quarrend::scripting::rhai {
namespace {

// Turns source text into a flat vector of tokens, or into the first ParseError met. One cursor
// (byte index, line and column) is shared by the scanning methods: run() alternates between
// skipping blanks and comments and calling next(), which picks a scanner by looking at the first
// bytes. Scanners fill in the token they are given and leave the cursor just past the literal, and
// a returned error ends the run. Words come out as plain identifiers, with is_keyword() and
// is_reserved_word() as separate lookups. Interpolated strings keep their embedded expressions as
// source text with a position, which suits a further tokenize() call.
bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// The cast matters because the ctype functions have undefined behaviour for negative values, which
// a plain char holding a UTF-8 byte can be.
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Longest first, so that the lexer takes the longest match.
const char* const kPuncts[] = {
    "**=", "<<=", ">>=", "..=", "===", "!==", "...", "!in",
    "==", "!=", "<=", ">=", "&&", "||", "??", "?.", "?[", "+=", "-=", "*=", "/=", "%=", "&=",
    "|=", "^=", "**", "<<", ">>", "..", "::", "=>", "->", "<-", ":=", "++", "--", "#{", "|>",
    "<|", "(*", "*)",
    "+", "-", "*", "/", "%", "=", "<", ">", "!", "&", "|", "^", "(", ")", "[", "]", "{", "}",
    ","};
// Tried after the table above, so "::" and "?." win over a lone ":" or "?".
constexpr const char* kSinglePuncts = ";:.?@$~#";

// Holds a view of the source, not a copy, so the text must stay alive until run() has returned.
class Lexer {
 public:
  Lexer(std::string_view src, Position start) : src_(src), line_(start.line), col_(start.column) {}

  // On success the vector is never empty: its last element is a Token left at its default kind,
  // carrying the position where the text ended.
  Expected<std::vector<Token>, ParseError> run() {
    std::vector<Token> out;
    for (;;) {
      // Must come before here(), so that a token's position is its own first character and not the
      // blanks in front of it.
      if (auto err = skip_space_and_comments()) return *err;
      Token t;
      t.pos = here();
      if (i_ >= src_.size()) {
        out.push_back(std::move(t));
        return out;
      }
      if (auto err = next(t)) return *err;
      out.push_back(std::move(t));
    }
  }

 private:
  Position here() const { return {line_, col_}; }
  // Gives '\0' past the end, so lookahead needs no bounds check. A real NUL byte in the text looks
  // the same, which is why loops that accept arbitrary bytes also test at_end().
  char peek(size_t ahead = 0) const { return i_ + ahead < src_.size() ? src_[i_ + ahead] : '\0'; }
  bool at_end() const { return i_ >= src_.size(); }

  // Advances over one byte; columns count characters, so UTF-8 continuation bytes add none.
  void advance() {
    if (at_end()) return;  // a literal cut off by the end of the text stops there
    char c = src_[i_++];
    if (c == '\n') {
      ++line_;
      col_ = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++col_;
    }
  }

  ParseError error(ParseErrorKind kind, std::string message, Position pos) const {
    return ParseError{kind, std::move(message), pos};
  }

  // Loops until something other than a blank or comment is next, since these may follow one
  // another in any mix. A line comment stops before its '\n', which the next pass consumes as a
  // blank.
  std::optional<ParseError> skip_space_and_comments() {
    for (;;) {
      if (at_end()) return std::nullopt;
      char c = peek();
      if (std::isspace(static_cast<unsigned char>(c))) {
        advance();
      } else if (c == '/' && peek(1) == '/') {
        while (!at_end() && peek() != '\n') advance();
      } else if (c == '/' && peek(1) == '*') {
        // Kept so that an unterminated comment is reported where it opens rather than at the end
        // of the text.
        Position start = here();
        advance();
        advance();
        int depth = 1;
        while (depth > 0) {
          if (at_end()) return error(ParseErrorKind::UnexpectedEof, "unterminated block comment", start);
          if (peek() == '/' && peek(1) == '*') {
            advance();
            ++depth;
          } else if (peek() == '*' && peek(1) == '/') {
            advance();
            --depth;
          }
          advance();
        }
      } else if (c == '#' && peek(1) == '!' && i_ == 0) {
        while (!at_end() && peek() != '\n') advance();  // a shebang line
      } else {
        return std::nullopt;
      }
    }
  }

  std::optional<ParseError> next(Token& t) {
    char c = peek();
    if (std::isdigit(static_cast<unsigned char>(c))) return number(t);
    if (is_ident_start(c)) {
      size_t b = i_;
      while (!at_end() && is_ident_char(peek())) advance();
      t.kind = TokKind::Ident;
      t.text = std::string(src_.substr(b, i_ - b));
      return std::nullopt;
    }
    if (c == '"') return quoted_string(t);
    // Checked before the punctuation, because '#' is also a token by itself and the start of "#{".
    if (c == '#' && (peek(1) == '"' || peek(1) == '#')) return raw_string(t);
    if (c == '`') return back_tick_string(t);
    if (c == '\'') return character(t);
    for (const char* p : kPuncts) {
      size_t n = std::strlen(p);
      if (src_.substr(i_, n) == p) {
        // "!in" is one token only before a word boundary.
        if (std::strcmp(p, "!in") == 0 && is_ident_char(peek(3))) continue;
        for (size_t k = 0; k < n; ++k) advance();
        t.kind = TokKind::Punct;
        t.text = p;
        return std::nullopt;
      }
    }
    if (std::strchr(kSinglePuncts, c) != nullptr) {
      advance();
      t.kind = TokKind::Punct;
      t.text = std::string(1, c);
      return std::nullopt;
    }
    // Decoding goes through a copy of the cursor, so the message shows a whole multi-byte
    // character instead of its first byte.
    size_t j = i_;
    char32_t bad = next_utf8(src_, j);
    std::string shown;
    utf8::append(shown, bad);
    return error(ParseErrorKind::BadInput, "Unexpected '" + shown + "'", t.pos);
  }

  // Handles prefixed integers first, then decimals. A sign is never part of the literal; it is a
  // token of its own.
  std::optional<ParseError> number(Token& t) {
    size_t b = i_;
    int base = 10;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
      base = peek(1) == 'x' ? 16 : peek(1) == 'o' ? 8 : 2;
      advance();
      advance();
      INT v = 0;
      bool any = false;
      while (!at_end() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) {
        char d = peek();
        // Moving on before the digit is checked makes the error text include the offending
        // character, as in "0b12".
        advance();
        if (d == '_') continue;
        // Letters beyond 'f' map to 99, which is above any base and so fails the range check
        // below.
        int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                    : std::isxdigit(static_cast<unsigned char>(d)) ? std::tolower(d) - 'a' + 10
                                                                    : 99;
        if (digit >= base) return error(ParseErrorKind::MalformedNumber, "Invalid number: " + text_from(b), t.pos);
        // Hexadecimal, octal and binary literals are bit patterns: all 64 bits may be used.
        auto u = static_cast<uint64_t>(v);
        // Tested before multiplying, so no bits are lost. For hexadecimal the limit is
        // 0x0FFFFFFFFFFFFFFF: sixteen F digits pass and give -1 as a signed value, while a
        // seventeenth is rejected.
        if (u > (~uint64_t{0}) / static_cast<uint64_t>(base)) {
          return error(ParseErrorKind::MalformedNumber, "Invalid number: " + text_from(b), t.pos);
        }
        v = static_cast<INT>(u * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit));
        any = true;
      }
      // Catches a bare prefix such as "0x" or "0x_".
      if (!any) return error(ParseErrorKind::MalformedNumber, "Invalid number: " + text_from(b), t.pos);
      t.kind = TokKind::Int;
      t.int_value = v;
      return std::nullopt;
    }
    // Collects the literal without its underscores, because strtod and strtoll would stop at one:
    // "1_000.5" becomes "1000.5".
    std::string digits;
    bool is_float = false;
    auto take_digits = [&] {
      while (!at_end() && (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '_')) {
        if (peek() != '_') digits += peek();
        advance();
      }
    };
    take_digits();
    // The point counts only with a digit after it, so "1..5" yields 1, ".." and 5, and a method
    // call on a number keeps its dot.
    if (peek() == '.' && std::isdigit(static_cast<unsigned char>(peek(1)))) {
      is_float = true;
      digits += '.';
      advance();
      take_digits();
    }
    // Looks past the optional sign before consuming anything. Without a digit there, as in "1e+",
    // the 'e' is left for the check below, which rejects the literal.
    if ((peek() == 'e' || peek() == 'E') &&
        (std::isdigit(static_cast<unsigned char>(peek(1))) ||
         ((peek(1) == '+' || peek(1) == '-') && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
      is_float = true;
      digits += 'e';
      advance();
      if (peek() == '+' || peek() == '-') {
        digits += peek();
        advance();
      }
      take_digits();
    }
    // A letter or underscore glued to the number is an error. The rest of the word is consumed
    // first, so "12abc" is reported whole.
    if (is_ident_start(peek())) {
      while (!at_end() && is_ident_char(peek())) advance();
      return error(ParseErrorKind::MalformedNumber, "Invalid number: " + text_from(b), t.pos);
    }
    if (is_float) {
      t.kind = TokKind::Float;
      t.float_value = std::strtod(digits.c_str(), nullptr);
      return std::nullopt;
    }
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE would otherwise reject
    // a good literal. 9223372036854775807 is the largest decimal accepted.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno == ERANGE) return error(ParseErrorKind::MalformedNumber, "Invalid number: " + text_from(b), t.pos);
    t.kind = TokKind::Int;
    t.int_value = v;
    return std::nullopt;
  }

  // Runs from b up to the cursor, so callers advance over whatever the message should show.
  std::string text_from(size_t b) const { return std::string(src_.substr(b, i_ - b)); }

  // One escape after a back-slash, in strings and characters. `out` receives the character.
  std::optional<ParseError> escape(std::string& out, Position at) {
    if (at_end()) return error(ParseErrorKind::MalformedString, "Invalid escape sequence", at);
    char e = peek();
    advance();
    // Stays zero for no case that leaves the switch: the simple escapes return directly, and the
    // hex forms set the exact number of digits required. "\x414" is therefore 'A' followed by a
    // literal '4'.
    int hex_digits = 0;
    switch (e) {
      case 'n': out += '\n'; return std::nullopt;
      case 't': out += '\t'; return std::nullopt;
      case 'r': out += '\r'; return std::nullopt;
      case '0': out += '\0'; return std::nullopt;
      case '\\': out += '\\'; return std::nullopt;
      case '"': out += '"'; return std::nullopt;
      case '\'': out += '\''; return std::nullopt;
      case 'x': hex_digits = 2; break;
      case 'u': hex_digits = 4; break;
      case 'U': hex_digits = 8; break;
      default: return error(ParseErrorKind::MalformedString, std::string("Invalid escape sequence: \\") + e, at);
    }
    uint32_t v = 0;
    for (int k = 0; k < hex_digits; ++k) {
      char d = peek();
      if (!std::isxdigit(static_cast<unsigned char>(d))) {
        return error(ParseErrorKind::MalformedString, "Invalid escape sequence", at);
      }
      advance();
      v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10);
    }
    // Rejects values beyond the Unicode range and the surrogate halves, which have no valid UTF-8
    // form. Eight digits still fit in 32 bits, so v cannot wrap before this test.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      return error(ParseErrorKind::MalformedString, "Invalid Unicode escape", at);
    }
    // The value is a code point, not a raw byte: "\xE9" appends the two bytes C3 A9.
    utf8::append(out, v);
    return std::nullopt;
  }

  std::optional<ParseError> quoted_string(Token& t) {
    advance();
    std::string out;
    for (;;) {
      if (at_end()) return error(ParseErrorKind::MalformedString, "Unterminated string", t.pos);
      char c = peek();
      Position at = here();
      if (c == '"') {
        advance();
        if (peek() == '"') {  // a doubled quote stands for one
          advance();
          out += '"';
          continue;
        }
        break;
      }
      if (c == '\\') {
        advance();
        if (peek() == '\n' || (peek() == '\r' && peek(1) == '\n')) {
          // Line continuation: the line break and the next line's indentation are dropped.
          if (peek() == '\r') advance();
          advance();
          while (peek() == ' ' || peek() == '\t') advance();
          continue;
        }
        // Tested ahead of escape() so that text ending in a back-slash is reported as an
        // unterminated string.
        if (at_end()) return error(ParseErrorKind::MalformedString, "Unterminated string", t.pos);
        if (auto err = escape(out, at)) return err;
        continue;
      }
      // A bare line break ends the string in error; the continuation above is the way to span
      // lines.
      if (c == '\n') return error(ParseErrorKind::MalformedString, "Unterminated string", t.pos);
      out += c;
      advance();
    }
    t.kind = TokKind::String;
    t.text = std::move(out);
    return std::nullopt;
  }

  // Content is taken byte for byte, with no escapes and with line breaks allowed. The closing
  // quote must be followed by as many '#' as came before the opening one.
  std::optional<ParseError> raw_string(Token& t) {
    size_t hashes = 0;
    while (peek() == '#') {
      advance();
      ++hashes;
    }
    if (peek() != '"') return error(ParseErrorKind::BadInput, "Unexpected '#'", t.pos);
    advance();
    std::string out;
    for (;;) {
      if (at_end()) return error(ParseErrorKind::MalformedString, "Unterminated string", t.pos);
      if (peek() == '"') {
        // k counts the quote plus the hashes behind it. With two hashes, the quote in `"#b`
        // reaches only k = 2 and stays content, while `"##` reaches 3 and closes the string.
        size_t k = 1;
        while (k <= hashes && peek(k) == '#') ++k;
        if (k == hashes + 1) {
          for (size_t n = 0; n <= hashes; ++n) advance();
          break;
        }
      }
      out += peek();
      advance();
    }
    t.kind = TokKind::String;
    t.text = std::move(out);
    return std::nullopt;
  }

  // Splits the string into alternating literal and expression parts. Back-slashes are not treated
  // as escapes here, and line breaks are kept, except for one directly after the opening
  // back-tick, which is dropped.
  std::optional<ParseError> back_tick_string(Token& t) {
    advance();
    if (peek() == '\n') advance();
    else if (peek() == '\r' && peek(1) == '\n') { advance(); advance(); }
    InterpPart lit{false, "", here()};
    for (;;) {
      if (at_end()) return error(ParseErrorKind::MalformedString, "Unterminated string", t.pos);
      char c = peek();
      if (c == '`') {
        advance();
        if (peek() == '`') {
          advance();
          lit.text += '`';
          continue;
        }
        break;
      }
      if (c == '$' && peek(1) == '{') {
        advance();
        advance();
        if (!lit.text.empty()) t.parts.push_back(lit);
        // Position and byte offset are both taken just after "${", so the saved source and its
        // reported place agree.
        InterpPart expr{true, "", here()};
        size_t b = i_;
        // Leaves the cursor on the closing brace, so the text cut below excludes it.
        if (auto err = skip_embedded(t.pos)) return err;
        expr.text = std::string(src_.substr(b, i_ - b));
        advance();  // the closing brace
        t.parts.push_back(std::move(expr));
        lit = InterpPart{false, "", here()};
        continue;
      }
      lit.text += c;
      advance();
    }
    // Empty literals around expressions are left out, but an empty string still gets one empty
    // part, so parts is never empty on success.
    if (!lit.text.empty() || t.parts.empty()) t.parts.push_back(lit);
    t.kind = TokKind::Interpolated;
    return std::nullopt;
  }

  // Moves to the brace that closes an embedded expression, stepping over nested braces and
  // the strings inside it.
  std::optional<ParseError> skip_embedded(Position string_start) {
    // Back-tick strings inside embedded expressions nest by recursion.
    if (guard_.exhausted()) return error(ParseErrorKind::ExprTooDeep, "Expression exceeds maximum complexity", string_start);
    int depth = 0;
    for (;;) {
      if (at_end()) return error(ParseErrorKind::MalformedString, "Unterminated string", string_start);
      char c = peek();
      // Checked before the depth is lowered: a '}' at depth 0 is the closing one and is left for
      // the caller to consume.
      if (c == '}' && depth == 0) return std::nullopt;
      if (c == '{') ++depth;
      if (c == '}') --depth;
      if (c == '"' || c == '`' || c == '\'') {
        // A throwaway token: the scanner is run for its effect on the cursor, so that braces
        // inside the string are not counted. Its errors still end the scan.
        Token inner;
        inner.pos = here();
        std::optional<ParseError> err = c == '"' ? quoted_string(inner) : c == '`' ? back_tick_string(inner) : character(inner);
        if (err) return err;
        continue;
      }
      advance();
    }
  }

  std::optional<ParseError> character(Token& t) {
    advance();
    std::string out;
    if (peek() == '\\') {
      Position at = here();
      advance();
      if (auto err = escape(out, at)) return err;
    } else if (!at_end() && peek() != '\'' && peek() != '\n') {
      // next_utf8 moves j past one character, and the loop then copies those bytes through
      // advance() to keep the column right.
      size_t j = i_;
      next_utf8(src_, j);
      while (i_ < j) {
        out += peek();
        advance();
      }
    }
    // Covers an empty literal, more than one character, and a missing closing quote. '\0' passes,
    // since out then holds one NUL byte and is not empty.
    if (out.empty() || peek() != '\'') {
      return error(ParseErrorKind::MalformedChar, "Invalid character literal", t.pos);
    }
    advance();
    size_t j = 0;
    t.kind = TokKind::Char;
    // Both paths above leave UTF-8 in out, so one decode serves plain and escaped characters
    // alike.
    t.char_value = next_utf8(out, j);
    return std::nullopt;
  }

  std::string_view src_;
  StackGuard guard_;
  size_t i_ = 0;
  int line_;
  int col_;
};

}  // namespace

// `start` sets the line and column of the first byte, so a fragment cut from a larger text reports
// positions within that text.
Expected<std::vector<Token>, ParseError> tokenize(std::string_view source, Position start) {
  return Lexer(source, start).run();
}

// Exact, case-sensitive match, so "fn" and "Fn" are separate entries. The lexer does not consult
// this list; a keyword arrives as an ordinary identifier token.
bool is_keyword(std::string_view w) {
  static const char* words[] = {"true", "false", "let", "const", "is_shared", "if", "else", "switch",
                                "do", "while", "loop", "until", "for", "in", "continue", "break",
                                "fn", "private", "is_def_fn", "this", "return", "throw", "try",
                                "catch", "import", "export", "as", "global", "Fn", "call", "curry",
                                "type_of", "print", "debug", "eval", "is_def_var"};
  for (const char* k : words)
    if (w == k) return true;
  return false;
}

// Shares no word with the list in is_keyword(), so a word is at most one of the two.
bool is_reserved_word(std::string_view w) {
  static const char* words[] = {"var", "static", "is", "goto", "match", "case", "public", "protected",
                                "new", "use", "with", "module", "package", "super", "spawn",
                                "thread", "go", "sync", "async", "await", "yield", "default",
                                "void", "null", "nil"};
  for (const char* k : words)
    if (w == k) return true;
  return false;
}

}  // namespace quarrend::scripting::rhai
